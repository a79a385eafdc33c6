#pragma once
// The MAC utility: the settings of a MAC atom that merging and sign extension read and write.
// They live on the atom itself (numbered atom parameters), so every utility sees the same MAC.
//
// Defaults of a MAC nobody has set up: basic mode 2; an input port as wide as its highest
// connected bit + 1 and naturally as wide as that; an output port as wide as its highest terminal
// + 1; unsigned inputs; no clock (0), no enable (0), clock parameter type 0; no coefficients, no
// pre-adder, no subtraction; operand sources 0; clear type 0; no chain-out adder or accumulator.
// A MAC has one multiplier element, two once an operand port of its second half is connected.
//
// The plain reads are inline, one parameter look-up each: merging reads a dozen per MAC.
#include "db/db_assert.h"
#include "db/db_cdb_atom.h"

#include <algorithm>
#include <memory>
#include <vector>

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
    // The width set on the MAC for the port, -1 when none is (get_input_port_width then counts).
    int get_set_input_port_width(const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port) const;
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

    class READS;

private:
    // What is stored per MAC; each field keyed by port and index where it has them.
    enum FIELD : uint32_t {
        FIELD_BASIC_MODE = 1,
        FIELD_INPUT_WIDTH,
        FIELD_NATURAL_WIDTH,
        FIELD_OUTPUT_WIDTH,
        FIELD_SIGNED,
        FIELD_INPUT_CLOCK,
        FIELD_INPUT_ENABLE,
        FIELD_OUTPUT_CLOCK,
        FIELD_OUTPUT_ENABLE,
        FIELD_CLK_PARAM_TYPE,
        FIELD_COEFFICIENT,
        FIELD_PREADDER,
        FIELD_PREADDER_SUBTRACT,
        FIELD_OPERAND_SOURCES,
        FIELD_CLEAR_TYPE,
        FIELD_CHAINOUT_ADDER,
        FIELD_CHAINOUT_ACCUM,
    };

    // The atom parameter that holds a field.
    static uint32_t key(FIELD field, int32_t port = 0, int index = 0) {
        DB_ASSERT(port >= 0 && port < 0x1000 && index >= 0 && index < 0x100);
        return PARAMETER_TAG | (field << 20) | (uint32_t(index) << 12) | uint32_t(port);
    }
    static bool stored(const CDB_ATOM_NODE* mac, uint32_t parameter, uint64_t* value) {
        DB_ASSERT(mac != nullptr);
        return mac->get_parameter(parameter, value);
    }
    static int stored_or(const CDB_ATOM_NODE* mac, uint32_t parameter, int fallback) {
        uint64_t value = 0;
        return stored(mac, parameter, &value) ? static_cast<int>(static_cast<int64_t>(value)) : fallback;
    }
    static void store(CDB_ATOM_NODE* mac, uint32_t parameter, int64_t value);
    // Highest connected input bit + 1 (0 when none is connected).
    static int connected_width(const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port);

    static constexpr uint32_t PARAMETER_TAG = 0xD0000000u;

    std::shared_ptr<CUT_MAC_ATOM_PARAM_MOD_INTERFACE> m_param_mod;
};

// Several settings of a MAC read in one ordered pass of its parameters, for callers that read a
// dozen settings of every MAC: the settings are named once (each naming returns the setting's
// number, from 0 in the order named), then read() fills one value per setting and value() gives
// a setting's value as its getter of the same name returns it (flags nonzero when set).
class CUT_MAC_UNIFIED_UTIL::READS {
public:
    size_t input_port_clock(DB_INPUT_PORT_TYPE port, int index = 0) { return name(key(FIELD_INPUT_CLOCK, port, index), 0); }
    size_t input_port_clock_enable(DB_INPUT_PORT_TYPE port, int index) { return name(key(FIELD_INPUT_ENABLE, port, index), 0); }
    size_t output_port_clock(DB_OUTPUT_PORT_TYPE port) { return name(key(FIELD_OUTPUT_CLOCK, port), 0); }
    size_t output_port_clock_enable(DB_OUTPUT_PORT_TYPE port) { return name(key(FIELD_OUTPUT_ENABLE, port), 0); }
    size_t set_input_port_width(DB_INPUT_PORT_TYPE port) { return name(key(FIELD_INPUT_WIDTH, port), -1); }
    size_t coefficient_used() { return name(key(FIELD_COEFFICIENT), 0); }
    size_t preadder_used() { return name(key(FIELD_PREADDER), 0); }
    size_t preadder_subtract(int operand) { return name(key(FIELD_PREADDER_SUBTRACT, 0, operand), 0); }
    size_t clear_type() { return name(key(FIELD_CLEAR_TYPE), 0); }

