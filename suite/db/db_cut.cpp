/*
 * Answers questions about single atoms and their terminals, such as whether a register is marked,
 * a cell is a plain wire or a cell sits on a carry chain, and makes a few edits. The predicates
 * read the netlist afresh on each call and keep no results. Wire cells are recognized and created
 * with the same mask, so the two sides must stay in step. Chains are not stored: they are found by
 * following carry connections from cell to cell.
 */
#include "db/db_cut.h"
#include "db/db_cut_clkbuf.h"
#include "db/db_cut_register_kind.h"

#include "db/db_cdb_atom_dynamic.h"
#include "db/db_cdb_atom_factory.h"
#include "ddb/ddb_dev_element.h"
#include "stand_in/stand_in_journal.h"

#include <algorithm>

namespace {

bool has_setting(const CDB_ATOM_NODE* atom, CDB_ATOM_SETTING setting) {
    return atom && atom->has_setting(setting);
}

// Leaves out empty slots as well as unconnected terminals, and keeps slot order.
std::vector<CDB_ATOM_ITERM*> connected_iterms(const CDB_ATOM_NODE& atom) {
    std::vector<CDB_ATOM_ITERM*> connected;
    for (CDB_ATOM_ITERM* iterm : atom.iterm_slots())
        if (iterm && iterm->is_connected()) connected.push_back(iterm);
    return connected;
}

// The mask of a one-input LUT that passes its input through.
const CDB_LUTMASK& wire_mask() {
    // Bit n of the mask is the output for input value n, so 0b10 gives 0 for 0 and 1 for 1. It is
    // built once, on first use.
    static const CDB_LUTMASK mask = [] {
        CDB_LUTMASK m;
        m.set_value(1, 0b10);
        return m;
    }();
    return mask;
}

}  // namespace

bool CUT_ATOM_UTIL::is_zipi_marked_reg(const CDB_ATOM_NODE* atom) {
    return atom && atom->is_ff() && has_setting(atom, CDB_SETTING_REGISTER_ZIPI);
}

// Location index -1 fails both checks. An index of 5 passes only with on_routing off, while -2
// passes either way, since the check without routing asks only for something other than -1.
bool CUT_ATOM_UTIL::is_zipi_marked_reg_with_place_check(const CDB_ATOM_NODE* atom, bool on_routing) {
    if (!is_zipi_marked_reg(atom)) return false;
    return on_routing ? atom->get_location_index() < -1 : atom->get_location_index() != -1;
}

bool CUT_ATOM_UTIL::is_lab_marked_reg(const CDB_ATOM_NODE* atom) {
    return CUT_REGISTER_UTIL::get_register_kind(atom) == CUT_REGISTER_KIND_CORE;
}

bool CUT_ATOM_UTIL::is_iterm_clock(const CDB_ATOM_ITERM* iterm) { return iterm && iterm->get_port_type() == DB_PORT_CLK; }

// The port type stays that of the asynchronous clear even when the terminal serves as a
// synchronous one; the terminal's use tells the two apart.
bool CUT_ATOM_UTIL::is_clear_iterm_sclear(const CDB_ATOM_ITERM* iterm) {
    return iterm && iterm->get_port_type() == DB_PORT_ACLR && iterm->is_used_as(DB_PORT_SCLR);
}

bool CUT_ATOM_UTIL::is_periphery_ff(const CDB_ATOM_NODE* atom) {
    if (!atom || !atom->is_ff()) return false;
    const uint32_t element = atom->get_default_dev_element();
    return element == DEV_ELEMENT_IO_IREG || element == DEV_ELEMENT_IO_OREG;
}

bool CUT_ATOM_UTIL::must_be_in_periphery(const CDB_ATOM_NODE* atom) {
    return atom && (atom->get_basic_type() == CDB_BASIC_IO || atom->is_pll() || atom->is_clkbuf() || atom->is_periphery_block());
}

bool CUT_ATOM_UTIL::is_hierarchical(const CDB_ATOM_NODE* atom) { return atom && (atom->is_port() || atom->is_blackbox()); }

