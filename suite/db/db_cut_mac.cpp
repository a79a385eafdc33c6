/*
 * Stores MAC settings as numbered parameters on the atom and works out widths and multiplier
 * counts from the terminals when nothing is stored. Setters go through store() under a key packed
 * from field, port and index, and the getters look up the same key, so the two sides must build it
 * alike. READS::name() collects such keys into one sorted list that READS::read() hands to the
 * atom in a single call. The last function maps an operand port and register group to an output
 * port number.
 */
#include "db/db_cut_mac.h"

#include <algorithm>
#include <utility>

namespace {

// A port's place in this array is part of its observable output number, so reordering or inserting
// entries renumbers the outputs.
constexpr DB_INPUT_PORT_TYPE OBSERVABLE_PORTS[] = {DB_PORT_MAC_AX, DB_PORT_MAC_AY, DB_PORT_MAC_AZ, DB_PORT_MAC_COEFSELA,
                                                   DB_PORT_MAC_BX, DB_DATA_BY,     DB_PORT_MAC_BZ, DB_PORT_MAC_COEFSELB};
constexpr int32_t OBSERVABLE_OUTPUT_BASE = 20000;
constexpr int OBSERVABLE_GROUPS = 16;

}  // namespace

CUT_MAC_UNIFIED_UTIL::CUT_MAC_UNIFIED_UTIL(std::shared_ptr<CUT_MAC_ATOM_PARAM_MOD_INTERFACE> param_mod)
    : m_param_mod(std::move(param_mod)) {}

// The parameter comes from key(): for the input width of port 408 that is 0xD0000000 | 2 << 20 |
// 0x198 = 0xD0200198.
void CUT_MAC_UNIFIED_UTIL::store(CDB_ATOM_NODE* mac, uint32_t parameter, int64_t value) {
    DB_ASSERT(mac != nullptr);
    // The signed value is widened to 64 bits, so a negative one such as -1 comes back as -1
    // through stored_or().
    mac->set_parameter(parameter, static_cast<uint64_t>(value));
}

// Reads the terminal slots directly.
int CUT_MAC_UNIFIED_UTIL::connected_width(const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port) {
    // Stays 0 when no terminal of the port is connected.
    int width = 0;
    // Slots can be null. Gaps count towards the width: with only bits 0 and 5 connected the result
    // is 6.
    for (const CDB_ATOM_ITERM* iterm : mac->iterm_slots())
        if (iterm && iterm->get_port_type() == port && iterm->is_connected()) width = std::max(width, iterm->get_index() + 1);
    return width;
}

// Keeps m_parameters sorted while the setting numbers already handed out stay valid. Naming keys
// 30, 10, 30 returns 0, 1, 2 and leaves m_parameters {10, 30} and m_position {1, 0, 1}. Name every
// setting before sizing the buffer and calling read(), because a later naming can shift the places
// that value() looks up.
size_t CUT_MAC_UNIFIED_UTIL::READS::name(uint32_t parameter, int64_t fallback) {
    const auto at = std::lower_bound(m_parameters.begin(), m_parameters.end(), parameter);
    // Taken as an index before the insert below, which invalidates the iterator.
    const auto place = static_cast<size_t>(at - m_parameters.begin());
    // A parameter named again skips this block, so its first fallback stands.
    if (at == m_parameters.end() || *at != parameter) {
        m_parameters.insert(at, parameter);
        // Defaults move in step with m_parameters, since read() copies them by place before the
        // atom's values overwrite them.
        m_defaults.insert(m_defaults.begin() + static_cast<ptrdiff_t>(place), static_cast<uint64_t>(fallback));
        // Settings at or after the insertion point moved up by one. This runs before the new
        // setting is appended, so that one is not shifted.
        for (size_t& position : m_position) position += position >= place;
    }
    m_position.push_back(place);
    return m_position.size() - 1;
}

void CUT_MAC_UNIFIED_UTIL::set_basic_mode(CDB_ATOM_NODE* mac, int mode) { store(mac, key(FIELD_BASIC_MODE), mode); }

// Goes by connections alone; a width stored for a second-half port does not make it count.
int CUT_MAC_UNIFIED_UTIL::get_num_of_mult_elements(const CDB_ATOM_NODE* mac) const {
    for (DB_INPUT_PORT_TYPE port : {DB_PORT_MAC_BX, DB_DATA_BY, DB_PORT_MAC_BZ})
        if (connected_width(mac, port) > 0) return 2;
    return 1;
}

// Gives 0.5 for one element and 1.0 for two.
double CUT_MAC_UNIFIED_UTIL::get_usage_estimation(const CDB_ATOM_NODE* mac) const {
    return 0.5 * get_num_of_mult_elements(mac);
}

void CUT_MAC_UNIFIED_UTIL::set_input_port_width(CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, int width) {
    store(mac, key(FIELD_INPUT_WIDTH, port), width);
}
// Falls back in steps: the stored natural width, then the stored port width, then the highest
// connected bit + 1.
int CUT_MAC_UNIFIED_UTIL::get_input_port_natural_width(const CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port) const {
    uint64_t width = 0;
    return stored(mac, key(FIELD_NATURAL_WIDTH, port), &width) ? static_cast<int>(width) : get_input_port_width(mac, port);
}
void CUT_MAC_UNIFIED_UTIL::set_input_port_natural_width(CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, int width) {
    store(mac, key(FIELD_NATURAL_WIDTH, port), width);
}

