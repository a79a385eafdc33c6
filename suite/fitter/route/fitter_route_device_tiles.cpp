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
// placed there by the workers, each tile's nodes then put back in node order. On one thread the
// nodes are taken in node order, which leaves each tile's in order already, with plain steps.
ROUTE_DEVICE_TILES::ROUTE_DEVICE_TILES(const ROUTE_DEVICE& device) {
    const EXTENT extent = extent_of(device);
    const size_t tiles = size_t(extent.columns) * size_t(extent.rows);
    const auto tile_of = [&](uint32_t node) { return size_t(device.y(node)) * size_t(extent.columns) + size_t(device.x(node)); };
    const bool one_thread = par::max_workers() == 1;
    const auto for_each_node = [&](const auto& body) {
        if (one_thread) return body(uint32_t(0), device.size());
        route_for_each_node_block(device.size(), [&](size_t, uint32_t first, uint32_t last) { body(first, last); });
    };
    const std::unique_ptr<std::atomic<uint32_t>[]> cursor(new std::atomic<uint32_t>[tiles]());
    const auto step = [&](size_t tile) {
        if (!one_thread) return cursor[tile].fetch_add(1, std::memory_order_relaxed);
        const uint32_t at = cursor[tile].load(std::memory_order_relaxed);
        cursor[tile].store(at + 1, std::memory_order_relaxed);
        return at;
    };
    for_each_node([&](uint32_t first, uint32_t last) {
        for (uint32_t node = first; node < last; ++node) step(tile_of(node));
    });
    m_begin.resize(tiles + 1);
    uint32_t begin = 0;
    for (size_t tile = 0; tile < tiles; ++tile) {
        m_begin[tile] = begin;
        begin += cursor[tile].exchange(begin, std::memory_order_relaxed);
    }
    m_begin[tiles] = begin;
    dygr_size_for_fill(m_nodes, begin);
    for_each_node([&](uint32_t first, uint32_t last) {
        for (uint32_t node = first; node < last; ++node) m_nodes[step(tile_of(node))] = node;
    });
    if (one_thread) return;
    par::parallel_for(size_t(0), tiles, [&](size_t tile) {
        std::sort(m_nodes.begin() + m_begin[tile], m_nodes.begin() + m_begin[tile + 1]);
    });
}
