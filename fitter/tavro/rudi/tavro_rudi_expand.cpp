// The expansion of one keep set, and the two rules of the expansion passes that the keep-set
// computation uses itself.
#include "rudi/tavro_rudi_expansion.h"
#include "rudi/tavro_rudi_texts.h"

#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "frame/tavro_placeholder.h"

void expand_nodes_to_keep(KHD_PARTITION*, CDB_ATOM_NETLIST*, RUDI_NODE_SET&, const RUDI_ALM_LOCATION&) {
    tavro_not_built_yet("expand_nodes_to_keep");
}

bool keep_one_fanout(CDB_ATOM_OTERM* oterm, RUDI_NODE_SET& keep_set) {
    CDB_ATOM_NODE* highest = nullptr;
    for (CDB_ATOM_ITERM* load : oterm->fanout(CDB_TRAVERSE_THIS_NETLIST)) {
        CDB_ATOM_NODE* atom = load->get_my_node();
        if (atom->is_port() || atom->is_blackbox()) continue;
        if (keep_set.contains(atom)) return false;
        if (highest == nullptr || atom->get_id() > highest->get_id()) highest = atom;
    }
    return highest != nullptr && keep_set.insert(highest);
}

bool rudi_excludes_globals(const KHD_PARTITION* partition) {
    static const bool keep_registers = cfg_is_on(RUDI_TEXT::KEEP_REG_INI);
    if (keep_registers) return false;
    if (partition->is_top()) return true;
    for (const KHD_PARTITION* level = partition; level != nullptr; level = level->get_parent())
        if (level->is_pr_partition()) return true;
    return false;
}
