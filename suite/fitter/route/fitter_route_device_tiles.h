#pragma once
// What the routing view's construction shares between its passes: running a body over blocks of
// nodes on the oneTBB workers, and the nodes of each tile, so that work confined to a tile can
// run tile by tile on the workers.
#include "ddb/ddb_dygr_fill_vector.h"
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

// The nodes of a device's routing graph grouped by their tile, in node order within a tile.
class ROUTE_DEVICE_TILES {
public:
    explicit ROUTE_DEVICE_TILES(const ROUTE_DEVICE& device);

    // Calls body(nodes) with the nodes of every tile that holds any, on the workers.
    template <class BODY>
    void for_each_tile(BODY&& body) const {
        par::parallel_for(size_t(0), m_begin.size() - 1, [&](size_t tile) {
            if (m_begin[tile] != m_begin[tile + 1]) body(nodes(tile));
        });
    }

private:
    std::span<const uint32_t> nodes(size_t tile) const {
        return {m_nodes.data() + m_begin[tile], m_nodes.data() + m_begin[tile + 1]};
    }
    std::vector<uint32_t> m_begin;     // by tile (y * columns + x), and one past the last
    DYGR_FILL_VECTOR<uint32_t> m_nodes;
};
