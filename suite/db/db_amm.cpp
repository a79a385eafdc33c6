/*
 * Edits atom netlists one operation at a time and reports the changes to registered callbacks. The
 * edits first check that the atoms lie in a modifiable netlist, then work through the netlist's
 * own calls and report through tell(), which also counts. Larger edits build on smaller ones:
 * connect() is a reconnect() on a looked-up terminal, and merge_registers() moves fanout and then
 * deletes. Only reconnect(), and connect() through it, crosses netlist borders, where
 * source_inside() makes the boundary ports; the two moves stay within one netlist. Removals made
 * elsewhere enter through notice_atom_removed() and, with recording off, wait for finish().
 */
#include "db/db_amm.h"

#include "db/db_cdb_atom_factory.h"

#include <algorithm>

AMM_ATOM_MOD_UTILITY::AMM_ATOM_MOD_UTILITY(CDB_ATOM_NETLIST* netlist, int algorithm) : m_netlist(netlist), m_algorithm(algorithm) {}

AMM_ATOM_MOD_UTILITY::~AMM_ATOM_MOD_UTILITY() = default;

void AMM_ATOM_MOD_UTILITY::register_callback(AMM_UTILITY_CALLBACK* callback) {
    // The pointer goes into a unique_ptr, so it must come from new and be registered once only;
    // null is ignored.
    if (callback) m_callbacks.emplace_back(callback);
}

void AMM_ATOM_MOD_UTILITY::configure(int setting, int value) {
    // Overwriting a known setting keeps one entry per number, which lets get_configuration() stop
    // at its first match.
    for (auto& [known, known_value] : m_configuration)
        if (known == setting) return void(known_value = value);
    m_configuration.emplace_back(setting, value);
}

int AMM_ATOM_MOD_UTILITY::get_configuration(int setting) const {
    for (const auto& [known, value] : m_configuration)
        if (known == setting) return value;
    return 0;
}

void AMM_ATOM_MOD_UTILITY::tell(CDB_ATOM_NODE* atom, AMM_MODIFICATION_KIND kind) {
    // Counts notifications, not calls of the utility: moving an output with three sinks adds 3.
    // The count rises even when no callback is registered.
    ++m_num_modifications;
    for (const std::unique_ptr<AMM_UTILITY_CALLBACK>& callback : m_callbacks) callback->on_atom_modified(atom, kind);
}

namespace {

// The box's first input terminal, in slot order, that the source drives; null when none. The
// source's fanout is walked instead of the box's terminals when it is the shorter list, so a box
// with many boundary ports costs nothing to a fresh duplicate of small fanout; when the source
// drives several of the box's inputs, the slot order decides.
const CDB_ATOM_ITERM* box_input_driven_by(const CDB_ATOM_BLACKBOX* box, const CDB_ATOM_OTERM* source) {
    if (source->get_raw_fanout_count() < box->iterm_slots().size()) {
        const CDB_ATOM_ITERM* found = nullptr;
        int matches = 0;
        for (const CDB_ATOM_ITERM* sink = source->begin_raw_iterm_fanout(); sink; sink = sink->get_next_fanout(CDB_TRAVERSE_RAW))
            if (sink->get_my_node() == box && ++matches == 1) found = sink;
        // One match is the answer whatever its slot, and none means null. With two or more, fanout
        // order may differ from slot order, so the slot scan below decides. For example, a source
        // with 2 sinks and a box with 40 slots costs two steps, unless both sinks are on the box.
        if (matches <= 1) return found;
    }
    for (const CDB_ATOM_ITERM* boundary : box->iterm_slots())
        if (boundary && boundary->get_source(CDB_TRAVERSE_THIS_NETLIST) == source) return boundary;
    return nullptr;
}

}  // namespace

bool AMM_ATOM_MOD_UTILITY::editable(const CDB_ATOM_NODE* atom) const {
    // An atom that has not been added to a netlist counts as not editable.
    return atom && atom->get_parent_netlist() && atom->get_parent_netlist()->is_modifiable();
}