// Counts the flip-flops of the whole hierarchy, none for a null netlist, and records the label and
// the count as one string, such as "label 12". The result is the journal's answer, not a judgement
// of the count made here.
bool CUT_ATOM_UTIL::check_preserved_ffs_from_rtl(CDB_ATOM_NETLIST* netlist, const std::string& label) {
    size_t registers = 0;
    if (netlist)
        for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY))
            if (atom->is_ff()) ++registers;
    return journal_record("CUT_ATOM_UTIL::check_preserved_ffs_from_rtl", label + " " + std::to_string(registers)).as_bool();
}

// Looks at connected inputs only: any besides data and a non-inverted clock, an enable or a clear
// for instance, rules the register out. A flip-flop with nothing connected counts as simple.
bool CUT_ZIPI_UTIL::is_ff_atom_a_simple_ff(const CDB_ATOM_NODE* atom) {
    if (!atom || !atom->is_ff()) return false;
    for (const CDB_ATOM_ITERM* iterm : connected_iterms(*atom)) {
        if (iterm->get_port_type() == DB_PORT_D) continue;
        if (iterm->get_port_type() == DB_PORT_CLK && !iterm->is_inverted()) continue;
        return false;
    }
    return true;
}

// The mark is tested first, which also keeps a null atom from being dereferenced; the bypass
// setting on an unmarked register does not count.
bool CUT_ZIPI_UTIL::is_ff_bypassed(const CDB_ATOM_NODE* atom) {
    return CUT_ATOM_UTIL::is_zipi_marked_reg(atom) && atom->has_setting(CUT_SETTING_REGISTER_BYPASS);
}

bool CUT_LCELL_UTIL::atom_is_wire_lut(const CDB_ATOM_NODE* atom) { return get_wire_lut_iterm(atom) != nullptr; }

bool CUT_LCELL_UTIL::atom_is_wire_lut_used_for_routing(const CDB_ATOM_NODE* atom) {
    return atom && atom->has_setting(CUT_SETTING_WIRE_LUT_FOR_ROUTING) && atom_is_wire_lut(atom);
}

// The mask alone is not enough: exactly one input must be connected, and that one is returned. A
// cell with the wire mask but no connected input therefore gives null, and atom_is_wire_lut denies
// it.
CDB_ATOM_ITERM* CUT_LCELL_UTIL::get_wire_lut_iterm(const CDB_ATOM_NODE* atom) {
    if (!atom || !atom->is_lcell() || !(CDB_ATOM_DYNAMIC::get_lutmask(atom) == wire_mask())) return nullptr;
    const std::vector<CDB_ATOM_ITERM*> connected = connected_iterms(*atom);
    return connected.size() == 1 ? connected.front() : nullptr;
}

// Either end may be null and is then left for the caller to connect. The routing setting is not
// set here, although atom_is_wire_lut_used_for_routing asks for it.
CDB_ATOM_NODE* CUT_LCELL_UTIL::create_wire_lcell_atom(const std::string& name, CDB_ATOM_OTERM* source, CDB_ATOM_ITERM* sink,
                                                      CDB_ATOM_NETLIST* netlist) {
    // Tested before the cell is created, so a refusal leaves nothing behind to add or delete.
    if (!netlist || !netlist->is_modifiable()) return nullptr;
    CDB_ATOM_NODE* lut = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, true);
    lut->set_instance_name(name);
    CDB_ATOM_DYNAMIC::set_lutmask(lut, wire_mask());
    netlist->add_node(lut);
    if (source) netlist->connect(lut->get_input_term_by_type(DB_PORT_DATAA), source);
    if (sink) netlist->connect(sink, lut->get_output_term_by_type(DB_OPORT_COMBOUT));
    return lut;
}

namespace {

// The logic cell whose carry output feeds the cell's carry input; null when none.
CDB_ATOM_NODE* chain_previous(const CDB_ATOM_NODE* cell) {
    // The source must be a carry output of a logic cell; a carry input fed by anything else starts
    // a chain.
    const CDB_ATOM_ITERM* carry_in = cell->get_input_term_by_type(DB_PORT_CARRY_IN);
    const CDB_ATOM_OTERM* source = carry_in ? carry_in->get_source(CDB_TRAVERSE_THIS_NETLIST) : nullptr;
    if (!source || source->get_port_type() != DB_OPORT_CARRY_OUT || !source->get_my_node()->is_lcell()) return nullptr;
    return source->get_my_node();
}

// The first logic cell whose carry input the cell's carry output feeds; null when none.
CDB_ATOM_NODE* chain_next(const CDB_ATOM_NODE* cell) {
    const CDB_ATOM_OTERM* carry_out = cell->get_output_term_by_type(DB_OPORT_CARRY_OUT);
    if (!carry_out) return nullptr;
    // With several matching loads, the order of the fanout list decides which one is followed.
    for (CDB_ATOM_ITERM* load = carry_out->begin_raw_iterm_fanout(); load; load = load->get_next_fanout(CDB_TRAVERSE_RAW))
        if (load->get_port_type() == DB_PORT_CARRY_IN && load->get_my_node()->is_lcell()) return load->get_my_node();
    return nullptr;
}

}  // namespace

