/*
 * Looks up atoms by id across the current environment's netlist and the child netlists inside its
 * blackboxes. Both queries start from current_netlist(), which is null without an environment, and
 * then answer 0 or null.
 */
#include "db/db_cdb_atom.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "fitter/fitcc/fitter_fitcc_env.h"

#include <algorithm>

namespace {

CDB_ATOM_NETLIST* current_netlist() {
    const FITCC_ENV* env = FITCC_ENV::get_env();
    return env ? env->get_atom_netlist() : nullptr;
}

// Searches depth first and returns the first match: the netlist's own atoms come before those of
// its blackboxes, and a blackbox without a child netlist is skipped. The netlist itself must not
// be null.
CDB_ATOM_NODE* find_in_hierarchy(const CDB_ATOM_NETLIST* netlist, uint32_t atom_id) {
    if (CDB_ATOM_NODE* atom = netlist->get_atom_by_id(atom_id)) return atom;
    for (auto box = netlist->begin_blackboxes(); box != netlist->end_blackboxes(); ++box) {
        const CDB_ATOM_NETLIST* child = static_cast<const CDB_ATOM_BLACKBOX*>(*box)->get_child_netlist();
        if (CDB_ATOM_NODE* atom = child ? find_in_hierarchy(child, atom_id) : nullptr) return atom;
    }
    return nullptr;
}

}  // namespace

uint32_t FITCC_DESIGN::get_max_atom_id(bool) const {
    CDB_ATOM_NETLIST* netlist = current_netlist();
    uint32_t max_id = 0;
    if (netlist)
        for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY)) max_id = std::max(max_id, atom->get_id());
    return max_id;
}

CDB_ATOM_NODE* FITCC_DESIGN::get_cdb_atom_node(uint32_t atom_id) const {
    const CDB_ATOM_NETLIST* netlist = current_netlist();
    return netlist ? find_in_hierarchy(netlist, atom_id) : nullptr;
}