CDB_ATOM_ITERM* AMM_ATOM_MOD_UTILITY::target_iterm(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port_type, uint16_t bit) const {
    if (!atom) return nullptr;
    CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(port_type, bit);
    // An existing terminal is returned even if the atom cannot be edited, so callers still make
    // their own check. Only a missing one on an editable MAC is made; otherwise the result is
    // null.
    return iterm || !atom->is_mac() || !editable(atom) ? iterm : atom->add_iterm(port_type, bit);
}

CDB_ATOM_OTERM* AMM_ATOM_MOD_UTILITY::target_oterm(CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port_type, uint16_t bit) const {
    if (!atom) return nullptr;
    CDB_ATOM_OTERM* oterm = atom->get_output_term_by_type(port_type, bit);
    return oterm || !atom->is_mac() || !editable(atom) ? oterm : atom->add_oterm(port_type, bit);
}

bool AMM_ATOM_MOD_UTILITY::duplicate_atom(CDB_ATOM_NODE* atom, CDB_ATOM_NODE** duplicate, bool keep_location) {
    if (!editable(atom) || atom->is_blackbox() || atom->is_port() || !duplicate) return false;
    CDB_ATOM_NODE* copy = CDB_ATOM_FACTORY::create_node(atom->get_atom_type(), false);
    // The counter belongs to the utility, not to the atom: duplicating a and then b gives "a~DUP1"
    // and "b~DUP2".
    copy->set_instance_name(atom->get_instance_name() + "~DUP" + std::to_string(++m_duplicates));
    for (uint32_t setting : atom->get_settings()) copy->add_setting(CDB_ATOM_SETTING(setting));
    copy->copy_parameters_from(*atom);
    copy->set_default_dev_element(atom->get_default_dev_element());
    if (keep_location) {
        copy->set_location_index(atom->get_location_index());
        copy->set_location_element(atom->get_location_element());
    }
    // Empty slots are skipped, so the copy has the same port types and indexes as the original.
    // Inversion is set here because the wiring step below handles sources only.
    for (const CDB_ATOM_ITERM* iterm : atom->iterm_slots())
        if (iterm) copy->add_iterm(iterm->get_port_type(), iterm->get_index())->set_inverted(iterm->is_inverted());
    for (const CDB_ATOM_OTERM* oterm : atom->oterm_slots())
        if (oterm) copy->add_oterm(oterm->get_port_type(), oterm->get_index());
    CDB_ATOM_NETLIST* netlist = atom->get_parent_netlist();
    netlist->add_node(copy);
    for (const CDB_ATOM_ITERM* iterm : atom->iterm_slots())
        if (CDB_ATOM_OTERM* source = iterm ? iterm->get_source(CDB_TRAVERSE_THIS_NETLIST) : nullptr)
            netlist->connect(copy->get_input_term_by_type(iterm->get_port_type(), iterm->get_index()), source);
    *duplicate = copy;
    // Told once, after the inputs are wired, so callbacks see the finished copy and get no
    // separate reconnect notices for it.
    tell(copy, AMM_ATOM_CREATED);
    return true;
}

CDB_ATOM_NODE* AMM_ATOM_MOD_UTILITY::create_combinational_cell(CDB_ATOM_TYPE type, const CDB_ATOM_NODE* naming_base,
                                                               const std::string& suffix) {
    // The netlist given to the constructor serves only when there is no naming base; the cell's
    // name is then just the suffix.
    CDB_ATOM_NETLIST* netlist = naming_base ? naming_base->get_parent_netlist() : m_netlist;
    if (!netlist || !netlist->is_modifiable()) return nullptr;
    CDB_ATOM_NODE* cell = CDB_ATOM_FACTORY::create_node(type, true);
    cell->set_instance_name((naming_base ? naming_base->get_instance_name() : std::string()) + suffix);
    netlist->add_node(cell);
    tell(cell, AMM_ATOM_CREATED);
    return cell;
}

bool AMM_ATOM_MOD_UTILITY::delete_atom(CDB_ATOM_NODE* atom) {
    if (!editable(atom)) return false;
    tell(atom, AMM_ATOM_DELETED);
    atom->get_parent_netlist()->delete_node(atom);
    return true;
}

