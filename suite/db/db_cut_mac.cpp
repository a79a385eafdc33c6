#include "db/db_cut_mac.h"

#include "db/db_assert.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// What is stored per MAC; each field keyed by port and index where it has them.
enum MAC_FIELD : uint32_t {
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

constexpr uint32_t MAC_PARAMETER_TAG = 0xD0000000u;

uint32_t key(MAC_FIELD field, int32_t port = 0, int index = 0) {
    DB_ASSERT(port >= 0 && port < 0x1000 && index >= 0 && index < 0x100);
    return MAC_PARAMETER_TAG | (field << 20) | (uint32_t(index) << 12) | uint32_t(port);
}

std::optional<int64_t> stored(const CDB_ATOM_NODE* mac, uint32_t parameter) {
    DB_ASSERT(mac != nullptr);
    uint64_t value = 0;
    if (!mac->get_parameter(parameter, &value)) return std::nullopt;
    return static_cast<int64_t>(value);
}

int stored_or(const CDB_ATOM_NODE* mac, uint32_t parameter, int fallback) {
    return static_cast<int>(stored(mac, parameter).value_or(fallback));
}

void store(CDB_ATOM_NODE* mac, uint32_t parameter, int64_t value) {
    DB_ASSERT(mac != nullptr);
    mac->set_parameter(parameter, static_cast<uint64_t>(value));
}

// Highest connected input bit + 1 (0 when none is connected). Reads the terminal slots directly.
int connected_width(const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port) {
    int width = 0;
    for (const CDB_ATOM_ITERM* iterm : mac->iterm_slots())
        if (iterm && iterm->get_port_type() == port && iterm->is_connected()) width = std::max(width, iterm->get_index() + 1);
    return width;
}

constexpr DB_INPUT_PORT_TYPE OBSERVABLE_PORTS[] = {DB_PORT_MAC_AX, DB_PORT_MAC_AY, DB_PORT_MAC_AZ, DB_PORT_MAC_COEFSELA,
                                                   DB_PORT_MAC_BX, DB_DATA_BY,     DB_PORT_MAC_BZ, DB_PORT_MAC_COEFSELB};
constexpr int32_t OBSERVABLE_OUTPUT_BASE = 20000;
constexpr int OBSERVABLE_GROUPS = 16;

}  // namespace

CUT_MAC_UNIFIED_UTIL::CUT_MAC_UNIFIED_UTIL(std::shared_ptr<CUT_MAC_ATOM_PARAM_MOD_INTERFACE> param_mod)
    : m_param_mod(std::move(param_mod)) {}

int CUT_MAC_UNIFIED_UTIL::get_basic_mode(const CDB_ATOM_NODE* mac) const {
    return stored_or(mac, key(FIELD_BASIC_MODE), CDB_MAC_MODE_M18X18_FULL);
}
void CUT_MAC_UNIFIED_UTIL::set_basic_mode(CDB_ATOM_NODE* mac, int mode) { store(mac, key(FIELD_BASIC_MODE), mode); }

int CUT_MAC_UNIFIED_UTIL::get_num_of_mult_elements(const CDB_ATOM_NODE* mac) const {
    for (DB_INPUT_PORT_TYPE port : {DB_PORT_MAC_BX, DB_DATA_BY, DB_PORT_MAC_BZ})
        if (connected_width(mac, port) > 0) return 2;
    return 1;
}

double CUT_MAC_UNIFIED_UTIL::get_usage_estimation(const CDB_ATOM_NODE* mac) const {
    return 0.5 * get_num_of_mult_elements(mac);
}

