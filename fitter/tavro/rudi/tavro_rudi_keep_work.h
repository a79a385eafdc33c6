#pragma once
// The objects of one compute_keep_sets call and its first steps, apart so that the seeding can be
// observed on its own: every partition netlist's keep set (a scratch record for a partition that
// is not blackboxed, discarded with the work) and its two boundary sets.
#include "rudi/tavro_rudi_keep_lookups.h"

#include <memory>
#include <vector>

struct RUDI_KEEP_SET_WORK {
    RUDI_NETLIST_PARTITIONS netlist_to_partition;
    RUDI_NETLIST_KEEP_SETS netlist_to_keep_set;
    std::vector<std::unique_ptr<RUDI_NODE_SET>> scratch_keep_sets;
    RUDI_NETLIST_BOUNDARY_SETS fanin_boundary_regs;
    RUDI_NETLIST_BOUNDARY_SETS fanout_boundary_regs;
};

// Sizes keep_sets, gives each chosen partition a new record and fills the work's maps.
void rudi_make_keep_sets(const KHD_DESIGN& design, const RUDI_PARTITION_SET& rudi_partitions, RUDI_KEEP_SETS& keep_sets,
                         RUDI_KEEP_SET_WORK& work);
// Traces across the boundary of every partition that is not blackboxed: from its blackbox when
// its parent is blackboxed, and inside each blackboxed child.
void rudi_seed_boundaries(const KHD_DESIGN& design, const RUDI_PARTITION_SET& rudi_partitions,
                          const RUDI_KEEP_SETS& keep_sets, RUDI_KEEP_SET_WORK& work);
// Every connection fed across a partition boundary must have both ends kept or neither (or the
// unkept end's partition left out of its parent as a whole); otherwise the internal error.
void rudi_check_keep_sets(const KHD_DESIGN& design, const RUDI_KEEP_SETS& keep_sets,
                          const RUDI_NETLIST_PARTITIONS& netlist_to_partition);
