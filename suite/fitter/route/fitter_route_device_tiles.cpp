#include "fitter/route/fitter_route_device_tiles.h"

#include "fitter/route/fitter_route_device.h"
#include "parallel_hand_off.h"

#include <atomic>
#include <memory>

namespace {

struct EXTENT {
    int columns = 0, rows = 0;
};

EXTENT extent_of(const ROUTE_DEVICE& device) {
    return par::parallel_reduce(
        tbb::blocked_range<uint32_t>(0, device.size(), ROUTE_NODE_BLOCK), EXTENT{},
        [&](const tbb::blocked_range<uint32_t>& nodes, EXTENT extent) {
            for (uint32_t node = nodes.begin(); node < nodes.end(); ++node) {
                extent.columns = std::max(extent.columns, device.x(node) + 1);
                extent.rows = std::max(extent.rows, device.y(node) + 1);
            }
            return extent;
        },
        [](EXTENT a, EXTENT b) { return EXTENT{std::max(a.columns, b.columns), std::max(a.rows, b.rows)}; });
}

}  // namespace

// A counting sort: nodes are counted per tile, the counts scanned into positions and the nodes
// placed there by the workers, each tile's nodes then put back in node order.
ROUTE_DEVICE_TILES::ROUTE_DEVICE_TILES(const ROUTE_DEVICE& device) {
    const EXTENT extent = extent_of(device);
    const size_t tiles = size_t(extent.columns) * size_t(extent.rows);
    const auto tile_of = [&](uint32_t node) { return size_t(device.y(node)) * size_t(extent.columns) + size_t(device.x(node)); };
    const std::unique_ptr<std::atomic<uint32_t>[]> cursor(new std::atomic<uint32_t>[tiles]());
    route_for_each_node_block(device.size(), [&](size_t, uint32_t first, uint32_t last) {
        for (uint32_t node = first; node < last; ++node) cursor[tile_of(node)].fetch_add(1, std::memory_order_relaxed);
    });
    m_begin.resize(tiles + 1);
    uint32_t begin = 0;
    for (size_t tile = 0; tile < tiles; ++tile) {
        m_begin[tile] = begin;
        begin += cursor[tile].exchange(begin, std::memory_order_relaxed);
    }
    m_begin[tiles] = begin;
    dygr_size_for_fill(m_nodes, begin);
    route_for_each_node_block(device.size(), [&](size_t, uint32_t first, uint32_t last) {
        for (uint32_t node = first; node < last; ++node)
            m_nodes[cursor[tile_of(node)].fetch_add(1, std::memory_order_relaxed)] = node;
    });
    par::parallel_for(size_t(0), tiles, [&](size_t tile) {
        std::sort(m_nodes.begin() + m_begin[tile], m_nodes.begin() + m_begin[tile + 1]);
    });
}
