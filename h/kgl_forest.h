#pragma once
// KGL::FOREST<ID, Value>: rooted ordered trees in one node vector, linked by signed indices
// (-1: none). The roots form one sibling chain from `first_root` to `last_root`. Released nodes
// have `prev_sibling` -2, are chained from `free_head` through `next_sibling` and are reused
// before the vector grows. The members are public: the fitter state stores and restores a forest
// slot for slot.
#include "tavro_internal_error.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace KGL {

template <class ID, class Value>
class FOREST {
public:
    struct NODE {
        Value value;
        ID first_child = -1;
        ID last_child = -1;
        ID prev_sibling = -1;
        ID next_sibling = -1;  // also links released nodes
        ID parent = -1;
    };

    // Where a subtree goes: under `parent` (-1: among the roots), before `before` (-1: last).
    struct POSITION {
        ID parent;
        ID before;
    };

    // The `prev_sibling` of a released node.
    static constexpr ID RELEASED = -2;

    class leaf_iterator;
    struct LEAF_RANGE;
    class live_node_iterator;
    struct LIVE_NODE_RANGE;

    std::vector<NODE> nodes;
    ID first_root = -1;
    ID last_root = -1;
    ID free_head = -1;
    int32_t free_count = 0;

    // A node holding the value, not linked to any other.
    ID allocate_node(const Value& value);

    // Empties the forest and keeps the node vector's storage.
    void clear() {
        nodes.clear();
        first_root = last_root = free_head = -1;
        free_count = 0;
    }

    // Makes this forest a copy of `source` with every value converted: the same node ids, links
    // and roots. Released nodes stay released (with a default value), chained in increasing id
    // order, so that the highest released id heads the free list.
    template <class SourceValue, class Convert>
    void convert_copy(const FOREST<ID, SourceValue>& source, Convert&& convert);

    bool is_valid_node_id(ID id) const {
        return id >= 0 && static_cast<size_t>(id) < nodes.size() && nodes[id].prev_sibling != RELEASED;
    }
    size_t live_node_count() const { return nodes.size() - static_cast<size_t>(free_count); }

    // The ids of the nodes in use, increasing. (`nodes` is the node vector itself.)
    LIVE_NODE_RANGE live_nodes() const;

    // The topmost ancestor of `node`; a root is its own.
    ID root_of(ID node) const {
        while (nodes[node].parent != -1) node = nodes[node].parent;
        return node;
    }

    // The head of the children of `parent`, or of the roots for -1.
    ID first_child_of(ID parent) const { return parent == -1 ? first_root : nodes[parent].first_child; }

    // A new last child of `parent` holding the value.
    ID append_child(ID parent, const Value& value) {
        const ID node = allocate_node(value);
        attach_last_child(parent, node);
        return node;
    }

    // A new last root holding the value.
    ID append_root(const Value& value) {
        const ID node = allocate_node(value);
        if (first_root == -1) first_root = last_root = node;
        else link_after(last_root, node);
        return node;
    }

    // Makes `node` the next sibling of `sibling`.
    void link_after(ID sibling, ID node);

    // Moves every child of `from`, in order, after the last child of `to` in a node table of this
    // layout (a forest's or a routing's); nothing when they are the same node or `from` has none.
    static void adopt_children(std::vector<NODE>& table, ID to, ID from);

    // Releases `node` and its subtree, children first: each node is unlinked from its siblings
    // and its parent (or the root chain), marked released and pushed on the free list.
    void erase(ID node);

    // Copies the subtrees under `source_node` (children in order) below `target_node` of
    // `target`, which may be this forest.
    void copy_children(ID source_node, FOREST& target, ID target_node) const;

    // Inserts a copy of the subtree of `source_node` of `source` (which may be this forest);
    // returns the copy's root.
    ID insert_subtree_copy(POSITION position, const FOREST& source, ID source_node);

    // The leaves from left to right, tree by tree in root order; a root without children is a
    // leaf.
    LEAF_RANGE leaves() const {
        const ID first_leaf = first_root == -1 ? -1 : leftmost_leaf(first_root);
        return {leaf_iterator(this, first_leaf), leaf_iterator(this, -1)};
    }

private:
    ID leftmost_leaf(ID node) const {
        while (nodes[node].first_child != -1) node = nodes[node].first_child;
        return node;
    }
    void attach_last_child(ID parent, ID node) {
        if (nodes[parent].first_child == -1) {
            nodes[node].parent = parent;
            nodes[parent].first_child = nodes[parent].last_child = node;
        } else {
            link_after(nodes[parent].last_child, node);
        }
    }
};

