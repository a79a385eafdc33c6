#include "rudi/tavro_rudi_filter.h"

#include "rudi/tavro_rudi_state_texts.h"

#include "db/db_cdb_atom.h"
#include "frame/tavro_placeholder.h"

void copy_keep_set_by_id(RUDI_NODE_SET& target, const RUDI_NODE_SET& source, CDB_ATOM_NETLIST* netlist) {
    if (netlist == nullptr) tavro_internal_error(RUDI_STATE_TEXT::NO_NETLIST, RUDI_STATE_TEXT::LIFECYCLE_SOURCE, __LINE__);
    KTL_HASH_SET_LITE<uint32_t> ids;
    for (const CDB_ATOM_NODE* atom : source.m_nodes) ids.insert(atom->get_id());
    target.clear();
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST))
        if (ids.contains(atom->get_id())) target.insert(atom);
}

void determine_routing_to_keep(const RUDI_PARTITION_SET&, const RUDI_KEEP_SETS&, RUDI_ROUTING_TO_KEEP&) {
    tavro_not_built_yet("determine_routing_to_keep");
}

void filter_state(KHD_PARTITION*, KDB_STATE&, RUDI_NODE_SET&, const RUDI_ROUTING_TO_KEEP&) {
    tavro_not_built_yet("filter_state");
}
