/*
 * Turns an atom's place in the hierarchy into a chain of name objects, each found or made under
 * the one before. Both lookups walk the same path from hierarchy_of; one creates missing levels,
 * the other gives up. Null arguments give null.
 */
#include "db/db_cdb_atom_iname.h"

#include "db/db_cdb_atom.h"
#include "db/db_hdb_namespace.h"

#include <vector>

namespace {

// The names of the enclosing blackboxes from the top down, then the atom's own.
std::vector<const CDB_ATOM_NODE*> hierarchy_of(const CDB_ATOM_NODE* atom) {
    std::vector<const CDB_ATOM_NODE*> levels{atom};
    // Climbs to the netlist without a parent blackbox, whose own name is not a level. An atom c in
    // box b inside box a gives a, b, c; an atom outside any netlist gives only itself.
    for (const CDB_ATOM_NETLIST* netlist = atom->get_parent_netlist(); netlist && netlist->get_parent_blackbox();) {
        const CDB_ATOM_BLACKBOX* box = netlist->get_parent_blackbox();
        levels.insert(levels.begin(), box);
        netlist = box->get_parent_netlist();
    }
    return levels;
}

}  // namespace

HDB_INSTANCE_NAME* cdb_get_or_create_instance_name(HDB_NAMESPACE* ns, const CDB_ATOM_NODE* atom) {
    if (ns == nullptr || atom == nullptr) return nullptr;
    HDB_INSTANCE_NAME* name = nullptr;
    for (const CDB_ATOM_NODE* level : hierarchy_of(atom))
        name = ns->get_or_create_instance_name(name, level->get_instance_name());
    return name;
}

HDB_INSTANCE_NAME* cdb_get_or_create_instance_name(HDB_NAMESPACE* ns, const CDB_ATOM_OTERM* oterm) {
    return oterm ? cdb_get_or_create_instance_name(ns, oterm->get_my_node()) : nullptr;
}

HDB_INSTANCE_NAME* cdb_find_instance_name(const HDB_NAMESPACE* ns, const CDB_ATOM_NODE* atom) {
    if (ns == nullptr || atom == nullptr) return nullptr;
    HDB_INSTANCE_NAME* name = nullptr;
    for (const CDB_ATOM_NODE* level : hierarchy_of(atom)) {
        name = ns->find_instance_name(name, level->get_instance_name());
        // A null parent means the top level, so going on would search for the next name in the
        // wrong place.
        if (name == nullptr) return nullptr;
    }
    return name;
}

HDB_INSTANCE_NAME* cdb_find_instance_name(const HDB_NAMESPACE* ns, const CDB_ATOM_OTERM* oterm) {
    return oterm ? cdb_find_instance_name(ns, oterm->get_my_node()) : nullptr;
}
