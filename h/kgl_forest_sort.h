#pragma once
// Ordering siblings of a forest by node value: KGL::sort_children(forest, first, end, recursive)
// sorts the siblings from `first` up to (not including) `end`, which must be the whole sibling
// list of one parent or the whole root list. Recursively, every node with children below the
// range has its children sorted first, in post-order. Three or more siblings are sorted by an
// unstable sort; two are exchanged unless the first has the strictly smaller value.
#include "kgl_forest.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace KGL {

using INT_FOREST = FOREST<int32_t, int32_t>;

namespace forest_sort_detail {

// The sibling ids from `first` to `end`: up to 32 in a local array, more in a vector.
class SIBLING_IDS {
public:
    SIBLING_IDS(const INT_FOREST& forest, int32_t first, int32_t end) {
        for (int32_t id = first; id != end; id = forest.nodes[id].next_sibling) {
            if (m_count < m_local.size() && m_heap.empty()) {
                m_local[m_count++] = id;
                continue;
            }
            if (m_heap.empty()) {
                size_t total = m_count;
                for (int32_t rest = id; rest != end; rest = forest.nodes[rest].next_sibling) ++total;
                m_heap.reserve(total);
                m_heap.assign(m_local.begin(), m_local.begin() + m_count);
            }
            m_heap.push_back(id);
        }
    }
    int32_t* begin() { return m_heap.empty() ? m_local.data() : m_heap.data(); }
    int32_t* end() { return begin() + size(); }
    size_t size() const { return m_heap.empty() ? m_count : m_heap.size(); }

private:
    std::array<int32_t, 32> m_local{};
    size_t m_count = 0;
    std::vector<int32_t> m_heap;
};

inline void sort_sibling_range(INT_FOREST& forest, int32_t first, int32_t end) {
    SIBLING_IDS ids(forest, first, end);
    if (ids.size() < 2) return;
    auto& nodes = forest.nodes;
    const int32_t parent = nodes[first].parent;
    int32_t& first_link = parent == -1 ? forest.first_root : nodes[parent].first_child;
    int32_t& last_link = parent == -1 ? forest.last_root : nodes[parent].last_child;
    if (ids.size() == 2) {
        const int32_t a = ids.begin()[0];
        const int32_t b = ids.begin()[1];
        if (nodes[a].value < nodes[b].value) return;
        for (int32_t id : {a, b}) std::swap(nodes[id].prev_sibling, nodes[id].next_sibling);
        std::swap(first_link, last_link);
        return;
    }
    std::sort(ids.begin(), ids.end(), [&](int32_t x, int32_t y) { return nodes[x].value < nodes[y].value; });
    first_link = ids.begin()[0];
    last_link = ids.end()[-1];
    const size_t count = ids.size();
    for (size_t i = 0; i < count; ++i) {
        nodes[ids.begin()[i]].prev_sibling = i == 0 ? -1 : ids.begin()[i - 1];
        nodes[ids.begin()[i]].next_sibling = i + 1 == count ? -1 : ids.begin()[i + 1];
    }
}

}  // namespace forest_sort_detail

inline void sort_children(INT_FOREST& forest, int32_t first, int32_t end, bool recursive) {
    if (first == end) return;
    if (recursive) {
        auto& nodes = forest.nodes;
        for (int32_t top = first; top != end; top = nodes[top].next_sibling) {
            // Post-order over the subtree of `top`: sort each node's children once they are done.
            std::vector<std::pair<int32_t, bool>> pending = {{top, false}};
            while (!pending.empty()) {
                auto [node, children_done] = pending.back();
                pending.pop_back();
                if (nodes[node].first_child == -1) continue;
                if (children_done) {
                    forest_sort_detail::sort_sibling_range(forest, nodes[node].first_child, -1);
                    continue;
                }
                pending.push_back({node, true});
                for (int32_t c = nodes[node].first_child; c != -1; c = nodes[c].next_sibling) pending.push_back({c, false});
            }
        }
    }
    forest_sort_detail::sort_sibling_range(forest, first, end);
}

}  // namespace KGL
