#pragma once
// Partition states of partition blackboxing: a blackboxed partition has its full contents in its
// DEFAULT state and its reduced contents in a RUDI_DEPOPULATED state; a partition's netlist and
// routing are those of its active state.
#include "rudi/tavro_rudi_filter.h"

#include "comp/comp_khd.h"

// Makes the state active in every partition that has a RUDI_DEPOPULATED state, in design order.
// With restore_at_final the design's databases are released before and refreshed after, and the
// blackboxing ends; otherwise only the delay-annotation bundle follows the top's netlist.
void set_active_state_for_all_rudi_partitions(KHD_PARTITION::STATE_ENUM state, bool restore_at_final);
// Gives the partition a read-only, active RUDI_DEPOPULATED state cut down to its keep set. With a
// holder, the atoms the cut removes go to it (see RUDI_RETIRED_ATOMS).
void create_rudi_states_for_partition(KHD_PARTITION* partition, RUDI_NODE_SET* keep_set,
                                      const RUDI_ROUTING_TO_KEEP& routing_to_keep, int partition_id,
                                      RUDI_RETIRED_ATOMS* retired = nullptr);
// Refills the set with the input terminals whose connection crosses the keep set's edge inside a
// kept atom's netlist: a kept atom's input driven from outside, an outside atom's input driven by
// a kept atom.
void compute_boundary_iterms(RUDI_BOUNDARY_ITERMS& boundary_iterms, const RUDI_NODE_SET& keep_set);
