#pragma once
// The MAC utility: the settings of a MAC atom that merging and sign extension read and write.
// They live on the atom itself (numbered atom parameters), so every utility sees the same MAC.
//
// Defaults of a MAC nobody has set up: basic mode 2; an input port as wide as its highest
// connected bit + 1 and naturally as wide as that; an output port as wide as its highest terminal
// + 1; unsigned inputs; no clock (0), no enable (0), clock parameter type 0; no coefficients, no
// pre-adder, no subtraction; operand sources 0; clear type 0; no chain-out adder or accumulator.
// A MAC has one multiplier element, two once an operand port of its second half is connected.
#include "db/db_cdb_atom.h"

#include <memory>

// Changes of MAC parameters may be observed through this interface; the suite's default is empty.
class CUT_MAC_ATOM_PARAM_MOD_INTERFACE {
public:
    virtual ~CUT_MAC_ATOM_PARAM_MOD_INTERFACE() = default;
};

class CUT_MAC_UNIFIED_UTIL {
public:
    explicit CUT_MAC_UNIFIED_UTIL(std::shared_ptr<CUT_MAC_ATOM_PARAM_MOD_INTERFACE> param_mod);

    int get_basic_mode(const CDB_ATOM_NODE* mac) const;
    void set_basic_mode(CDB_ATOM_NODE* mac, int mode);
    int get_num_of_mult_elements(const CDB_ATOM_NODE* mac) const;
    double get_usage_estimation(const CDB_ATOM_NODE* mac) const;  // 0.5 per multiplier element

    int get_input_port_width(const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port) const;
    void set_input_port_width(CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, int width);
    int get_input_port_natural_width(const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port) const;
    void set_input_port_natural_width(CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, int width);
    int get_output_port_width(const CDB_ATOM_NODE* mac, DB_OUTPUT_PORT_TYPE port) const;
    void set_output_port_width(CDB_ATOM_NODE* mac, DB_OUTPUT_PORT_TYPE port, int width);

    bool is_signed_input_port(const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port) const;
    void set_signed_input_port(CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, bool is_signed);

    // Clocks and enables of a port (by index for ports with several registers), 0 for none.
    int get_input_port_clock(const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, int index = 0) const;
    void set_input_port_clock(CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, int clock, int index = 0);
    int get_input_port_clock_enable(const CDB_ATOM_NODE* mac, const CDB_ATOM_NODE* gate, DB_INPUT_PORT_TYPE port,
                                    int index) const;
    void set_input_port_clock_enable(CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, int enable, int index);
    int get_output_port_clock(const CDB_ATOM_NODE* mac, DB_OUTPUT_PORT_TYPE port) const;
    void set_output_port_clock(CDB_ATOM_NODE* mac, DB_OUTPUT_PORT_TYPE port, int clock);
    int get_output_port_clock_enable(const CDB_ATOM_NODE* mac, const CDB_ATOM_NODE* gate, DB_OUTPUT_PORT_TYPE port) const;
    void set_output_port_clock_enable(CDB_ATOM_NODE* mac, DB_OUTPUT_PORT_TYPE port, int enable);
    // 0: ports are registered by clocks; otherwise by clock enables.
    int get_mac_clk_param_type(const CDB_ATOM_NODE* mac) const;
    void set_mac_clk_param_type(CDB_ATOM_NODE* mac, int type);

    bool is_coefficient_used(const CDB_ATOM_NODE* mac) const;
    void set_coefficient_used(CDB_ATOM_NODE* mac, bool used);
    bool is_preadder_used(const CDB_ATOM_NODE* mac) const;
    void set_preadder_used(CDB_ATOM_NODE* mac, bool used);
    bool is_preadder_subtract(const CDB_ATOM_NODE* mac, int operand) const;
    void set_preadder_subtract(CDB_ATOM_NODE* mac, int operand, bool subtract);
    int get_operand_sources(const CDB_ATOM_NODE* mac, int operand) const;
    void set_operand_sources(CDB_ATOM_NODE* mac, int operand, int sources);
    int get_clear_type(const CDB_ATOM_NODE* mac) const;
    void set_clear_type(CDB_ATOM_NODE* mac, int type);
    bool can_have_chainout_adder(const CDB_ATOM_NODE* mac) const;
    bool can_have_chainout_accum(const CDB_ATOM_NODE* mac) const;
    void set_chainout_abilities(CDB_ATOM_NODE* mac, bool adder, bool accumulator);

    // The output through which an operand port's register of a group is observed; the operand
    // ports are 408, 409, 3051, 3053 and their second-half twins, groups 0 to 15.
    // DB_OUTPUT_PORT_TYPE(-1) for any other port.
    static DB_OUTPUT_PORT_TYPE get_observable_port_type(DB_INPUT_PORT_TYPE port, int group);

private:
    std::shared_ptr<CUT_MAC_ATOM_PARAM_MOD_INTERFACE> m_param_mod;
};
