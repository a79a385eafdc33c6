#pragma once
// Sibling order in a forest, by a strict order over node values (value `<` by default):
// - sort_children(forest, first, end, recursive, order) sorts the siblings from `first` up to
//   (not including) `end`, which must be the whole sibling list of one parent or the whole root
//   list. Recursively, every node with children below the range has its children sorted first,
//   in post-order. Two siblings are exchanged unless the first orders strictly before the second;
//   longer lists are sorted stably, so siblings of equal value keep their relative order.
// - merge(destination, d, source, s, order) merges the subtrees below `s` into those below `d`
//   (-1: the root lists), both sorted: matching nodes are merged level by level, the rest copied
//   in at their sorted place. ROOT_MERGE does the same at the root lists for many sources in turn.
#include "kgl_forest.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

namespace KGL {

using INT_FOREST = FOREST<int32_t, int32_t>;

namespace forest_sort_detail {

// The sibling ids from `first` to `end`: up to 32 in a local array, more in a vector.
template <class ID>
class SIBLING_IDS {
public:
    template <class Value>
    SIBLING_IDS(const FOREST<ID, Value>& forest, ID first, ID end) {
        for (ID id = first; id != end; id = forest.nodes[id].next_sibling) {
            if (m_count < m_local.size() && m_heap.empty()) {
                m_local[m_count++] = id;
                continue;
            }
            if (m_heap.empty()) {
                size_t total = m_count;
                for (ID rest = id; rest != end; rest = forest.nodes[rest].next_sibling) ++total;
                m_heap.reserve(total);
                m_heap.assign(m_local.begin(), m_local.begin() + m_count);
            }
            m_heap.push_back(id);
        }
    }
    ID* begin() { return on_heap() ? m_heap.data() : m_local.data(); }
    ID* end() { return begin() + size(); }
    size_t size() const { return on_heap() ? m_heap.size() : m_count; }
    bool on_heap() const { return !m_heap.empty(); }

private:
    std::array<ID, 32> m_local{};
    size_t m_count = 0;
    std::vector<ID> m_heap;
};

// A stable sort of a short local array without allocating.
template <class ID, class Before>
void insertion_sort(ID* first, ID* last, Before before) {
    for (ID* next = first + 1; next < last; ++next) {
        const ID id = *next;
        ID* hole = next;
        for (; hole != first && before(id, hole[-1]); --hole) *hole = hole[-1];
        *hole = id;
    }
}

template <class ID, class Value, class Order>
void sort_sibling_range(FOREST<ID, Value>& forest, ID first, ID end, Order& order) {
    SIBLING_IDS<ID> ids(forest, first, end);
    if (ids.size() < 2) return;
    auto& nodes = forest.nodes;
    const ID parent = nodes[first].parent;
    ID& first_link = parent == -1 ? forest.first_root : nodes[parent].first_child;
    ID& last_link = parent == -1 ? forest.last_root : nodes[parent].last_child;
    if (ids.size() == 2) {
        const ID a = ids.begin()[0];
        const ID b = ids.begin()[1];
        if (order(nodes[a].value, nodes[b].value)) return;
        for (ID id : {a, b}) std::swap(nodes[id].prev_sibling, nodes[id].next_sibling);
        std::swap(first_link, last_link);
        return;
    }
    const auto before = [&](ID x, ID y) { return order(nodes[x].value, nodes[y].value); };
    if (ids.on_heap()) {
        std::stable_sort(ids.begin(), ids.end(), before);
    } else {
        insertion_sort(ids.begin(), ids.end(), before);
    }
    first_link = ids.begin()[0];
    last_link = ids.end()[-1];
    const size_t count = ids.size();
    for (size_t i = 0; i < count; ++i) {
        nodes[ids.begin()[i]].prev_sibling = i == 0 ? -1 : ids.begin()[i - 1];
        nodes[ids.begin()[i]].next_sibling = i + 1 == count ? -1 : ids.begin()[i + 1];
    }
}

// Merges the child lists of each (destination node, source node) pair; a pair of equal children
// is pushed for its own children. -1 stands for the root lists.
template <class ID, class Value, class Order>
void merge_pairs(FOREST<ID, Value>& destination, const FOREST<ID, Value>& source, std::vector<std::pair<ID, ID>>& pending,
                 Order& order) {
    while (!pending.empty()) {
        const auto [to, from] = pending.back();
        pending.pop_back();
        ID x = destination.first_child_of(to);
        ID y = source.first_child_of(from);
        while (x != -1 && y != -1) {
            const Value& source_value = source.nodes[y].value;
            const Value& destination_value = destination.nodes[x].value;
            if (order(source_value, destination_value)) {
                destination.insert_subtree_copy({to, x}, source, y);
                y = source.nodes[y].next_sibling;
            } else if (order(destination_value, source_value)) {
                x = destination.nodes[x].next_sibling;
            } else {
                pending.push_back({x, y});
                x = destination.nodes[x].next_sibling;
                y = source.nodes[y].next_sibling;
            }
        }
        for (; y != -1; y = source.nodes[y].next_sibling) destination.insert_subtree_copy({to, -1}, source, y);
    }
}

}  // namespace forest_sort_detail

template <class ID, class Value, class Order = std::less<Value>>
void sort_children(FOREST<ID, Value>& forest, std::type_identity_t<ID> first, std::type_identity_t<ID> end, bool recursive,
                   Order order = {}) {
    if (first == end) return;
    if (recursive) {
        auto& nodes = forest.nodes;
        std::vector<std::pair<ID, bool>> pending;  // node, whether its children are done
        for (ID top = first; top != end; top = nodes[top].next_sibling) {
            // Post-order over the subtree of `top`: sort each node's children once they are done.
            pending.push_back({top, false});
            while (!pending.empty()) {
                auto [node, children_done] = pending.back();
                pending.pop_back();
                if (nodes[node].first_child == -1) continue;
                if (children_done) {
                    forest_sort_detail::sort_sibling_range<ID>(forest, nodes[node].first_child, -1, order);
                    continue;
                }
                pending.push_back({node, true});
                for (ID c = nodes[node].first_child; c != -1; c = nodes[c].next_sibling) pending.push_back({c, false});
            }
        }
    }
    forest_sort_detail::sort_sibling_range<ID>(forest, first, end, order);
}

// `source` is another forest; both child lists must be sorted by `order`, and the destination's
// stays sorted.
template <class ID, class Value, class Order = std::less<Value>>
void merge(FOREST<ID, Value>& destination, std::type_identity_t<ID> destination_node, const FOREST<ID, Value>& source,
           std::type_identity_t<ID> source_node, Order order = {}) {
    std::vector<std::pair<ID, ID>> pending{{destination_node, source_node}};
    forest_sort_detail::merge_pairs(destination, source, pending, order);
}

// Merges sorted forests one after another into the root list of one destination, finding each
// source root's place through an index of the destination's roots by value instead of a walk of
// the root list: the forest built is the one that `merge` at the root lists builds. Between merges
// the destination's roots change only through this object.
template <class ID, class Value, class Order = std::less<Value>>
class ROOT_MERGE {
public:
    explicit ROOT_MERGE(FOREST<ID, Value>& destination, Order order = {})
        : m_destination(destination), m_order(order), m_roots(order) {
        for (ID root = destination.first_root; root != -1; root = destination.nodes[root].next_sibling) {
            m_roots.emplace(destination.nodes[root].value, root);
        }
    }

    void merge(const FOREST<ID, Value>& source) {
        std::vector<std::pair<ID, ID>> pending;
        for (ID root = source.first_root; root != -1; root = source.nodes[root].next_sibling) {
            const Value& value = source.nodes[root].value;
            const auto at = m_roots.lower_bound(value);
            if (at != m_roots.end() && !m_order(value, at->first)) {
                pending.push_back({at->second, root});
                continue;
            }
            const ID before = at == m_roots.end() ? -1 : at->second;
            m_roots.emplace_hint(at, value, m_destination.insert_subtree_copy({-1, before}, source, root));
        }
        forest_sort_detail::merge_pairs(m_destination, source, pending, m_order);
    }

private:
    FOREST<ID, Value>& m_destination;
    Order m_order;
    std::map<Value, ID, Order> m_roots;
};

}  // namespace KGL
