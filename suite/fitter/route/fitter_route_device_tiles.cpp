#include "fitter/route/fitter_route_device_tiles.h"

#include "fitter/route/fitter_route_device.h"

namespace {

// A run of nodes in the tile at (x, y).
struct PLACED_RUN {
    uint16_t x, y;
    ROUTE_NODE_RUN nodes;
};

// The runs of a block of nodes, and the tiles they reach.
struct BLOCK_RUNS {
    std::vector<PLACED_RUN> runs;
    int columns = 0, rows = 0;
};

}  // namespace

// Each block of nodes is cut into runs on the workers; the runs, few beside the nodes, are then
// grouped by tile with a counting sort in block order, which keeps each tile's nodes in order.
ROUTE_DEVICE_TILES::ROUTE_DEVICE_TILES(const ROUTE_DEVICE& device) {
    std::vector<BLOCK_RUNS> blocks(route_node_blocks(device.size()));
    route_for_each_node_block(device.size(), [&](size_t block, uint32_t first, uint32_t last) {
        BLOCK_RUNS& cut = blocks[block];
        for (uint32_t node = first; node < last; ++node) {
            const uint16_t x = uint16_t(device.x(node)), y = uint16_t(device.y(node));
            if (!cut.runs.empty() && cut.runs.back().x == x && cut.runs.back().y == y) {
                cut.runs.back().nodes.last = node + 1;
                continue;
            }
            cut.runs.push_back({x, y, {node, node + 1}});
            cut.columns = std::max(cut.columns, x + 1);
            cut.rows = std::max(cut.rows, y + 1);
        }
    });
    int columns = 0, rows = 0;
    for (const BLOCK_RUNS& cut : blocks) {
        columns = std::max(columns, cut.columns);
        rows = std::max(rows, cut.rows);
    }
    const auto tile_of = [&](const PLACED_RUN& run) { return size_t(run.y) * size_t(columns) + run.x; };
    m_begin.assign(size_t(columns) * size_t(rows) + 1, 0);
    for (const BLOCK_RUNS& cut : blocks)
        for (const PLACED_RUN& run : cut.runs) ++m_begin[tile_of(run) + 1];
    for (size_t tile = 1; tile < m_begin.size(); ++tile) m_begin[tile] += m_begin[tile - 1];
    std::vector<uint32_t> next(m_begin.begin(), m_begin.end() - 1);
    m_runs.resize(m_begin.back());
    for (const BLOCK_RUNS& cut : blocks)
        for (const PLACED_RUN& run : cut.runs) m_runs[next[tile_of(run)]++] = run.nodes;
}