int CUT_MAC_UNIFIED_UTIL::get_output_port_width(const CDB_ATOM_NODE* mac, DB_OUTPUT_PORT_TYPE port) const {
    uint64_t stored_width = 0;
    if (stored(mac, key(FIELD_OUTPUT_WIDTH, port), &stored_width)) return static_cast<int>(stored_width);
    int width = 0;
    // Unlike the input count, this takes in terminals that drive nothing, as connection is not
    // tested.
    for (const CDB_ATOM_OTERM* oterm : mac->oterm_slots())
        if (oterm && oterm->get_port_type() == port) width = std::max(width, oterm->get_index() + 1);
    return width;
}
void CUT_MAC_UNIFIED_UTIL::set_output_port_width(CDB_ATOM_NODE* mac, DB_OUTPUT_PORT_TYPE port, int width) {
    store(mac, key(FIELD_OUTPUT_WIDTH, port), width);
}

void CUT_MAC_UNIFIED_UTIL::set_signed_input_port(CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, bool is_signed) {
    store(mac, key(FIELD_SIGNED, port), is_signed);
}

// Each index has its own parameter, so setting register 1 of a port leaves register 0 alone.
void CUT_MAC_UNIFIED_UTIL::set_input_port_clock(CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, int clock, int index) {
    store(mac, key(FIELD_INPUT_CLOCK, port, index), clock);
}
void CUT_MAC_UNIFIED_UTIL::set_input_port_clock_enable(CDB_ATOM_NODE* mac, DB_INPUT_PORT_TYPE port, int enable, int index) {
    store(mac, key(FIELD_INPUT_ENABLE, port, index), enable);
}
void CUT_MAC_UNIFIED_UTIL::set_output_port_clock(CDB_ATOM_NODE* mac, DB_OUTPUT_PORT_TYPE port, int clock) {
    store(mac, key(FIELD_OUTPUT_CLOCK, port), clock);
}
void CUT_MAC_UNIFIED_UTIL::set_output_port_clock_enable(CDB_ATOM_NODE* mac, DB_OUTPUT_PORT_TYPE port, int enable) {
    store(mac, key(FIELD_OUTPUT_ENABLE, port), enable);
}
void CUT_MAC_UNIFIED_UTIL::set_mac_clk_param_type(CDB_ATOM_NODE* mac, int type) { store(mac, key(FIELD_CLK_PARAM_TYPE), type); }

void CUT_MAC_UNIFIED_UTIL::set_coefficient_used(CDB_ATOM_NODE* mac, bool used) { store(mac, key(FIELD_COEFFICIENT), used); }
void CUT_MAC_UNIFIED_UTIL::set_preadder_used(CDB_ATOM_NODE* mac, bool used) { store(mac, key(FIELD_PREADDER), used); }
void CUT_MAC_UNIFIED_UTIL::set_preadder_subtract(CDB_ATOM_NODE* mac, int operand, bool subtract) {
    // The operand takes the index part of the key with port 0, so key() limits it to 0 to 255.
    store(mac, key(FIELD_PREADDER_SUBTRACT, 0, operand), subtract);
}
void CUT_MAC_UNIFIED_UTIL::set_operand_sources(CDB_ATOM_NODE* mac, int operand, int sources) {
    store(mac, key(FIELD_OPERAND_SOURCES, 0, operand), sources);
}
void CUT_MAC_UNIFIED_UTIL::set_clear_type(CDB_ATOM_NODE* mac, int type) { store(mac, key(FIELD_CLEAR_TYPE), type); }
// Writes both flags on each call, so passing false clears an ability set earlier.
void CUT_MAC_UNIFIED_UTIL::set_chainout_abilities(CDB_ATOM_NODE* mac, bool adder, bool accumulator) {
    store(mac, key(FIELD_CHAINOUT_ADDER), adder);
    store(mac, key(FIELD_CHAINOUT_ACCUM), accumulator);
}

// Each port owns a block of 16 consecutive numbers, one per group. DB_DATA_BY is at place 5, so
// its group 3 gives 20000 + 5 * 16 + 3 = 20083; the whole range is 20000 to 20127.
DB_OUTPUT_PORT_TYPE CUT_MAC_UNIFIED_UTIL::get_observable_port_type(DB_INPUT_PORT_TYPE port, int group) {
    const auto* slot = std::find(std::begin(OBSERVABLE_PORTS), std::end(OBSERVABLE_PORTS), port);
    // A group outside 0 to 15 must be refused here, or it would land in a neighbouring port's
    // block.
    if (slot == std::end(OBSERVABLE_PORTS) || group < 0 || group >= OBSERVABLE_GROUPS) return DB_OUTPUT_PORT_TYPE(-1);
    return DB_OUTPUT_PORT_TYPE(OBSERVABLE_OUTPUT_BASE + (slot - std::begin(OBSERVABLE_PORTS)) * OBSERVABLE_GROUPS + group);
}
