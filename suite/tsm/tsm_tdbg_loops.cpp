/*
 * Runs a depth-first search with an explicit stack over an adjacency array built by counting. The
 * path edges are grouped by source node, and a table records where each node stands on the open
 * path. An edge into a node still on that path gives a cut with the nodes it closes over.
 */
#include "tsm/tsm_tdbg_loops.h"

#include "tsm/tsm_tdb.h"

#include <numeric>

namespace {

bool is_path_edge(uint32_t flags) {
    const bool clock_edge = (flags & TDB_EDGE_CELL) && (flags & TDB_EDGE_KIND_CLOCK);
    return (flags & TDB_EDGE_EXCLUDED_MASK) == 0 && !clock_edge;
}

}  // namespace

std::vector<TDBG_LOOP_CUT> tdbg_find_loop_cuts(size_t nodes, const std::vector<TDBG_GRAPH_EDGE>& edges) {
    // The path edges of each node, in the order given.
    std::vector<uint32_t> offsets(nodes + 1, 0);
    // Counts go one slot past the source, so after the running sum node n owns out from offsets[n]
    // up to offsets[n + 1]. With two edges from node 0 and one from node 1, offsets is 0, 2, 3.
    for (const TDBG_GRAPH_EDGE& e : edges)
        if (is_path_edge(e.flags)) ++offsets[static_cast<size_t>(e.src) + 1];
    std::partial_sum(offsets.begin(), offsets.end(), offsets.begin());
    std::vector<uint32_t> out(offsets.back());
    std::vector<uint32_t> fill(offsets.begin(), offsets.end() - 1);
    for (size_t i = 0; i < edges.size(); ++i)
        if (is_path_edge(edges[i].flags)) out[fill[static_cast<size_t>(edges[i].src)]++] = static_cast<uint32_t>(i);

    // The open search path: each node with the next of its edges to follow. A node's place on the
    // path while it is open; NOT_OPEN before, DONE after.
    constexpr int64_t NOT_OPEN = -1, DONE = -2;
    std::vector<int64_t> place(nodes, NOT_OPEN);
    struct STEP {
        int32_t node;
        uint32_t next;
    };
    std::vector<STEP> path;
    std::vector<TDBG_LOOP_CUT> cuts;
    for (size_t root = 0; root < nodes; ++root) {
        if (place[root] != NOT_OPEN) continue;
        place[root] = 0;
        path.push_back({static_cast<int32_t>(root), offsets[root]});
        while (!path.empty()) {
            STEP& step = path.back();
            const auto u = static_cast<size_t>(step.node);
            if (step.next == offsets[u + 1]) {
                place[u] = DONE;
                path.pop_back();
                continue;
            }
            // The position moves on before the push below, which may reallocate the path and leave
            // step dangling.
            const uint32_t edge = out[step.next++];
            const auto v = static_cast<size_t>(edges[edge].dst);
            if (place[v] == DONE) continue;
            if (place[v] == NOT_OPEN) {
                place[v] = static_cast<int64_t>(path.size());
                path.push_back({static_cast<int32_t>(v), offsets[v]});
                continue;
            }
            // With 4, 7, 9 open, an edge from 9 to 7 finds place 1 and reports 7, 9; a self-loop
            // reports its single node.
            TDBG_LOOP_CUT cut{edge, {}};
            for (size_t i = static_cast<size_t>(place[v]); i < path.size(); ++i) cut.loop.push_back(path[i].node);
            cuts.push_back(std::move(cut));
        }
    }
    return cuts;
}
