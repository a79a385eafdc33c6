#pragma once
// What the routing view's construction shares between its passes: running a body over blocks of
// nodes on the oneTBB workers, and the nodes of each tile, so that work confined to a tile can
// run tile by tile on the workers.
#include "parallel_hand_off.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class ROUTE_DEVICE;

// Nodes per block: blocks are fixed by the node count alone, so per-block results come out the
// same for every thread count.
inline constexpr uint32_t ROUTE_NODE_BLOCK = 1u << 14;

inline size_t route_node_blocks(uint32_t count) { return (size_t(count) + ROUTE_NODE_BLOCK - 1) / ROUTE_NODE_BLOCK; }

// Calls body(block, first, last) for the nodes [first, last) of every block, on the workers.
template <class BODY>
void route_for_each_node_block(uint32_t count, BODY&& body) {
    par::parallel_for(size_t(0), route_node_blocks(count), [&](size_t block) {
        const uint32_t first = uint32_t(block * ROUTE_NODE_BLOCK);
        body(block, first, std::min(count, first + ROUTE_NODE_BLOCK));
    });
}

// Consecutive node ids [first, last) that lie in one tile.
struct ROUTE_NODE_RUN {
    uint32_t first, last;
};

// The nodes of one tile, in node order.
class ROUTE_TILE_NODES {
public:
    explicit ROUTE_TILE_NODES(std::span<const ROUTE_NODE_RUN> runs) : m_runs(runs) {}
    uint32_t front() const { return m_runs.front().first; }
    // Calls body(node) for each node.
    template <class BODY>
    void for_each(BODY&& body) const {
        for (const ROUTE_NODE_RUN& run : m_runs)
            for (uint32_t node = run.first; node < run.last; ++node) body(node);
    }

private:
    std::span<const ROUTE_NODE_RUN> m_runs;
};

// The nodes of a device's routing graph grouped by their tile, in node order within a tile. A
// graph numbers most of its elements tile by tile, so a tile's nodes are kept as a few runs of
// consecutive ids rather than one by one.
class ROUTE_DEVICE_TILES {
public:
    explicit ROUTE_DEVICE_TILES(const ROUTE_DEVICE& device);

    // Calls body(nodes) with the nodes of every tile that holds any (a ROUTE_TILE_NODES), on the
    // workers.
    template <class BODY>
    void for_each_tile(BODY&& body) const {
        par::parallel_for(size_t(0), m_begin.size() - 1, [&](size_t tile) {
            if (m_begin[tile] != m_begin[tile + 1])
                body(ROUTE_TILE_NODES({m_runs.data() + m_begin[tile], m_runs.data() + m_begin[tile + 1]}));
        });
    }

private:
    std::vector<uint32_t> m_begin;       // by tile (y * columns + x): its first run; one more closes the last
    std::vector<ROUTE_NODE_RUN> m_runs;  // by tile, in node order within a tile
};
