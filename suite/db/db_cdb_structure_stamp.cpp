/*
 * Walks the hierarchy from the top netlist down and records each link beside the atom change
 * count, so that two stamps compare without another look at the atoms. The count is the process's,
 * so a change in an unrelated netlist makes stamps differ too.
 */
#include "db/db_cdb_structure_stamp.h"

#include "db/db_cdb_atom.h"

namespace {

// The blackboxes below `netlist`, each with its link, depth first.
void add_links_below(const CDB_ATOM_NETLIST* netlist, std::vector<CDB_HIERARCHY_LINK>& links) {
    for (auto atom = netlist->begin_blackboxes(); atom != netlist->end_blackboxes(); ++atom) {
        const auto* box = static_cast<const CDB_ATOM_BLACKBOX*>(*atom);
        const CDB_ATOM_NETLIST* child = box->get_child_netlist();
        // A blackbox without a child is recorded as well, so linking a netlist below it later
        // shows.
        links.push_back({box, child, child ? child->get_parent_blackbox() : nullptr});
        if (child) add_links_below(child, links);
    }
}

}  // namespace

CDB_STRUCTURE_STAMP cdb_structure_stamp(const CDB_ATOM_NETLIST* top) {
    CDB_STRUCTURE_STAMP stamp{CDB_ATOM_NODE::structure_changes(), {}};
    if (top == nullptr) return stamp;
    stamp.links.push_back({nullptr, top, top->get_parent_blackbox()});
    add_links_below(top, stamp.links);
    return stamp;
}