CDB_ATOM_OTERM* AMM_ATOM_MOD_UTILITY::source_inside(CDB_ATOM_OTERM* source, CDB_ATOM_NETLIST* netlist) {
    if (netlist == source->get_my_node()->get_parent_netlist()) return source;
    CDB_ATOM_BLACKBOX* box = netlist->get_parent_blackbox();
    // These checks run on the way outward, before any port is made. For a source in the top
    // netlist and an input two boxes down, both levels are checked first and the ports are then
    // made from the outer box inward, so a refusal at either level leaves no half-built path.
    if (!box || !netlist->is_modifiable() || !editable(box)) return nullptr;
    CDB_ATOM_OTERM* outside = source_inside(source, box->get_parent_netlist());
    if (!outside) return nullptr;
    if (const CDB_ATOM_ITERM* boundary = box_input_driven_by(box, outside)) return cdb_hier_get_equivalent_oterm(boundary);
    // Read before the port is created, and used for both the inner port and the box's outer
    // terminal so that the two correspond: with 3 input ports present, the new one is number 3.
    const uint32_t number = netlist->num_input_ports();
    CDB_ATOM_NODE* port = cdb_create_port(netlist, CDB_ATOM_TYPE_PORT_IN, number, source->get_my_node()->get_instance_name());
    box->get_parent_netlist()->connect(box->add_iterm(DB_PORT_BOUNDARY_IN, static_cast<uint16_t>(number)), outside);
    tell(box, AMM_ATOM_RECONNECTED);
    return port->get_single_oterm();
}

bool AMM_ATOM_MOD_UTILITY::reconnect(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* new_source, bool keep_inversion) {
    if (!iterm || !new_source || !editable(iterm->get_my_node())) return false;
    // Resolved before the input is touched, so a failure keeps the old connection. Boxes that gain
    // a port are therefore told before the atom itself.
    CDB_ATOM_OTERM* source = source_inside(new_source, iterm->get_my_node()->get_parent_netlist());
    if (!source) return false;
    iterm->get_my_node()->get_parent_netlist()->connect(iterm, source);
    if (!keep_inversion) iterm->set_inverted(false);
    tell(iterm->get_my_node(), AMM_ATOM_RECONNECTED);
    return true;
}

bool AMM_ATOM_MOD_UTILITY::connect(CDB_ATOM_OTERM* source, CDB_ATOM_NODE* sink, DB_INPUT_PORT_TYPE port_type, uint16_t bit) {
    // A terminal that cannot be found or made arrives as null, which reconnect() refuses. The
    // sink's inversion is kept.
    return reconnect(target_iterm(sink, port_type, bit), source, true);
}

bool AMM_ATOM_MOD_UTILITY::disconnect(CDB_ATOM_ITERM* iterm) {
    if (!iterm || !editable(iterm->get_my_node())) return false;
    iterm->get_my_node()->get_parent_netlist()->disconnect(iterm);
    tell(iterm->get_my_node(), AMM_ATOM_RECONNECTED);
    return true;
}

bool AMM_ATOM_MOD_UTILITY::move_input_connection(CDB_ATOM_NODE* from, DB_INPUT_PORT_TYPE from_port, uint16_t from_bit,
                                                 CDB_ATOM_NODE* to, DB_INPUT_PORT_TYPE to_port, uint16_t to_bit) {
    CDB_ATOM_ITERM* source_side = from ? from->get_input_term_by_type(from_port, from_bit) : nullptr;
    CDB_ATOM_OTERM* source = source_side ? source_side->get_source(CDB_TRAVERSE_THIS_NETLIST) : nullptr;
    // Looked up only once a source is known, so moving an unconnected input does not make a
    // terminal on a MAC.
    CDB_ATOM_ITERM* target = source ? target_iterm(to, to_port, to_bit) : nullptr;
    if (!target || !editable(from) || !editable(to) || from->get_parent_netlist() != to->get_parent_netlist()) return false;
    CDB_ATOM_NETLIST* netlist = from->get_parent_netlist();
    // The source was saved above because this call removes it from the terminal. The inversion is
    // read from the old terminal afterwards, so it relies on disconnect leaving that flag alone.
    netlist->disconnect(source_side);
    netlist->connect(target, source);
    target->set_inverted(source_side->is_inverted());
    tell(from, AMM_INPUTS_MOVED_AWAY);
    tell(to, AMM_ATOM_RECONNECTED);
    return true;
}