template <class ID, class Value>
class FOREST<ID, Value>::leaf_iterator {
public:
    leaf_iterator(const FOREST* forest, ID current) : m_forest(forest), m_current(current) {}

    ID operator*() const { return m_current; }
    bool operator==(const leaf_iterator& other) const { return m_current == other.m_current; }
    leaf_iterator& operator++();

private:
    const FOREST* m_forest;
    ID m_current;
    ID m_end = -1;
};

template <class ID, class Value>
struct FOREST<ID, Value>::LEAF_RANGE {
    leaf_iterator first;
    leaf_iterator last;
    leaf_iterator begin() const { return first; }
    leaf_iterator end() const { return last; }
};

template <class ID, class Value>
class FOREST<ID, Value>::live_node_iterator {
public:
    live_node_iterator(const FOREST* forest, ID current) : m_forest(forest), m_current(current) { skip_released(); }

    ID operator*() const { return m_current; }
    bool operator==(const live_node_iterator& other) const { return m_current == other.m_current; }
    live_node_iterator& operator++() {
        ++m_current;
        skip_released();
        return *this;
    }

private:
    void skip_released() {
        const auto& nodes = m_forest->nodes;
        while (static_cast<size_t>(m_current) < nodes.size() && nodes[m_current].prev_sibling == RELEASED) ++m_current;
    }
    const FOREST* m_forest;
    ID m_current;
};

template <class ID, class Value>
struct FOREST<ID, Value>::LIVE_NODE_RANGE {
    live_node_iterator first;
    live_node_iterator last;
    live_node_iterator begin() const { return first; }
    live_node_iterator end() const { return last; }
};

template <class ID, class Value>
auto FOREST<ID, Value>::live_nodes() const -> LIVE_NODE_RANGE {
    return {live_node_iterator(this, 0), live_node_iterator(this, static_cast<ID>(nodes.size()))};
}

template <class ID, class Value>
template <class SourceValue, class Convert>
void FOREST<ID, Value>::convert_copy(const FOREST<ID, SourceValue>& source, Convert&& convert) {
    clear();
    nodes.reserve(source.nodes.size());
    for (size_t id = 0; id < source.nodes.size(); ++id) {
        const auto& from = source.nodes[id];
        if (from.prev_sibling == RELEASED) {
            nodes.push_back(NODE{Value{}, -1, -1, RELEASED, free_head, -1});
            free_head = static_cast<ID>(id);
            ++free_count;
            continue;
        }
        nodes.push_back(NODE{convert(from.value), from.first_child, from.last_child, from.prev_sibling, from.next_sibling, from.parent});
    }
    first_root = source.first_root;
    last_root = source.last_root;
}

template <class ID, class Value>
ID FOREST<ID, Value>::allocate_node(const Value& value) {
    if (free_head == -1) {
        const auto new_id = static_cast<ID>(nodes.size());
        if (nodes.size() == static_cast<size_t>(std::numeric_limits<ID>::max())) {
            tavro_internal_error("new_id != std:: numeric_limits< ID >::max()", "h/kgl_forest_detail_sys", 1879);
        }
        nodes.push_back(NODE{value});
        return new_id;
    }
    const ID reused = free_head;
    NODE& node = nodes[reused];
    free_head = node.next_sibling;
    node.prev_sibling = node.next_sibling = -1;
    node.value = value;
    --free_count;
    return reused;
}

template <class ID, class Value>
void FOREST<ID, Value>::link_after(ID sibling, ID node) {
    const ID next = nodes[sibling].next_sibling;
    const ID parent = nodes[sibling].parent;
    if (next != -1) {
        nodes[next].prev_sibling = node;
    } else if (parent == -1) {
        last_root = node;
    } else {
        nodes[parent].last_child = node;
    }
    nodes[sibling].next_sibling = node;
    nodes[node].prev_sibling = sibling;
    nodes[node].next_sibling = next;
    nodes[node].parent = parent;
}