int CUT_MAC_UNIFIED_UTIL::get_input_port_width(const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port) const {
    if (auto width = stored(mac, key(FIELD_INPUT_WIDTH, port))) return static_cast<int>(*width);
    return connected_width(mac, port);
}
void CUT_MAC_UNIFIED_UTIL::set_input_port_width(CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, int width) {
    store(mac, key(FIELD_INPUT_WIDTH, port), width);
}
int CUT_MAC_UNIFIED_UTIL::get_input_port_natural_width(const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port) const {
    if (auto width = stored(mac, key(FIELD_NATURAL_WIDTH, port))) return static_cast<int>(*width);
    return get_input_port_width(mac, port);
}
void CUT_MAC_UNIFIED_UTIL::set_input_port_natural_width(CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, int width) {
    store(mac, key(FIELD_NATURAL_WIDTH, port), width);
}

int CUT_MAC_UNIFIED_UTIL::get_output_port_width(const CDB_ATOM_NODE* mac, DB_OUTPUT_PORT_TYPE port) const {
    if (auto width = stored(mac, key(FIELD_OUTPUT_WIDTH, port))) return static_cast<int>(*width);
    int width = 0;
    for (const CDB_ATOM_OTERM* oterm : mac->oterm_slots())
        if (oterm && oterm->get_port_type() == port) width = std::max(width, oterm->get_index() + 1);
    return width;
}
void CUT_MAC_UNIFIED_UTIL::set_output_port_width(CDB_ATOM_NODE* mac, DB_OUTPUT_PORT_TYPE port, int width) {
    store(mac, key(FIELD_OUTPUT_WIDTH, port), width);
}

bool CUT_MAC_UNIFIED_UTIL::is_signed_input_port(const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port) const {
    return stored_or(mac, key(FIELD_SIGNED, port), 0) != 0;
}
void CUT_MAC_UNIFIED_UTIL::set_signed_input_port(CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, bool is_signed) {
    store(mac, key(FIELD_SIGNED, port), is_signed);
}

int CUT_MAC_UNIFIED_UTIL::get_input_port_clock(const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, int index) const {
    return stored_or(mac, key(FIELD_INPUT_CLOCK, port, index), 0);
}
void CUT_MAC_UNIFIED_UTIL::set_input_port_clock(CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, int clock, int index) {
    store(mac, key(FIELD_INPUT_CLOCK, port, index), clock);
}
int CUT_MAC_UNIFIED_UTIL::get_input_port_clock_enable(const CDB_ATOM_NODE* mac, const CDB_ATOM_NODE*, DB_INPUT_PORT_TYPE port,
                                                      int index) const {
    return stored_or(mac, key(FIELD_INPUT_ENABLE, port, index), 0);
}
void CUT_MAC_UNIFIED_UTIL::set_input_port_clock_enable(CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, int enable, int index) {
    store(mac, key(FIELD_INPUT_ENABLE, port, index), enable);
}
int CUT_MAC_UNIFIED_UTIL::get_output_port_clock(const CDB_ATOM_NODE* mac, DB_OUTPUT_PORT_TYPE port) const {
    return stored_or(mac, key(FIELD_OUTPUT_CLOCK, port), 0);
}
void CUT_MAC_UNIFIED_UTIL::set_output_port_clock(CDB_ATOM_NODE* mac, DB_OUTPUT_PORT_TYPE port, int clock) {
    store(mac, key(FIELD_OUTPUT_CLOCK, port), clock);
}
int CUT_MAC_UNIFIED_UTIL::get_output_port_clock_enable(const CDB_ATOM_NODE* mac, const CDB_ATOM_NODE*, DB_OUTPUT_PORT_TYPE port) const {
    return stored_or(mac, key(FIELD_OUTPUT_ENABLE, port), 0);
}
void CUT_MAC_UNIFIED_UTIL::set_output_port_clock_enable(CDB_ATOM_NODE* mac, DB_OUTPUT_PORT_TYPE port, int enable) {
    store(mac, key(FIELD_OUTPUT_ENABLE, port), enable);
}
int CUT_MAC_UNIFIED_UTIL::get_mac_clk_param_type(const CDB_ATOM_NODE* mac) const { return stored_or(mac, key(FIELD_CLK_PARAM_TYPE), 0); }
void CUT_MAC_UNIFIED_UTIL::set_mac_clk_param_type(CDB_ATOM_NODE* mac, int type) { store(mac, key(FIELD_CLK_PARAM_TYPE), type); }

