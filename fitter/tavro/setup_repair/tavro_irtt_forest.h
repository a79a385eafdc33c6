#pragma once
// The reroute forest of one pass and the arc table the slack allocator works on.
//
// The forest merges the change manager's forest of every chosen iterm: an iterm is placed once
// (where it is first met), later forests hang their new iterms below that placement, and every
// sibling list ends up in logical-port order. The pass table holds copies of the arc records of
// the forest's iterms, numbered by forest node, with the leaves that share a top-level primitive
// linked into rings.
#include "fitter/hydra/fitter_hydra_records.h"
#include "setup_repair/tavro_irtt_records.h"
#include "kgl_forest.h"

#include <functional>
#include <vector>

using IRTT_ITERM_FOREST = KGL::FOREST<int, CDB_ATOM_ITERM*>;
using IRTT_ARC_TABLE = KTL::DENSE_HASH<CDB_ATOM_ITERM*, ARC_INFO>;
using IRTT_DELAY_TABLE = KTL::DENSE_HASH<CDB_ATOM_ITERM*, std::vector<HYDRA::DELAY_BUDGET>>;
// The change manager's forest of an iterm and the iterms sharing its TLP.
using IRTT_FOREST_OF = std::function<IRTT_ITERM_FOREST(CDB_ATOM_ITERM*)>;
// The iterms sharing an iterm's TLP, the iterm left out.
using IRTT_SHARED_OF = std::function<std::vector<CDB_ATOM_ITERM*>(CDB_ATOM_ITERM*)>;

// The merged forest of the entries' iterms, in entry order, then sorted by logical port.
IRTT_ITERM_FOREST irtt_merge_iterm_forests(const std::vector<IRTT_ARC_ENTRY>& entries, const IRTT_FOREST_OF& forest_of);

// Sorts the sibling list from `first` up to `end` (the whole list of one parent or the root list)
// by the logical ports of the nodes' iterms; recursively, every list below it first.
void sort_forest_children_by_logical_port(IRTT_ITERM_FOREST& forest, int first, int end, bool recursive);
// Merges the subtrees below `source_parent` into those below `target_parent` (-1: the root lists),
// both sorted by logical port: an iterm met in both is kept once, with the union of its subtrees.
void merge_forest_by_logical_port(IRTT_ITERM_FOREST& target, int target_parent, const IRTT_ITERM_FOREST& source,
                                  int source_parent);

// Copies of the records of every live node (made in `arc_info` when missing), with `node_id` the
// node, `selected` set and the filter verdict undecided (each allocation run makes its own); then
// the shared-TLP rings of the leaves, left to right. An iterm that shares a leaf's TLP but is no
// node of the forest is the internal error "prev_id != KGL::INVALID_ID".
IRTT_ARC_TABLE irtt_pass_arc_table(const IRTT_ITERM_FOREST& forest, IRTT_ARC_TABLE& arc_info, const IRTT_SHARED_OF& shared_of);

// Stores the pass records of the forest's iterms back into `arc_info`, their node and ring links
// reset to -1.
void irtt_write_back_pass_arcs(const IRTT_ITERM_FOREST& forest, const IRTT_ARC_TABLE& pass, IRTT_ARC_TABLE& arc_info);