bool CUT_LCELL_UTIL::is_atom_part_of_chain(const CDB_ATOM_NODE* atom) {
    return atom && atom->is_lcell() && (chain_previous(atom) || chain_next(atom));
}

// Walks back to the head, then forward from it, so the result runs in carry order whichever cell
// was asked about: for a chain A, B, C, D, asking about C goes back to A and lists all four. A
// cell without a carry neighbour gives an empty list, and one without a parent netlist gives just
// itself, since the limit is then 0.
std::vector<CDB_ATOM_NODE*> CUT_LCELL_UTIL::get_atoms_in_chain(const CDB_ATOM_NODE* atom) {
    if (!is_atom_part_of_chain(atom)) return {};
    // A malformed chain (a carry output feeding several cells) can lead into a ring that does not
    // hold the atom: both walks stop after as many steps as the netlist has atoms.
    const size_t limit = atom->get_parent_netlist() ? atom->get_parent_netlist()->size() : 0;
    const CDB_ATOM_NODE* head = atom;
    size_t steps = 0;
    // In a closed ring A, B, C asked about A, this stops on meeting A again with B as the head,
    // and the forward walk then lists B, C, A.
    for (CDB_ATOM_NODE* previous = chain_previous(head); previous && previous != atom && steps < limit;
         previous = chain_previous(previous), ++steps)
        head = previous;
    std::vector<CDB_ATOM_NODE*> chain{const_cast<CDB_ATOM_NODE*>(head)};
    for (CDB_ATOM_NODE* next = chain_next(head); next && next != head && chain.size() < limit; next = chain_next(next))
        chain.push_back(next);
    return chain;
}

// A null buffer counts as GCLK, which is also the value set before the parameter is looked up.
CDB_CLKBUF_CLOCK_TYPE_ENUM CUT_CLKBUF_UTIL::get_clock_type(const CDB_ATOM_NODE* clkbuf) {
    uint64_t type = CDB_CLKBUF_CLOCK_TYPE_GCLK;
    if (clkbuf) clkbuf->get_parameter(CDB_CLKBUF_CLOCK_TYPE_PARAMETER, &type);
    return static_cast<CDB_CLKBUF_CLOCK_TYPE_ENUM>(type);
}

// Unlike get_clock_type, this needs a non-null buffer. Both must use the same parameter and 64-bit
// form.
void CUT_CLKBUF_UTIL::set_clock_type(CDB_ATOM_NODE* clkbuf, CDB_CLKBUF_CLOCK_TYPE_ENUM type) {
    clkbuf->set_parameter(CDB_CLKBUF_CLOCK_TYPE_PARAMETER, static_cast<uint64_t>(type));
}

// Any value other than RCLK and PCLK gets the GCLK number, which matters because get_clock_type
// casts the stored parameter without checking its range.
int cut_clkbuf_global_type(CDB_CLKBUF_CLOCK_TYPE_ENUM type) {
    constexpr int GCLK = 5;
    constexpr int RCLK = 6;
    constexpr int PCLK = 11;
    if (type == CDB_CLKBUF_CLOCK_TYPE_RCLK) return RCLK;
    return type == CDB_CLKBUF_CLOCK_TYPE_PCLK ? PCLK : GCLK;
}

// The last argument has no effect: the mask is written the same way for either value.
void CUT_LCELL_UTIL::set_sum_lutmask(CDB_ATOM_NODE* cell, const CDB_LUTMASK& mask, bool) {
    CDB_ATOM_DYNAMIC::set_lutmask(cell, mask);
}
