/*
 * Implements the links between terminals: each input holds its source and its position in that
 * source's load array, and each output edits that array as loads come and go. Walks towards a
 * driver alternate between an input's source and `cdb_hier_get_equivalent_iterm`, which steps over
 * a blackbox or port boundary. The global type of an input builds on the same walk. Positions and
 * array entries must change together, since removal goes straight to the stored position.
 */
#include "db/db_assert.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "db/db_cut_clkbuf.h"
#include "db/db_cut_io_timing.h"
#include "db/db_port_type_symbols.h"

#include <algorithm>

CDB_ATOM_OTERM* CDB_ATOM_ITERM::get_source(CDB_TRAVERSE traverse) const {
    CDB_ATOM_OTERM* source = m_source;
    if (traverse == CDB_TRAVERSE_THIS_NETLIST || traverse == CDB_TRAVERSE_RAW) return source;
    // A source without a counterpart across a boundary ends the walk as the driver. If the
    // counterpart exists but is unconnected, `source` becomes null and so does the result.
    while (source != nullptr) {
        CDB_ATOM_ITERM* outer = cdb_hier_get_equivalent_iterm(source);
        if (outer == nullptr) break;
        source = outer->m_source;
    }
    return source;
}

void CDB_ATOM_ITERM::disconnect_from_source(CDB_NET_ITERM::CONNECT_STATE state) {
    m_node->get_parent_netlist()->disconnect(this);
    // Written after the netlist's disconnect, so the state given by the caller is the one that
    // remains.
    m_connect_state = state;
}

const char* CDB_ATOM_ITERM::get_wysiwyg_port_name() const { return db_input_port_wysiwyg_name(m_port_type); }

const char* CDB_ATOM_OTERM::get_wysiwyg_port_name() const { return db_output_port_wysiwyg_name(m_port_type); }

std::string CDB_ATOM_OTERM::get_string_hpath() const {
    const std::string port = get_wysiwyg_port_name();
    return m_node->get_string_hpath() + (port.empty() ? "" : "|" + port);
}

namespace {
// Makes the vector on first use and drops duplicates. Order of adding is kept, which the
// argument-free `get_any_usage_as` relies on when it takes the first entry.
template <class USAGE>
void add_to(std::unique_ptr<std::vector<USAGE>>& usages, USAGE usage) {
    if (!usages) usages = std::make_unique<std::vector<USAGE>>();
    if (std::find(usages->begin(), usages->end(), usage) == usages->end()) usages->push_back(usage);
}

template <class USAGE>
bool has(const std::unique_ptr<std::vector<USAGE>>& usages, USAGE usage) {
    return usages && std::find(usages->begin(), usages->end(), usage) != usages->end();
}

// Returns a reference even when no vector was made, by way of one shared empty vector for each
// usage type.
template <class USAGE>
const std::vector<USAGE>& listed(const std::unique_ptr<std::vector<USAGE>>& usages) {
    static const std::vector<USAGE> none;
    return usages ? *usages : none;
}
}  // namespace

void CDB_ATOM_ITERM::add_usage(DB_INPUT_PORT_TYPE usage) { add_to(m_usages, usage); }
bool CDB_ATOM_ITERM::is_used_as(DB_INPUT_PORT_TYPE usage) const {
    return m_port_type == usage || has(m_usages, usage) || cut_iterm_has_io_usage(this, usage);
}
const std::vector<DB_INPUT_PORT_TYPE>& CDB_ATOM_ITERM::get_added_usages() const { return listed(m_usages); }

void CDB_ATOM_OTERM::add_usage(DB_OUTPUT_PORT_TYPE usage) { add_to(m_usages, usage); }
bool CDB_ATOM_OTERM::get_any_usage_as(DB_OUTPUT_PORT_TYPE usage) const { return m_port_type == usage || has(m_usages, usage); }
const std::vector<DB_OUTPUT_PORT_TYPE>& CDB_ATOM_OTERM::get_added_usages() const { return listed(m_usages); }
bool CDB_ATOM_OTERM::is_used_as(DB_OUTPUT_PORT_TYPE usage) const {
    return get_any_usage_as(usage) || cut_oterm_has_io_usage(this, usage);
}

