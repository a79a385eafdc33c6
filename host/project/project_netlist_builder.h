#pragma once
// Small steps for building designs: atoms with their standard terminals, LUTs of given inputs
// and function, registers on a clock, and I/O pins (port, pad and buffer).
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_dynamic.h"
#include "project/project_design.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class PROJECT_NETLIST_BUILDER {
public:
    explicit PROJECT_NETLIST_BUILDER(CDB_ATOM_NETLIST* netlist) : m_netlist(netlist) {}
    CDB_ATOM_NETLIST* netlist() const { return m_netlist; }

    CDB_ATOM_NODE* atom(CDB_ATOM_TYPE type, std::string name);
    // A LUT with one input per given terminal (on the ports in mask order, DATAA, DATAB, ... by
    // default; null leaves it unconnected) and the function of those inputs.
    CDB_ATOM_NODE* lut(std::string name, std::span<CDB_ATOM_OTERM* const> inputs, uint64_t mask,
                       std::span<const DB_INPUT_PORT_TYPE> ports = CDB_LUT_INPUT_PORTS);
    CDB_ATOM_NODE* reg(std::string name, CDB_ATOM_OTERM* data, CDB_ATOM_OTERM* clock);
    // A clock buffer on the source (a clock pin or a PLL output).
    CDB_ATOM_NODE* clock_buffer(std::string name, CDB_ATOM_OTERM* source);
    void connect(CDB_ATOM_NODE* sink, DB_INPUT_PORT_TYPE port, CDB_ATOM_OTERM* driver);

    // A top-level input pin (port, pad, input buffer); returns the buffer's output.
    CDB_ATOM_NODE* input_pin(const std::string& name, uint32_t number);
    // A top-level output pin (output buffer, pad, port) driven by the terminal (left unconnected
    // when null); returns the pad.
    CDB_ATOM_NODE* output_pin(const std::string& name, uint32_t number, CDB_ATOM_OTERM* driver);

private:
    CDB_ATOM_NETLIST* m_netlist;
};

inline CDB_ATOM_OTERM* out(const CDB_ATOM_NODE* atom) { return atom->get_single_oterm(); }

// An empty hand-built design "<name>_f<base family>" with its top netlist.
std::unique_ptr<PROJECT_DESIGN> project_new_design(const char* name, int base_family);

// "base[i]", the name of one bit of a bus.
inline std::string project_indexed_name(const char* base, int i) { return std::string(base) + "[" + std::to_string(i) + "]"; }
