#pragma once
// Nodes too large for the sums of a region's capacities to speak for them: such a node takes more
// than half of the largest part in some dimension whose capacities add up, so whether it fits
// depends on the part it lands in (two of them cannot share one, and a part short of any of its
// resources cannot take it), not on the region's total. Packing them part by part tells which
// side of a cut can hold them.
#include "fitter/part/fitter_part_hierarchy.h"
#include "fitter/part/fitter_part_netlist.h"
#include "fitter/part/fitter_part_problem.h"

#include <cstdint>
#include <vector>

namespace PARTITIONER {

// The largest capacity of one part, per dimension.
std::vector<double> largest_part_capacity(const PROBLEM& problem, int32_t dims);

// Per node of the netlist, whether it is large in the sense above.
std::vector<uint8_t> large_nodes(const NETLIST& netlist, const PROBLEM& problem, const std::vector<double>& largest);

// Packs the nodes into the parts of the two boxes, first fit: fixed nodes at their own parts, then
// the free ones, the tightest (largest share of a largest part) first, each into its preferred box
// before the other. Returns per node the box it went to, or -1 when no part has room for it.
std::vector<int8_t> pack_into_parts(const NETLIST& netlist, const PROBLEM& problem, const std::vector<double>& largest,
                                    const std::vector<int32_t>& nodes, const std::vector<uint8_t>& preferred,
                                    const HIERARCHY::BBOX (&boxes)[2]);

}  // namespace PARTITIONER
