#pragma once
// One bisection of the solve: a region's nodes and the edges with at least two pins among them,
// split in two sides under each side's capacity, with the least total weight of edges cut.
#include <cstdint>
#include <vector>

namespace PARTITIONER {

struct BISECT_GRAPH {
    int32_t num_nodes = 0;
    int32_t dims = 0;
    std::vector<double> loads;       // num_nodes x dims, node major
    std::vector<int8_t> fixed_side;  // -1: free
    std::vector<int32_t> edge_first; // one entry per edge and one past the end into pins
    std::vector<int32_t> pins;       // local node indices
    std::vector<int64_t> weights;
    // Per dimension: whether it weighs into the growth share (capacities that add up).
    std::vector<bool> shared_dims;
    // Share of side 0 when no dimension weighs in: its fraction of the region's parts.
    double area_share = 0.5;
    std::vector<double> caps[2];
    // Whether each side is cut again below: only such a side is held to its share of the load.
    bool divided[2] = {true, true};
    // The grid parts of each side: the free room of a mean part bounds the slack of its share.
    int32_t parts[2] = {1, 1};
};

struct BISECT_RESULT {
    std::vector<uint8_t> side;
    bool fits = false;
    int64_t initial_cut_edges = 0;
    int64_t initial_cut_weight = 0;
    int64_t cut_edges = 0;
    int64_t cut_weight = 0;
};

// Coarsens the graph by heavy-edge matching down to about a hundred nodes, bisects the coarsest
// from a few seeded starts and keeps the best that fits (when none fits, from a start packed
// first-fit, the tightest nodes first), then projects it level by level back to the given graph,
// refining at each. A start grows side 0 breadth first from a seeded node to its
// share; every level moves nodes off an overfull side, then refines by passes of single moves,
// best gain first, keeping each pass's best prefix that fits, until a pass gains nothing. A side
// holds at most its capacity; a side that is cut again holds, in the dimensions whose capacities
// add up, at most its share of the load plus 3 % and the larger of the largest node and the free
// room of a mean part at the region's fill (so a group that fits that room is not split for
// balance alone), unless no split meets those shares: then only the capacities bind. fits is false when the sides cannot both be
// brought under their capacities.
BISECT_RESULT bisect(const BISECT_GRAPH& graph, uint64_t seed);

}  // namespace PARTITIONER
