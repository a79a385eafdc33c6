#pragma once
// Placement of sector-level gated clocks. The clock gates that carry the same
// SECTOR_LEVEL_CLK_GATE_GROUP metadata form a group; the placer puts the gates of a group in
// distinct sectors and keeps the gates' core fanouts inside those sectors, so every fanout has a
// gate of its own sector once the rewirer has moved it there. A gate of no group is a group of its
// own: it and its fanouts share one sector, the one its spine reaches. Groups, in group-text order
// and then the ungrouped gates in netlist order, take the sectors that have clock-gate sites in
// turn, gate by gate in netlist order.
#include "fitter/fmain/fitter_placement_rules.h"

#include <map>
#include <string>
#include <vector>

class CDB_ATOM_NETLIST;
class ROUTE_DEVICE;

// Group text -> its gates in netlist order (hierarchical walk); empty without such gates.
std::map<std::string, std::vector<CDB_ATOM_NODE*>> placement_clkgate_groups(CDB_ATOM_NETLIST& netlist);
// The regions above for grouped gates and their fanouts, `base` for every other atom (and for a
// fanout that `base` already constrains). A group with more gates than sectors keeps its extra
// gates unconstrained.
PLACEMENT_REGION_OF placement_with_clkgate_regions(const ROUTE_DEVICE& device, CDB_ATOM_NETLIST& netlist,
                                                   PLACEMENT_REGION_OF base);