template <class ID, class Value>
void FOREST<ID, Value>::adopt_children(std::vector<NODE>& table, ID to, ID from) {
    if (to == from || table[from].first_child == -1) return;
    for (ID child = table[from].first_child; child != -1; child = table[child].next_sibling) table[child].parent = to;
    const ID first = table[from].first_child;
    const ID last_of_to = table[to].last_child;
    if (last_of_to == -1) {
        table[to].first_child = first;
    } else {
        table[last_of_to].next_sibling = first;
        table[first].prev_sibling = last_of_to;
    }
    table[to].last_child = table[from].last_child;
    table[from].first_child = table[from].last_child = -1;
}

template <class ID, class Value>
void FOREST<ID, Value>::erase(ID node) {
    // Post-order without recursion: descend through first children to a leaf, release it.
    ID current = node;
    for (;;) {
        while (nodes[current].first_child != -1) current = nodes[current].first_child;
        const ID parent = nodes[current].parent;
        const ID previous = nodes[current].prev_sibling;
        const ID next = nodes[current].next_sibling;
        (previous == -1 ? (parent == -1 ? first_root : nodes[parent].first_child) : nodes[previous].next_sibling) = next;
        (next == -1 ? (parent == -1 ? last_root : nodes[parent].last_child) : nodes[next].prev_sibling) = previous;
        nodes[current] = NODE{nodes[current].value, -1, -1, RELEASED, free_head, -1};
        free_head = current;
        ++free_count;
        if (current == node) return;
        current = parent;
    }
}

template <class ID, class Value>
void FOREST<ID, Value>::copy_children(ID source_node, FOREST& target, ID target_node) const {
    // Depth first, each child's subtree before its next sibling, with an explicit stack so that
    // deep trees do not exhaust the call stack.
    struct FRAME {
        ID next_child;   // in this forest
        ID copy_parent;  // in the target
    };
    std::vector<FRAME> pending{{nodes[source_node].first_child, target_node}};
    while (!pending.empty()) {
        const FRAME frame = pending.back();
        if (frame.next_child == -1) {
            pending.pop_back();
            continue;
        }
        pending.back().next_child = nodes[frame.next_child].next_sibling;
        const ID copy = target.allocate_node(Value{});
        target.attach_last_child(frame.copy_parent, copy);
        target.nodes[copy].value = nodes[frame.next_child].value;
        pending.push_back({nodes[frame.next_child].first_child, copy});
    }
}

template <class ID, class Value>
ID FOREST<ID, Value>::insert_subtree_copy(POSITION position, const FOREST& source, ID source_node) {
    const Value root_value = source.nodes[source_node].value;
    const ID copy = allocate_node(root_value);
    source.copy_children(source_node, *this, copy);
    if (position.before == -1) {
        if (position.parent != -1) {
            attach_last_child(position.parent, copy);
        } else if (first_root == -1) {
            first_root = last_root = copy;
        } else {
            link_after(last_root, copy);
        }
        return copy;
    }
    const ID before = position.before;
    const ID previous = nodes[before].prev_sibling;
    const ID parent = nodes[before].parent;
    if (previous != -1) {
        nodes[previous].next_sibling = copy;
    } else if (parent == -1) {
        first_root = copy;
    } else {
        nodes[parent].first_child = copy;
    }
    nodes[before].prev_sibling = copy;
    nodes[copy].prev_sibling = previous;
    nodes[copy].next_sibling = before;
    nodes[copy].parent = parent;
    return copy;
}

template <class ID, class Value>
auto FOREST<ID, Value>::leaf_iterator::operator++() -> leaf_iterator& {
    if (m_current == m_end) return *this;
    const auto& nodes = m_forest->nodes;
    // The next sibling's leftmost leaf, or up to the parent and on from there.
    ID next = nodes[m_current].next_sibling;
    next = next == -1 ? nodes[m_current].parent : m_forest->leftmost_leaf(next);
    while (next != m_end && nodes[next].first_child != -1) {
        const ID sibling = nodes[next].next_sibling;
        next = sibling == -1 ? nodes[next].parent : m_forest->leftmost_leaf(sibling);
    }
    m_current = next == m_end ? -1 : next;
    return *this;
}

}  // namespace KGL
