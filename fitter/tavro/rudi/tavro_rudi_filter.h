#pragma once
// Cutting a partition's reduced state down to its keep set, and the routing that the reduced
// design keeps. The filters and the routing to keep are placeholders: a reduced state stays the
// full copy and no routing is marked to keep.
#include "rudi/tavro_rudi_expansion.h"

#include <cstdint>

class KDB_STATE;

// The routing-element ids (element words) of the routing that the reduced design keeps.
using RUDI_ROUTING_TO_KEEP = KTL_HASH_SET_LITE<uint32_t>;

// The target holds exactly the atoms of the netlist (its own atoms) whose ids are ids of the
// source's atoms; its reasons are cleared. A null netlist stops ("netlist").
void copy_keep_set_by_id(RUDI_NODE_SET& target, const RUDI_NODE_SET& source, CDB_ATOM_NETLIST* netlist);

void determine_routing_to_keep(const RUDI_PARTITION_SET& rudi_partitions, const RUDI_KEEP_SETS& keep_sets,
                               RUDI_ROUTING_TO_KEEP& routing_to_keep);
void filter_state(KHD_PARTITION* partition, KDB_STATE& state, RUDI_NODE_SET& keep_set,
                  const RUDI_ROUTING_TO_KEEP& routing_to_keep);
