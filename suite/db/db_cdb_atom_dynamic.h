#pragma once
// Numbered parameters of atoms and LUT masks.
#include "ccl/ccl_ksym.h"
#include "db/db_cdb_atom.h"

#include <cstdint>
#include <span>

// A LUT function of up to max_num_inputs() inputs: bit k of the value is the output for the
// input combination k (input 0 the least significant bit of k).
class CDB_LUTMASK {
public:
    static uint32_t max_num_inputs();
    static void set_max_num_inputs(uint32_t inputs);  // 1 to 6
    // Sets the function of the inputs; bits above 2^inputs are cleared.
    void set_value(uint32_t inputs, uint64_t value);
    uint32_t get_num_inputs() const { return m_inputs; }
    uint64_t get_value() const { return m_value; }
    bool operator==(const CDB_LUTMASK&) const = default;

private:
    uint32_t m_inputs = 0;
    uint64_t m_value = 0;
};

// The ports of a logic cell's LUT inputs in mask order: input i of the mask is the cell's terminal
// of the i-th port. A cell whose inputs carry no chain leaves DATAB (the chain input) alone and
// takes DATAG in its place.
inline constexpr DB_INPUT_PORT_TYPE CDB_LUT_INPUT_PORTS[] = {DB_PORT_DATAA, DB_PORT_DATAB, DB_PORT_DATAC,
                                                             DB_PORT_DATAD, DB_PORT_DATAE, DB_PORT_DATAF};
inline constexpr DB_INPUT_PORT_TYPE CDB_CHAINLESS_LUT_INPUT_PORTS[] = {DB_PORT_DATAA, DB_PORT_DATAG, DB_PORT_DATAC,
                                                                       DB_PORT_DATAD, DB_PORT_DATAE, DB_PORT_DATAF};
// The port order of the cell's LUT inputs: the chainless one when the cell has no DATAB terminal.
std::span<const DB_INPUT_PORT_TYPE> cdb_lut_input_ports(const CDB_ATOM_NODE* cell);

class CDB_ATOM_DYNAMIC {
public:
    // Parameters are keyed by the symbol of their name; reading an absent one answers false.
    static void set_uint_parameter_value(CDB_ATOM_NODE* atom, KSYM parameter, uint64_t value);
    static bool get_uint_parameter_value(const CDB_ATOM_NODE* atom, KSYM parameter, uint64_t* value);
    // The sum LUT mask of a logic cell; an atom without one answers a mask of 0 inputs.
    static void set_lutmask(CDB_ATOM_NODE* atom, const CDB_LUTMASK& mask);
    static CDB_LUTMASK get_lutmask(const CDB_ATOM_NODE* atom);
};
