/*
 * Takes back a run of register moves on one netlist. The constructor notes the atoms' ids in order
 * and copies the routing; save() then has to be called before each move, and keeps the first state
 * it sees of the atoms and fanouts involved. Restoring goes from atoms to connections to routing,
 * because each stage looks up what the one before put back. State is kept by id and not by
 * pointer, as an atom that comes back is a different object.
 */
#include "rtm_run_takeback.h"

#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_kdb_model.h"
#include "rtm_register_moves.h"

#include <algorithm>

RTM_RUN_TAKEBACK::RTM_RUN_TAKEBACK(CDB_ATOM_NETLIST& netlist, CDB_RE_ROUTING& routing)
    : m_netlist(netlist), m_routing(routing), m_saved_routing(routing) {
    for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_THIS_NETLIST)) {
        // The size before the push is the atom's index, so m_order[m_position.at(id)] is id.
        m_position.emplace(atom->get_id(), m_order.size());
        m_order.push_back(atom->get_id());
    }
}

RTM_RUN_TAKEBACK::~RTM_RUN_TAKEBACK() = default;

// The delete needs the complete type, which this file includes; with a mere forward declaration
// the destructor might not run.
void RTM_RUN_TAKEBACK::ATOM_DELETER::operator()(CDB_ATOM_NODE* atom) const { delete atom; }

bool RTM_RUN_TAKEBACK::existed(const CDB_ATOM_NODE* atom) const { return atom && m_position.count(atom->get_id()); }

void RTM_RUN_TAKEBACK::save(const RTM_MOVE& move) {
    save_atom(move.lut);
    for (const CDB_ATOM_NODE* reg : move.registers) save_atom(reg);
}

void RTM_RUN_TAKEBACK::save_atom(const CDB_ATOM_NODE* atom) {
    // The whole fanout of each source is kept, not just this input, because restoring a net
    // disconnects all its sinks first.
    for (const CDB_ATOM_ITERM* input : atom->iterms())
        if (const CDB_ATOM_OTERM* source = input->get_source(CDB_TRAVERSE_THIS_NETLIST)) save_fanout(source);
    for (const CDB_ATOM_OTERM* output : atom->oterms()) save_fanout(output);
    // A later move may meet an atom already changed, so the first copy stands. Atoms made during
    // the run get none, since restoring deletes them.
    if (existed(atom) && !m_atoms.count(atom->get_id())) m_atoms[atom->get_id()].reset(cdb_copy_atom_keeping_id(*atom));
}

void RTM_RUN_TAKEBACK::save_fanout(const CDB_ATOM_OTERM* output) {
    if (!existed(output->get_my_node())) return;
    const TERM key{output->get_my_node()->get_id(), output->get_port_type(), output->get_index()};
    if (m_fanouts.count(key)) return;
    // This makes an entry even for an output without sinks, so that restoring also removes sinks
    // it has gained since.
    std::vector<SINK>& sinks = m_fanouts[key];
    for (const CDB_ATOM_ITERM* sink = output->begin_raw_iterm_fanout(); sink; sink = sink->get_next_fanout(CDB_TRAVERSE_RAW))
        sinks.push_back({{sink->get_my_node()->get_id(), sink->get_port_type(), sink->get_index()}, sink->is_inverted()});
}

void RTM_RUN_TAKEBACK::restore() {
    restore_atoms();
    restore_fanouts();
    m_routing = m_saved_routing;
    // The routing finds the terminals of the atoms made again by their ids.
    if (m_routing.m_atom_netlist) m_routing.attach_atom_netlist(m_routing.m_atom_netlist);
}

void RTM_RUN_TAKEBACK::restore_atoms() {
    std::vector<CDB_ATOM_NODE*> made;
    // Collected before deleting, so that the node list does not change while it is walked.
    for (CDB_ATOM_NODE* atom : m_netlist.nodes(CDB_TRAVERSE_THIS_NETLIST))
        if (!existed(atom)) made.push_back(atom);
    for (CDB_ATOM_NODE* atom : made) m_netlist.delete_node(atom);
    std::vector<uint32_t> deleted;
    for (const auto& [id, copy] : m_atoms) {
        CDB_ATOM_NODE* atom = m_netlist.get_atom_by_id(id);
        if (!atom) {
            deleted.push_back(id);
            continue;
        }
        // Its inputs are connected again with the fanouts of their sources.
        for (CDB_ATOM_ITERM* input : atom->iterm_slots())
            if (input) m_netlist.disconnect(input);
        // Taken as a copy, because the next loop removes settings from the very list this would
        // otherwise read.
        const std::vector<uint32_t> settings(atom->get_settings().begin(), atom->get_settings().end());
        for (uint32_t setting : settings) atom->remove_setting(CDB_ATOM_SETTING(setting));
        for (uint32_t setting : copy->get_settings()) atom->add_setting(CDB_ATOM_SETTING(setting));
        atom->copy_parameters_from(*copy);
        atom->set_location_index(copy->get_location_index());
        atom->set_location_element(copy->get_location_element());
    }
    // The latest in the list first, so that each comes back before the atom that followed it.
    std::sort(deleted.begin(), deleted.end(), [&](uint32_t a, uint32_t b) { return m_position.at(a) > m_position.at(b); });
    for (uint32_t id : deleted) {
        const size_t next = m_position.at(id) + 1;
        // The follower was either never deleted or is already back. With the order 10, 11, 12 and
        // both 11 and 12 deleted, 12 is added first with no follower, then 11 before 12. The
        // release passes the copy to the netlist and leaves null in m_atoms.
        m_netlist.add_node(m_atoms.at(id).release(), next < m_order.size() ? m_netlist.get_atom_by_id(m_order[next]) : nullptr);
    }
}

void RTM_RUN_TAKEBACK::restore_fanouts() {
    for (const auto& [key, sinks] : m_fanouts) {
        // Only outputs of atoms from before the run were saved, so the lookup relies on
        // restore_atoms() having brought back the deleted ones.
        CDB_ATOM_OTERM* output =
            m_netlist.get_atom_by_id(key.atom)->get_output_term_by_type(DB_OUTPUT_PORT_TYPE(key.port), key.index);
        m_netlist.disconnect_fanout(output);
        for (const SINK& sink : sinks) {
            CDB_ATOM_ITERM* input = m_netlist.get_atom_by_id(sink.iterm.atom)
                                        ->get_input_term_by_type(DB_INPUT_PORT_TYPE(sink.iterm.port), sink.iterm.index);
            m_netlist.connect(input, output);
            input->set_inverted(sink.inverted);
        }
    }
}