bool CDB_ATOM_ITERM::is_connected_to_delay_chain(int kind) const { return cut_is_connected_to_delay_chain(this, kind); }
int CDB_ATOM_ITERM::get_delay_chain_index(int kind) const { return cut_get_delay_chain_index(this, kind); }

int CDB_ATOM_ITERM::get_global_type() const {
    // The flag, not the value, decides: a type set to 0 still hides the one derived from the
    // driver.
    if (m_global_type_set) return m_global_type;
    return m_source ? m_source->get_fed_global_type() : 0;
}

int CDB_ATOM_OTERM::get_fed_global_type() const {
    // Across the hierarchy to the real driver first.
    const CDB_ATOM_OTERM* source = this;
    // An output that is only the near side of a boundary is replaced by what feeds the far side;
    // an unconnected far side means no global signal.
    while (const CDB_ATOM_ITERM* outer = cdb_hier_get_equivalent_iterm(source)) {
        source = outer->m_source;
        if (source == nullptr) return 0;
    }
    // A routing wire LUT passes the signal on: look through a chain of them (bounded, so a loop
    // of wire LUTs ends) to the real driver.
    constexpr int MAX_WIRE_LUTS = 64;
    // At most 64 drivers are looked at; a longer chain, or a loop, gives 0.
    for (int hops = 0; source != nullptr && hops < MAX_WIRE_LUTS; ++hops) {
        const CDB_ATOM_NODE* driver = source->get_my_node();
        if (!CUT_LCELL_UTIL::atom_is_wire_lut_used_for_routing(driver))
            return driver->is_clkbuf() ? cut_clkbuf_global_type(CUT_CLKBUF_UTIL::get_clock_type(driver)) : 0;
        // The hierarchy mode crosses any boundaries between two wire LUTs, so the next `source`
        // again needs no separate boundary step.
        source = CUT_LCELL_UTIL::get_wire_lut_iterm(driver)->get_source(CDB_TRAVERSE_HIERARCHY);
    }
    return 0;
}

// The field is a signed 5-bit one, so `type` must lie between -16 and 15.
void CDB_ATOM_ITERM::set_global_type(int type) {
    m_global_type = static_cast<int8_t>(type);
    m_global_type_set = true;
}

bool CDB_ATOM_ITERM::is_tied_to_vcc_or_gnd() const {
    const CDB_ATOM_OTERM* source = get_source(CDB_TRAVERSE_HIERARCHY);
    const CDB_ATOM_TYPE type = source ? source->get_my_node()->get_atom_type() : CDB_ATOM_TYPE{};
    // `source` is tested again because the default type used for a null source might equal one of
    // the two constants.
    return source && (type == CDB_ATOM_TYPE_VCC || type == CDB_ATOM_TYPE_GND);
}

// Closing up needs at least one empty entry, otherwise it would free no room; this also sends the
// first append, with capacity 0, to the growing branch. With capacity 8 full, two empty entries
// lead to closing up, while one leads to capacity 16.
void CDB_ATOM_OTERM::append_load(CDB_ATOM_ITERM* iterm) {
    if (m_load_end == m_load_capacity) {
        // Close up when a quarter of the entries are empty (the disconnects since paid for it),
        // otherwise double.
        if (m_load_end - m_fanout_count >= m_load_capacity / 4 && m_load_end != m_fanout_count) {
            close_up_loads();
        } else {
            const uint32_t capacity = std::max<uint32_t>(2, 2 * m_load_capacity);
            auto grown = std::make_unique<CDB_ATOM_ITERM*[]>(capacity);
            // Empty entries are copied too, so each load's stored position stays valid in the
            // larger array.
            std::copy_n(m_loads.get(), m_load_end, grown.get());
            m_loads = std::move(grown);
            m_load_capacity = capacity;
        }
    }
    // With no loads the array holds nothing to start from, so the new entry becomes the first.
    if (m_fanout_count == 0) m_first_load = m_load_end;
    iterm->m_load_position = m_load_end;
    m_loads[m_load_end++] = iterm;
    ++m_fanout_count;
}

