/*
 * Changes connections, locations and parameters of atoms, and finds atoms and terminals by id.
 * Each edit reads the old state first, applies the change, and returns a closure that holds what
 * it read. The closures keep raw pointers and restore the state as it was captured, so they have
 * to run newest first, while the objects they name still exist. The lookups search a netlist and
 * then the netlists below its blackboxes.
 */
#include "fitter/vcm/fitter_vcm_edits.h"

#include "atm/atm_cga.h"

#include <vector>

namespace {

// Copies the raw fanout list into a vector, since the list itself changes as soon as a sink is
// connected elsewhere.
std::vector<CDB_ATOM_ITERM*> fanout_of(const CDB_ATOM_OTERM* oterm) {
    std::vector<CDB_ATOM_ITERM*> fanout;
    for (CDB_ATOM_ITERM* i = oterm->begin_raw_iterm_fanout(); i != oterm->end_raw_iterm_fanout();
         i = i->get_next_fanout(CDB_TRAVERSE_RAW)) {
        fanout.push_back(i);
    }
    return fanout;
}

CDB_ATOM_NETLIST* netlist_of(const CDB_ATOM_ITERM* iterm) { return iterm->get_my_node()->get_parent_netlist(); }

}  // namespace

VCM_JOURNAL::UNDO vcm_reconnect(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm) {
    CDB_ATOM_OTERM* previous = iterm->get_source(CDB_TRAVERSE_THIS_NETLIST);
    // Taken before the change, so the list still holds the iterm at its old place. With fanout a,
    // b, c and b moved away, a and c remain; reconnecting a, b, c in turn gives c a, then c a b,
    // then a b c. This relies on connect moving a sink that is already there to the end.
    std::vector<CDB_ATOM_ITERM*> previous_fanout = previous ? fanout_of(previous) : std::vector<CDB_ATOM_ITERM*>{};
    if (oterm) {
        netlist_of(iterm)->connect(iterm, oterm);
    } else {
        netlist_of(iterm)->disconnect(iterm);
    }
    return [iterm, previous, previous_fanout = std::move(previous_fanout)] {
        CDB_ATOM_NETLIST* netlist = netlist_of(iterm);
        // Without an earlier driver there is no order to rebuild, so detaching the iterm is
        // enough.
        if (!previous) {
            netlist->disconnect(iterm);
            return;
        }
        // Connecting appends, so connecting the old fanout in its order gives that order back.
        for (CDB_ATOM_ITERM* sink : previous_fanout) netlist->connect(sink, previous);
    };
}

VCM_JOURNAL::UNDO vcm_move(CDB_ATOM_NODE* atom, int32_t location_index, uint32_t element) {
    const int32_t previous_index = atom->get_location_index();
    const uint32_t previous_element = atom->get_location_element();
    atom->set_location_index(location_index);
    atom->set_location_element(element);
    // Index and element are restored together because the element kind describes the site at that
    // index.
    return [atom, previous_index, previous_element] {
        atom->set_location_index(previous_index);
        atom->set_location_element(previous_element);
    };
}

VCM_JOURNAL::UNDO vcm_set_parameter(CDB_ATOM_NODE* atom, int parameter, int64_t value) {
    CGA_INTERFACE* cga = cga_current_interface();
    int64_t previous = 0;
    // The flag keeps a stored 0 apart from no value at all: both leave previous at 0, but only the
    // first may be written back on undo.
    const bool had_value = cga->get_value(atom->get_id(), parameter, &previous);
    cga->set_value(atom->get_id(), parameter, value);
    return [atom, parameter, had_value, previous] {
        // The interface is looked up again when the undo runs, not captured with the old value.
        CGA_INTERFACE* cga = cga_current_interface();
        if (had_value) {
            cga->set_value(atom->get_id(), parameter, previous);
        } else {
            cga->remove_data(atom, parameter);
        }
    };
}

VCM_JOURNAL::UNDO vcm_adopt_atom(CDB_ATOM_NETLIST* netlist, CDB_ATOM_NODE* atom) {
    if (atom->get_parent_netlist() == nullptr) netlist->add_node(atom);
    // The netlist is asked for at undo time. Edits made to the atom after its adoption must be
    // undone before this, since their closures still point to it.
    return [atom] { atom->get_parent_netlist()->delete_node(atom); };
}

CDB_ATOM_NODE* vcm_find_atom(const CDB_ATOM_NETLIST* netlist, uint32_t atom_id) {
    if (netlist == nullptr) return nullptr;
    if (CDB_ATOM_NODE* atom = netlist->get_atom_by_id(atom_id)) return atom;
    // Depth first: each blackbox's child netlist is searched with all its own blackboxes before
    // the next one. A null child netlist ends that branch through the check at the top.
    for (auto box = netlist->begin_blackboxes(); box != netlist->end_blackboxes(); ++box) {
        const auto* blackbox = static_cast<const CDB_ATOM_BLACKBOX*>(*box);
        if (CDB_ATOM_NODE* atom = vcm_find_atom(blackbox->get_child_netlist(), atom_id)) return atom;
    }
    return nullptr;
}

CDB_ATOM_ITERM* vcm_find_iterm(const CDB_ATOM_NETLIST* netlist, const CDB_ATOM_LOGICAL_PORT& port) {
    if ((port.port & CDB_LOGICAL_PORT_OUTPUT_BIT) != 0) return nullptr;
    const CDB_ATOM_NODE* atom = vcm_find_atom(netlist, port.atom_id);
    return atom ? atom->get_input_term_by_type(static_cast<DB_INPUT_PORT_TYPE>(port.port), port.literal) : nullptr;
}

CDB_ATOM_OTERM* vcm_find_oterm(const CDB_ATOM_NETLIST* netlist, const CDB_ATOM_LOGICAL_PORT& port) {
    if ((port.port & CDB_LOGICAL_PORT_OUTPUT_BIT) == 0) return nullptr;
    const CDB_ATOM_NODE* atom = vcm_find_atom(netlist, port.atom_id);
    // The direction bit is not part of the port type, so it is cleared before the cast; input
    // ports carry no such bit and are cast as they are.
    const auto type = static_cast<DB_OUTPUT_PORT_TYPE>(port.port & ~CDB_LOGICAL_PORT_OUTPUT_BIT);
    return atom ? atom->get_output_term_by_type(type, port.literal) : nullptr;
}
