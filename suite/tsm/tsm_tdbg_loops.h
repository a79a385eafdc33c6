#pragma once
// Finds where to cut the combinational loops of a timing graph, as timing analysers do: a
// depth-first search from every node in id order, following each node's path edges in the order
// given, cuts every edge that leads back to a node still open on the search path. With those
// edges cut the graph has no loop left. Path edges are the edges a timing path may follow: not
// excluded (0x20000001) and no clock edge into a register.
#include <cstddef>
#include <cstdint>
#include <vector>

struct TDBG_GRAPH_EDGE {
    int32_t src;
    int32_t dst;
    uint32_t flags;
};

struct TDBG_LOOP_CUT {
    size_t edge;                // index of the cut edge in the edges given
    std::vector<int32_t> loop;  // the loop's nodes along it, from the cut edge's destination to its source
};

// `nodes` bounds the node ids; cuts in the order the search finds them.
std::vector<TDBG_LOOP_CUT> tdbg_find_loop_cuts(size_t nodes, const std::vector<TDBG_GRAPH_EDGE>& edges);