// The terminal must be in this array at its stored position. While loads remain, `m_first_load`
// moves on to the next one, and the search ends because the count is not zero. The array closes up
// when the empty entries exceed twice the loads: of 10 entries in use, 4 loads stay as they are (6
// against 8), but 3 are packed (7 against 6).
void CDB_ATOM_OTERM::remove_load(CDB_ATOM_ITERM* iterm) {
    m_loads[iterm->m_load_position] = nullptr;
    if (--m_fanout_count == 0) {
        // All entries are empty now, so filling can start again at 0 without moving anything.
        m_load_end = m_first_load = 0;
        return;
    }
    while (m_loads[m_first_load] == nullptr) ++m_first_load;
    // The empty entries stay few, so that walks over the array step over few of them.
    if (m_load_end - m_fanout_count > 2 * m_fanout_count) close_up_loads();
}

// Packs in place: `kept` never passes `entry`, so no load is overwritten before it is read.
// Entries past the new end keep old pointers, but reads stop at `m_load_end` and appends overwrite
// them. Loads change position here, so a span from `raw_fanout_entries` must not be used across an
// edit.
void CDB_ATOM_OTERM::close_up_loads() {
    uint32_t kept = 0;
    for (uint32_t entry = m_first_load; entry < m_load_end; ++entry) {
        if (CDB_ATOM_ITERM* load = m_loads[entry]) {
            load->m_load_position = kept;
            m_loads[kept++] = load;
        }
    }
    m_first_load = 0;
    m_load_end = kept;
}

CDB_ATOM_OTERM::FANOUT_RANGE CDB_ATOM_OTERM::fanout(CDB_TRAVERSE traverse, bool include_marked) {
    return {CDB_ATOM_FANOUT_ITERATOR<0>::first(this, traverse, include_marked),
            CDB_ATOM_FANOUT_ITERATOR<0>::end(this, traverse, include_marked)};
}

CDB_ATOM_OTERM::CONST_FANOUT_RANGE CDB_ATOM_OTERM::cfanout(CDB_TRAVERSE traverse, bool include_marked) const {
    return {CDB_ATOM_FANOUT_ITERATOR<1>::first(this, traverse, include_marked),
            CDB_ATOM_FANOUT_ITERATOR<1>::end(this, traverse, include_marked)};
}

// Marked loads are passed over here; a caller that wants them uses `fanout` with `include_marked`.
CDB_ATOM_FANOUT_ITERATOR<0> CDB_ATOM_OTERM::begin_iterm_fanout(CDB_TRAVERSE traverse) {
    return CDB_ATOM_FANOUT_ITERATOR<0>::first(this, traverse, false);
}

CDB_ATOM_FANOUT_ITERATOR<0> CDB_ATOM_OTERM::end_iterm_fanout() {
    return CDB_ATOM_FANOUT_ITERATOR<0>::end(this, CDB_TRAVERSE_RAW, false);
}

bool CDB_ATOM_OTERM::has_fanout_exactly(uint32_t count, CDB_TRAVERSE traverse) const {
    uint32_t seen = 0;
    const CONST_FANOUT_RANGE loads = cfanout(traverse);
    // Counting runs to one past `count` to tell "exactly" from "more": for 2, a net of 1000 loads
    // stops at 3.
    for (auto load = loads.begin(); load != loads.end() && seen <= count; ++load) ++seen;
    return seen == count;
}

bool CDB_ATOM_OTERM::has_fanout_less_than(uint32_t count, CDB_TRAVERSE traverse) const {
    uint32_t seen = 0;
    const CONST_FANOUT_RANGE loads = cfanout(traverse);
    // Stopping at `count` already settles the answer; a `count` of 0 gives false without a step.
    for (auto load = loads.begin(); load != loads.end() && seen < count; ++load) ++seen;
    return seen < count;
}