bool CUT_MAC_UNIFIED_UTIL::is_coefficient_used(const CDB_ATOM_NODE* mac) const { return stored_or(mac, key(FIELD_COEFFICIENT), 0) != 0; }
void CUT_MAC_UNIFIED_UTIL::set_coefficient_used(CDB_ATOM_NODE* mac, bool used) { store(mac, key(FIELD_COEFFICIENT), used); }
bool CUT_MAC_UNIFIED_UTIL::is_preadder_used(const CDB_ATOM_NODE* mac) const { return stored_or(mac, key(FIELD_PREADDER), 0) != 0; }
void CUT_MAC_UNIFIED_UTIL::set_preadder_used(CDB_ATOM_NODE* mac, bool used) { store(mac, key(FIELD_PREADDER), used); }
bool CUT_MAC_UNIFIED_UTIL::is_preadder_subtract(const CDB_ATOM_NODE* mac, int operand) const {
    return stored_or(mac, key(FIELD_PREADDER_SUBTRACT, 0, operand), 0) != 0;
}
void CUT_MAC_UNIFIED_UTIL::set_preadder_subtract(CDB_ATOM_NODE* mac, int operand, bool subtract) {
    store(mac, key(FIELD_PREADDER_SUBTRACT, 0, operand), subtract);
}
int CUT_MAC_UNIFIED_UTIL::get_operand_sources(const CDB_ATOM_NODE* mac, int operand) const {
    return stored_or(mac, key(FIELD_OPERAND_SOURCES, 0, operand), 0);
}
void CUT_MAC_UNIFIED_UTIL::set_operand_sources(CDB_ATOM_NODE* mac, int operand, int sources) {
    store(mac, key(FIELD_OPERAND_SOURCES, 0, operand), sources);
}
int CUT_MAC_UNIFIED_UTIL::get_clear_type(const CDB_ATOM_NODE* mac) const { return stored_or(mac, key(FIELD_CLEAR_TYPE), 0); }
void CUT_MAC_UNIFIED_UTIL::set_clear_type(CDB_ATOM_NODE* mac, int type) { store(mac, key(FIELD_CLEAR_TYPE), type); }
bool CUT_MAC_UNIFIED_UTIL::can_have_chainout_adder(const CDB_ATOM_NODE* mac) const {
    return stored_or(mac, key(FIELD_CHAINOUT_ADDER), 0) != 0;
}
bool CUT_MAC_UNIFIED_UTIL::can_have_chainout_accum(const CDB_ATOM_NODE* mac) const {
    return stored_or(mac, key(FIELD_CHAINOUT_ACCUM), 0) != 0;
}
void CUT_MAC_UNIFIED_UTIL::set_chainout_abilities(CDB_ATOM_NODE* mac, bool adder, bool accumulator) {
    store(mac, key(FIELD_CHAINOUT_ADDER), adder);
    store(mac, key(FIELD_CHAINOUT_ACCUM), accumulator);
}

DB_OUTPUT_PORT_TYPE CUT_MAC_UNIFIED_UTIL::get_observable_port_type(DB_INPUT_PORT_TYPE port, int group) {
    const auto* slot = std::find(std::begin(OBSERVABLE_PORTS), std::end(OBSERVABLE_PORTS), port);
    if (slot == std::end(OBSERVABLE_PORTS) || group < 0 || group >= OBSERVABLE_GROUPS) return DB_OUTPUT_PORT_TYPE(-1);
    return DB_OUTPUT_PORT_TYPE(OBSERVABLE_OUTPUT_BASE + (slot - std::begin(OBSERVABLE_PORTS)) * OBSERVABLE_GROUPS + group);
}