bool AMM_ATOM_MOD_UTILITY::move_output_fanout(CDB_ATOM_OTERM* from, CDB_ATOM_NODE* to, DB_OUTPUT_PORT_TYPE to_port, uint16_t to_bit,
                                              bool keep_inversion) {
    CDB_ATOM_OTERM* target = from ? target_oterm(to, to_port, to_bit) : nullptr;
    if (!target || from == target || !editable(from->get_my_node()) || !editable(to) ||
        from->get_my_node()->get_parent_netlist() != to->get_parent_netlist())
        return false;
    // The sinks are collected first because connecting one to the target takes it out of the
    // fanout list being walked.
    std::vector<CDB_ATOM_ITERM*> sinks;
    for (CDB_ATOM_ITERM* sink = from->begin_raw_iterm_fanout(); sink != from->end_raw_iterm_fanout(); sink = sink->get_next_fanout(CDB_TRAVERSE_RAW))
        sinks.push_back(sink);
    for (CDB_ATOM_ITERM* sink : sinks) {
        to->get_parent_netlist()->connect(sink, target);
        if (!keep_inversion) sink->set_inverted(false);
        // Told once per moved connection, so an atom with two inputs on this output is told twice.
        // An output without sinks succeeds and tells nothing.
        tell(sink->get_my_node(), AMM_ATOM_RECONNECTED);
    }
    return true;
}

bool AMM_ATOM_MOD_UTILITY::merge_registers(CDB_ATOM_NODE* kept, CDB_ATOM_NODE* merged) {
    if (!kept || !merged || kept == merged || !kept->is_ff() || !merged->is_ff() || !editable(kept) || !editable(merged) ||
        kept->get_parent_netlist() != merged->get_parent_netlist())
        return false;
    for (const CDB_ATOM_ITERM* iterm : merged->iterm_slots()) {
        if (!iterm) continue;
        const CDB_ATOM_ITERM* twin = kept->get_input_term_by_type(iterm->get_port_type(), iterm->get_index());
        const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_THIS_NETLIST);
        // Sources must be the same output terminal with the same inversion, so two registers each
        // fed by their own output do not match. An input that kept lacks is accepted only if it is
        // unconnected on merged. The whole comparison ends before any fanout moves.
        if (twin ? twin->get_source(CDB_TRAVERSE_THIS_NETLIST) != source || twin->is_inverted() != iterm->is_inverted() : source != nullptr)
            return false;
    }
    for (CDB_ATOM_OTERM* oterm : merged->oterm_slots())
        if (oterm && !move_output_fanout(oterm, kept, oterm->get_port_type(), oterm->get_index(), true)) return false;
    // Deleted last, when its sinks already have kept as their driver.
    return delete_atom(merged);
}

void AMM_ATOM_MOD_UTILITY::notice_atom_removed(CDB_ATOM_NODE* atom, bool deleted, bool moved) {
    // Deleted takes precedence over moved; with neither flag set, the atom is reported as
    // reconnected.
    const AMM_MODIFICATION_KIND kind = deleted ? AMM_ATOM_DELETED : moved ? AMM_INPUTS_MOVED_AWAY : AMM_ATOM_RECONNECTED;
    if (m_recording) tell(atom, kind);
    else m_noticed.emplace_back(atom, kind);
}

void AMM_ATOM_MOD_UTILITY::finish() {
    // Noted changes enter the modification count only here, and clearing the list afterwards makes
    // a second finish() tell nothing.
    for (const auto& [atom, kind] : m_noticed) tell(atom, kind);
    m_noticed.clear();
}