CDB_ATOM_ITERM* CDB_ATOM_OTERM::get_only_fanout_or_die(CDB_TRAVERSE traverse) const {
    CDB_ATOM_ITERM* only = nullptr;
    // The walk goes on after the first load so that a second one trips the assertion.
    for (const CDB_ATOM_ITERM* iterm : cfanout(traverse)) {
        DB_ASSERT(only == nullptr);
        only = const_cast<CDB_ATOM_ITERM*>(iterm);
    }
    return only;
}

namespace {
// The cast is valid only after `is_blackbox`. Null covers both an ordinary atom and a blackbox
// without a child netlist.
CDB_ATOM_NETLIST* child_of_blackbox(const CDB_ATOM_NODE* node) {
    return node->is_blackbox() ? static_cast<const CDB_ATOM_BLACKBOX*>(node)->get_child_netlist() : nullptr;
}
// Null when the port's atom belongs to no netlist or its netlist has no parent blackbox, which
// ends a walk at the top level.
CDB_ATOM_BLACKBOX* enclosing_blackbox(const CDB_ATOM_NODE* port) {
    return port->get_parent_netlist() ? port->get_parent_netlist()->get_parent_blackbox() : nullptr;
}
}  // namespace

// Goes down into a child netlist or up out of one, using the terminal's index for both the port
// and its terminal: input 3 of a blackbox leads to the child's input port 3 and its boundary
// output of index 3. A missing port gives null, as for an ordinary atom.
CDB_ATOM_OTERM* cdb_hier_get_equivalent_oterm(const CDB_ATOM_ITERM* iterm) {
    const CDB_ATOM_NODE* node = iterm->get_my_node();
    if (CDB_ATOM_NETLIST* child = child_of_blackbox(node)) {
        CDB_ATOM_NODE* port = child->get_input_port(iterm->get_index());
        return port ? port->get_output_term_by_type(DB_OPORT_BOUNDARY_OUT, iterm->get_index()) : nullptr;
    }
    if (node->is_port_out()) {
        CDB_ATOM_BLACKBOX* blackbox = enclosing_blackbox(node);
        return blackbox ? blackbox->get_output_term_by_type(DB_OPORT_BOUNDARY_OUT, iterm->get_index()) : nullptr;
    }
    return nullptr;
}

// Walks towards the driver use this one: from a blackbox output down to the child's output port,
// or from an input port up to the enclosing blackbox's input.
CDB_ATOM_ITERM* cdb_hier_get_equivalent_iterm(const CDB_ATOM_OTERM* oterm) {
    const CDB_ATOM_NODE* node = oterm->get_my_node();
    if (CDB_ATOM_NETLIST* child = child_of_blackbox(node)) {
        CDB_ATOM_NODE* port = child->get_output_port(oterm->get_index());
        return port ? port->get_input_term_by_type(DB_PORT_BOUNDARY_IN, oterm->get_index()) : nullptr;
    }
    if (node->is_port_in()) {
        CDB_ATOM_BLACKBOX* blackbox = enclosing_blackbox(node);
        return blackbox ? blackbox->get_input_term_by_type(DB_PORT_BOUNDARY_IN, oterm->get_index()) : nullptr;
    }
    return nullptr;
}

CDB_ATOM_LOGICAL_PORT::CDB_ATOM_LOGICAL_PORT(const CDB_ATOM_ITERM* iterm)
    : atom_id(iterm->get_my_node()->get_id()), port(static_cast<uint32_t>(iterm->get_port_type())),
      literal(iterm->get_index()) {}

// Input and output port types are separate enumerations whose numbers may coincide, so the top bit
// keeps the two apart: output type 3 is stored as 0x80000003.
CDB_ATOM_LOGICAL_PORT::CDB_ATOM_LOGICAL_PORT(const CDB_ATOM_OTERM* oterm)
    : atom_id(oterm->get_my_node()->get_id()),
      port(static_cast<uint32_t>(oterm->get_port_type()) | CDB_LOGICAL_PORT_OUTPUT_BIT),
      literal(oterm->get_index()) {}