    // The room read() fills.
    size_t size() const { return m_parameters.size(); }
    void read(const CDB_ATOM_NODE* mac, uint64_t* values) const {
        DB_ASSERT(mac != nullptr);
        std::copy(m_defaults.begin(), m_defaults.end(), values);
        mac->get_parameters(m_parameters.data(), m_parameters.size(), values);
    }
    int value(const uint64_t* values, size_t setting) const { return static_cast<int>(static_cast<int64_t>(values[m_position[setting]])); }

private:
    // The setting's number; a parameter named again shares its place in the pass.
    size_t name(uint32_t parameter, int64_t fallback);

    std::vector<uint32_t> m_parameters;  // ascending, each once
    std::vector<uint64_t> m_defaults;    // by place in m_parameters
    std::vector<size_t> m_position;      // by setting: its place in m_parameters
};

inline int CUT_MAC_UNIFIED_UTIL::get_basic_mode(const CDB_ATOM_NODE* mac) const {
    return stored_or(mac, key(FIELD_BASIC_MODE), CDB_MAC_MODE_M18X18_FULL);
}
inline int CUT_MAC_UNIFIED_UTIL::get_input_port_width(const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port) const {
    const int width = get_set_input_port_width(mac, port);
    return width >= 0 ? width : connected_width(mac, port);
}
inline int CUT_MAC_UNIFIED_UTIL::get_set_input_port_width(const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port) const {
    return stored_or(mac, key(FIELD_INPUT_WIDTH, port), -1);
}
inline bool CUT_MAC_UNIFIED_UTIL::is_signed_input_port(const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port) const {
    return stored_or(mac, key(FIELD_SIGNED, port), 0) != 0;
}
inline int CUT_MAC_UNIFIED_UTIL::get_input_port_clock(const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, int index) const {
    return stored_or(mac, key(FIELD_INPUT_CLOCK, port, index), 0);
}
inline int CUT_MAC_UNIFIED_UTIL::get_input_port_clock_enable(const CDB_ATOM_NODE* mac, const CDB_ATOM_NODE*, DB_INPUT_PORT_TYPE port,
                                                             int index) const {
    return stored_or(mac, key(FIELD_INPUT_ENABLE, port, index), 0);
}
inline int CUT_MAC_UNIFIED_UTIL::get_output_port_clock(const CDB_ATOM_NODE* mac, DB_OUTPUT_PORT_TYPE port) const {
    return stored_or(mac, key(FIELD_OUTPUT_CLOCK, port), 0);
}
inline int CUT_MAC_UNIFIED_UTIL::get_output_port_clock_enable(const CDB_ATOM_NODE* mac, const CDB_ATOM_NODE*, DB_OUTPUT_PORT_TYPE port) const {
    return stored_or(mac, key(FIELD_OUTPUT_ENABLE, port), 0);
}
inline int CUT_MAC_UNIFIED_UTIL::get_mac_clk_param_type(const CDB_ATOM_NODE* mac) const { return stored_or(mac, key(FIELD_CLK_PARAM_TYPE), 0); }
inline bool CUT_MAC_UNIFIED_UTIL::is_coefficient_used(const CDB_ATOM_NODE* mac) const { return stored_or(mac, key(FIELD_COEFFICIENT), 0) != 0; }
inline bool CUT_MAC_UNIFIED_UTIL::is_preadder_used(const CDB_ATOM_NODE* mac) const { return stored_or(mac, key(FIELD_PREADDER), 0) != 0; }
inline bool CUT_MAC_UNIFIED_UTIL::is_preadder_subtract(const CDB_ATOM_NODE* mac, int operand) const {
    return stored_or(mac, key(FIELD_PREADDER_SUBTRACT, 0, operand), 0) != 0;
}
inline int CUT_MAC_UNIFIED_UTIL::get_operand_sources(const CDB_ATOM_NODE* mac, int operand) const {
    return stored_or(mac, key(FIELD_OPERAND_SOURCES, 0, operand), 0);
}
inline int CUT_MAC_UNIFIED_UTIL::get_clear_type(const CDB_ATOM_NODE* mac) const { return stored_or(mac, key(FIELD_CLEAR_TYPE), 0); }
inline bool CUT_MAC_UNIFIED_UTIL::can_have_chainout_adder(const CDB_ATOM_NODE* mac) const {
    return stored_or(mac, key(FIELD_CHAINOUT_ADDER), 0) != 0;
}
inline bool CUT_MAC_UNIFIED_UTIL::can_have_chainout_accum(const CDB_ATOM_NODE* mac) const {
    return stored_or(mac, key(FIELD_CHAINOUT_ACCUM), 0) != 0;
}
