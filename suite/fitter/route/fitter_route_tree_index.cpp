#include "fitter/route/fitter_route_tree_index.h"

#include <algorithm>

namespace {

constexpr int INDEX_SQUARE = 8;  // tiles on a side of the squares the index keeps elements by
// Elements that reach farther than this are kept in a list of their own and looked at for every
// target; the others in the square of their tile.
constexpr int SHORT_REACH = 8;

}  // namespace

uint32_t ROUTE_TREE_INDEX::key(int x, int y) { return uint32_t(y / INDEX_SQUARE) << 16 | uint32_t(x / INDEX_SQUARE); }

void ROUTE_TREE_INDEX::grow(const std::vector<ROUTE_TREE_NODE>& tree) {
    for (; m_size < tree.size(); ++m_size) {
        const uint32_t node = tree[m_size].node;
        m_members.insert(node);
        if (m_device.reach(node) > SHORT_REACH) m_far_reaching.push_back({m_size, node});
        else m_squares[key(m_device.x(node), m_device.y(node))].push_back({m_size, node});
    }
}

std::vector<size_t> ROUTE_TREE_INDEX::near(uint32_t target, int radius) const {
    std::vector<size_t> found;
    const auto take = [&](const ENTRY& entry) {
        if (m_device.may_drive_at(entry.node, m_device.tiles_between(entry.node, target) - radius)) found.push_back(entry.index);
    };
    // The squares that may hold a short-reaching element within its reach and the radius.
    const int x = m_device.x(target), y = m_device.y(target), span = radius + SHORT_REACH;
    for (int sy = std::max(0, y - span) / INDEX_SQUARE; sy <= (y + span) / INDEX_SQUARE; ++sy)
        for (int sx = std::max(0, x - span) / INDEX_SQUARE; sx <= (x + span) / INDEX_SQUARE; ++sx)
            if (const auto square = m_squares.find(uint32_t(sy) << 16 | uint32_t(sx)); square != m_squares.end())
                for (const ENTRY& entry : square->second) take(entry);
    for (const ENTRY& entry : m_far_reaching) take(entry);
    std::sort(found.begin(), found.end());
    return found;
}
