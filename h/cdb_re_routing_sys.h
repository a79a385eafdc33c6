/*
 * Walks routing trees whose nodes are records linked by id, and finds the nodes of an atom
 * terminal. The raw child, parent and sibling links are read through three accessors that jump
 * over marked pairs; the pre-order, post-order and leaf steps build on these, the tree iterators
 * take one step per increment, and the range functions pick matching start and end positions.
 * Further iterators scan the records in id order, and terminal look-ups go through term_table to a
 * list of ids. Iterators point into the routing and compute the next id on demand, so the routing
 * must outlive them.
 */
#pragma once
// The module's reading side of the routing trees: the skip view over marked node pairs, the term
// look-ups, and the tree iterators. Nothing here changes the routing or takes its lock.
//
// In the view a marked node and its partner stand for nothing: the children of the lower node of
// a pair appear as children of the upper node's parent.
#include "db/db_cdb_re.h"
#include "tavro_assert_at.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>

// ---- Skip-view accessors -------------------------------------------------------------------

inline int32_t CDB_RE_ROUTING::map_marked_node(int32_t node) const {
    // The partner is a signed distance kept on the port record that the node's value indexes: node
    // 40 with offset -3 pairs with node 37. The value must be a valid index, as it is not checked
    // here.
    const int32_t element = nodes[node].value;
    const int16_t offset = ports[static_cast<size_t>(element)].partner_offset;
    // This one offset value is not a distance but sends the look-up to the partners table, where a
    // missing entry throws.
    if (offset != CDB_RE_PARTNER_IN_TABLE) return node + offset;
    auto partner = partners.find(node);
    if (partner == partners.end()) throw std::out_of_range("Key not found");
    return partner->value;
}

// A marked child is the upper node of a pair, so the raw first child of its partner, the lower
// node, takes its place. Say A has the raw children B, U and C, and U is paired with L, whose
// children are D and E: the view of A is B, D, E, C. One pair is stepped over per call.
inline int32_t CDB_RE_ROUTING::first_child_node(int32_t node) const {
    const int32_t child = nodes[node].first_child;
    if (child != CDB_RE_NONE && is_marked(child)) return nodes[map_marked_node(child)].first_child;
    return child;
}

// The opposite way: a marked parent is the lower node of a pair, so the step leaves from its
// partner. For D above, the raw parent is L, its partner is U and the result is A.
inline int32_t CDB_RE_ROUTING::parent_node(int32_t node) const {
    const int32_t parent = nodes[node].parent;
    if (parent != CDB_RE_NONE && is_marked(parent)) return nodes[map_marked_node(parent)].parent;
    return parent;
}

// Joins the child lists on both sides of a pair into one run. In the example above, B is followed
// by marked U, which gives D; E ends the list under marked L, which gives C, the sibling of U.
inline int32_t CDB_RE_ROUTING::next_sibling_node(int32_t node) const {
    const int32_t next = nodes[node].next_sibling;
    if (next == CDB_RE_NONE) {
        const int32_t parent = nodes[node].parent;
        if (parent == CDB_RE_NONE || !is_marked(parent)) return CDB_RE_NONE;
        int32_t sibling = nodes[map_marked_node(parent)].next_sibling;
        while (sibling != CDB_RE_NONE && is_marked(sibling)) {
            const int32_t partner = map_marked_node(sibling);
            // Another pair's children come next. A partner equal to the parent just left is passed
            // over instead, since entering it would lead back to the start of this node's own
            // list.
            if (partner != parent) return nodes[partner].first_child;
            sibling = nodes[sibling].next_sibling;
        }
        return sibling;
    }
    if (!is_marked(next)) return next;
    // A marked record with a parent is replaced by its partner's children. One without a parent is
    // in the chain of roots, where marked records are passed over and not entered.
    if (nodes[next].parent != CDB_RE_NONE) return nodes[map_marked_node(next)].first_child;
    int32_t root = next;
    while (root != CDB_RE_NONE && is_marked(root)) root = nodes[root].next_sibling;
    return root;
}

namespace cdb_re_routing_detail {
// The id list of the terminal's entry when its first node carries the logical port (and, when
// filtered, is not marked); the empty list otherwise.
inline const CDB_RE_ROUTE_IDS& term_ids(const CDB_RE_ROUTING& routing, const void* terminal,
                                        const CDB_ATOM_LOGICAL_PORT& port, bool filtered) {
    // Each failed test returns the routing's own empty list, so callers can use the reference
    // without a null check.
    if (routing.term_table.empty()) return routing.empty_list;
    auto entry = routing.term_table.find(terminal);
    if (entry == routing.term_table.end() || entry->value.empty()) return routing.empty_list;
    const int32_t first = entry->value.front();
    // Only the first id is tested; later ids in a filtered list may still be marked.
    if (filtered && routing.is_marked(first)) return routing.empty_list;
    const int32_t element = routing.nodes[first].value;
    // Must precede the cast below, which would turn a negative value into a huge index.
    if (element < 0) return routing.empty_list;
    const CDB_RE_PORT& record = routing.ports[static_cast<size_t>(element)];
    if (record.atom_id != port.atom_id || record.port != port.port || record.literal != port.literal) {
        return routing.empty_list;
    }
    return entry->value;
}
inline int32_t first_id(const CDB_RE_ROUTE_IDS& ids) { return ids.empty() ? CDB_RE_NONE : ids.front(); }
}  // namespace cdb_re_routing_detail

inline const CDB_RE_ROUTE_IDS& CDB_RE_ROUTING::find_term_node_unfiltered(const void* terminal,
                                                                        const CDB_ATOM_LOGICAL_PORT& port) const {
    TAVRO_ASSERT_AT(m_atom_netlist, 278);
    return cdb_re_routing_detail::term_ids(*this, terminal, port, false);
}

inline const CDB_RE_ROUTE_IDS& CDB_RE_ROUTING::find_term_node(const void* terminal,
                                                             const CDB_ATOM_LOGICAL_PORT& port) const {
    TAVRO_ASSERT_AT(m_atom_netlist, 290);
    return cdb_re_routing_detail::term_ids(*this, terminal, port, true);
}

inline int32_t CDB_RE_ROUTING::term_node(const void* terminal, const CDB_ATOM_LOGICAL_PORT& port) const {
    TAVRO_ASSERT_AT(m_atom_netlist, 257);
    return cdb_re_routing_detail::first_id(find_term_node(terminal, port));
}

// The terminal pointer is the table key, and the logical port built from it must also match the
// record; otherwise the result is CDB_RE_NONE.
inline int32_t CDB_RE_ROUTING::iterm_node(const CDB_ATOM_ITERM* iterm) const {
    const CDB_ATOM_LOGICAL_PORT port(iterm);
    TAVRO_ASSERT_AT(m_atom_netlist, 257);
    return cdb_re_routing_detail::first_id(find_term_node(iterm, port));
}

// Unlike iterm_node this uses the unfiltered look-up, so it can return a marked node.
inline int32_t CDB_RE_ROUTING::get_first_iterm_route_id(const CDB_ATOM_ITERM* iterm) const {
    const CDB_ATOM_LOGICAL_PORT port(iterm);
    TAVRO_ASSERT_AT(m_atom_netlist, 257);
    return cdb_re_routing_detail::first_id(find_term_node_unfiltered(iterm, port));
}

// ---- Tree steps in the view ------------------------------------------------------------------

// The first node below (or at) the node that has no first child in the view.
inline int32_t cdb_re_routing_leftmost_leaf(const CDB_RE_ROUTING& routing, int32_t node) {
    for (int32_t child = routing.first_child_node(node); child != CDB_RE_NONE; child = routing.first_child_node(node)) {
        node = child;
    }
    return node;
}

// Goes down first, then sideways, then climbs until an ancestor has a next sibling. In the tree
// A(B(C), D), C has neither child nor sibling, so the climb asks B and finds D. No subtree bounds
// the step; a range needs cdb_re_routing_subtree_end as its end.
inline int32_t cdb_re_routing_preorder_next(const CDB_RE_ROUTING& routing, int32_t node) {
    int32_t next = routing.first_child_node(node);
    if (next != CDB_RE_NONE) return next;
    next = routing.next_sibling_node(node);
    int32_t up = routing.parent_node(node);
    while (next == CDB_RE_NONE) {
        if (up == CDB_RE_NONE) return CDB_RE_NONE;
        next = routing.next_sibling_node(up);
        up = routing.parent_node(up);
    }
    return next;
}

// A parent comes after its children: a remaining sibling is entered at its leftmost leaf, and only
// without one does the walk rise. A(B(C), D) gives C, B, D, A.
inline int32_t cdb_re_routing_postorder_next(const CDB_RE_ROUTING& routing, int32_t node) {
    const int32_t sibling = routing.next_sibling_node(node);
    if (sibling == CDB_RE_NONE) return routing.parent_node(node);
    return cdb_re_routing_leftmost_leaf(routing, sibling);
}

// The next leaf after `node` in post-order below `stop`, or -1 at the end.
inline int32_t cdb_re_routing_leaf_next(const CDB_RE_ROUTING& routing, int32_t node, int32_t stop) {
    // A leaf that is also the stop node is the whole range; stepping on would leave the subtree.
    if (node == stop) return CDB_RE_NONE;
    int32_t next = cdb_re_routing_postorder_next(routing, cdb_re_routing_leftmost_leaf(routing, node));
    // Passes over inner nodes. In A(B(C), D) with stop A, the step from C reaches B, which has a
    // child, and goes on to D; from D it reaches A and ends.
    while (next != stop && next != CDB_RE_NONE && routing.nodes[next].first_child != CDB_RE_NONE) {
        const int32_t sibling = routing.next_sibling_node(next);
        next = sibling == CDB_RE_NONE ? routing.parent_node(next) : cdb_re_routing_leftmost_leaf(routing, sibling);
    }
    return next == stop ? CDB_RE_NONE : next;
}

// The position after the node's subtree in pre-order (the next node that is not below it).
inline int32_t cdb_re_routing_subtree_end(const CDB_RE_ROUTING& routing, int32_t node) {
    int32_t next = routing.next_sibling_node(node);
    for (int32_t up = routing.parent_node(node); next == CDB_RE_NONE && up != CDB_RE_NONE; up = routing.parent_node(up)) {
        next = routing.next_sibling_node(up);
    }
    return next;
}

// ---- Iterators -----------------------------------------------------------------------------

template <class STEP>
class CDB_RE_ROUTING_TREE_ITERATOR {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = int32_t;
    using reference = int32_t;
    using pointer = void;
    using difference_type = std::ptrdiff_t;

    CDB_RE_ROUTING_TREE_ITERATOR() = default;
    // CDB_RE_NONE serves as an end position but must not be advanced, because the step uses the id
    // as an index.
    CDB_RE_ROUTING_TREE_ITERATOR(const CDB_RE_ROUTING* routing, int32_t node) : m_routing(routing), m_node(node) {}
    int32_t operator*() const { return m_node; }
    CDB_RE_ROUTING_TREE_ITERATOR& operator++() {
        m_node = STEP::next(*m_routing, m_node);
        return *this;
    }
    bool operator==(const CDB_RE_ROUTING_TREE_ITERATOR& other) const { return m_node == other.m_node; }

private:
    const CDB_RE_ROUTING* m_routing = nullptr;
    int32_t m_node = CDB_RE_NONE;
};

struct CDB_RE_PREORDER_STEP {
    static int32_t next(const CDB_RE_ROUTING& r, int32_t n) { return cdb_re_routing_preorder_next(r, n); }
};
struct CDB_RE_POSTORDER_STEP {
    static int32_t next(const CDB_RE_ROUTING& r, int32_t n) { return cdb_re_routing_postorder_next(r, n); }
};
using CDB_RE_ROUTING_PREORDER_ITERATOR = CDB_RE_ROUTING_TREE_ITERATOR<CDB_RE_PREORDER_STEP>;
using CDB_RE_ROUTING_POSTORDER_ITERATOR = CDB_RE_ROUTING_TREE_ITERATOR<CDB_RE_POSTORDER_STEP>;

// The step must know the root of the walk, m_stop, or it would climb out of the subtree and report
// leaves beyond it.
class CDB_RE_ROUTING_LEAF_ITERATOR {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = int32_t;
    using reference = int32_t;
    using pointer = void;
    using difference_type = std::ptrdiff_t;

    CDB_RE_ROUTING_LEAF_ITERATOR() = default;
    CDB_RE_ROUTING_LEAF_ITERATOR(const CDB_RE_ROUTING* routing, int32_t node, int32_t stop)
        : m_routing(routing), m_node(node), m_stop(stop) {}
    int32_t operator*() const { return m_node; }
    CDB_RE_ROUTING_LEAF_ITERATOR& operator++() {
        m_node = cdb_re_routing_leaf_next(*m_routing, m_node, m_stop);
        return *this;
    }
    bool operator==(const CDB_RE_ROUTING_LEAF_ITERATOR& other) const { return m_node == other.m_node; }

private:
    const CDB_RE_ROUTING* m_routing = nullptr;
    int32_t m_node = CDB_RE_NONE;
    int32_t m_stop = CDB_RE_NONE;
};

template <class ITERATOR>
struct CDB_RE_ROUTING_RANGE {
    ITERATOR first;
    ITERATOR last;
    ITERATOR begin() const { return first; }
    ITERATOR end() const { return last; }
};

// The subtree of a node in pre-order, in post-order, and its leaves (the node itself when it is a
// leaf of the view).
inline CDB_RE_ROUTING_RANGE<CDB_RE_ROUTING_PREORDER_ITERATOR> cdb_re_routing_preorder(const CDB_RE_ROUTING& routing,
                                                                                    int32_t node) {
    // The end is the first node outside the subtree, computed before the walk, so relinking nodes
    // meanwhile could make the walk miss it.
    return {{&routing, node}, {&routing, cdb_re_routing_subtree_end(routing, node)}};
}
// The node itself comes last, so the end is the step after it. For B in A(B(C), D) the range is C,
// B and the end is D.
inline CDB_RE_ROUTING_RANGE<CDB_RE_ROUTING_POSTORDER_ITERATOR> cdb_re_routing_postorder(const CDB_RE_ROUTING& routing,
                                                                                      int32_t node) {
    return {{&routing, cdb_re_routing_leftmost_leaf(routing, node)},
            {&routing, cdb_re_routing_postorder_next(routing, node)}};
}
inline CDB_RE_ROUTING_RANGE<CDB_RE_ROUTING_LEAF_ITERATOR> cdb_re_routing_leaves(const CDB_RE_ROUTING& routing,
                                                                              int32_t node) {
    // The leaf step reports its end as CDB_RE_NONE whatever follows the subtree, so the end is
    // fixed.
    return {{&routing, cdb_re_routing_leftmost_leaf(routing, node), node}, {&routing, CDB_RE_NONE, node}};
}

// Copies the node ids of a leaf range into `out`; returns the position after the last.
inline int32_t* cdb_re_routing_copy_route_ids(const CDB_RE_ROUTING_RANGE<CDB_RE_ROUTING_LEAF_ITERATOR>& leaves,
                                              int32_t* out) {
    // The caller provides the room; cdb_re_routing_count_route_ids gives the number of ids.
    for (int32_t node : leaves) *out++ = node;
    return out;
}
inline size_t cdb_re_routing_count_route_ids(const CDB_RE_ROUTING_RANGE<CDB_RE_ROUTING_LEAF_ITERATOR>& leaves) {
    size_t count = 0;
    for (auto it = leaves.begin(); it != leaves.end(); ++it) ++count;
    return count;
}

// Records that are not free, in id order.
class CDB_RE_ROUTING_LIVE_NODE_ITERATOR {
public:
    CDB_RE_ROUTING_LIVE_NODE_ITERATOR(const std::vector<CDB_RE_NODE>* nodes, int32_t index) : m_nodes(nodes), m_index(index) {
        skip_free();
    }
    int32_t operator*() const { return m_index; }
    CDB_RE_ROUTING_LIVE_NODE_ITERATOR& operator++() {
        ++m_index;
        skip_free();
        return *this;
    }
    bool operator==(const CDB_RE_ROUTING_LIVE_NODE_ITERATOR& other) const { return m_index == other.m_index; }

private:
    // The prev_sibling link doubles as the free flag. Marked nodes are still reported here, unlike
    // in CDB_RE_ROUTING_NODE_ITERATOR.
    void skip_free() {
        const auto count = static_cast<int32_t>(m_nodes->size());
        while (m_index < count && (*m_nodes)[m_index].prev_sibling == CDB_RE_FREE_RECORD) ++m_index;
    }
    const std::vector<CDB_RE_NODE>* m_nodes;
    int32_t m_index;
};

// Records that are neither free nor marked, in id order up to the end index.
class CDB_RE_ROUTING_NODE_ITERATOR {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = int32_t;
    using reference = int32_t;
    using pointer = void;
    using difference_type = std::ptrdiff_t;

    CDB_RE_ROUTING_NODE_ITERATOR() = default;
    // The end is fixed at construction, so records appended later are not visited.
    CDB_RE_ROUTING_NODE_ITERATOR(const CDB_RE_ROUTING* routing, int32_t index, int32_t end)
        : m_routing(routing), m_index(index), m_end(end) {
        skip_hidden();
    }
    int32_t operator*() const { return m_index; }
    CDB_RE_ROUTING_NODE_ITERATOR& operator++() {
        ++m_index;
        skip_hidden();
        return *this;
    }
    bool operator==(const CDB_RE_ROUTING_NODE_ITERATOR& other) const { return m_index == other.m_index; }

private:
    // The bound is tested first so that no id past the end is looked up, and a free record is not
    // asked for its mark.
    void skip_hidden() {
        while (m_index < m_end && (m_routing->is_free(m_index) || m_routing->is_marked(m_index))) ++m_index;
    }
    const CDB_RE_ROUTING* m_routing = nullptr;
    int32_t m_index = 0;
    int32_t m_end = 0;
};

inline CDB_RE_ROUTING_RANGE<CDB_RE_ROUTING_NODE_ITERATOR> cdb_re_routing_live_node_range(const CDB_RE_ROUTING& routing) {
    const int32_t end = routing.route_ids_end();
    return {{&routing, 0, end}, {&routing, end, end}};
}

// Node positions that the predicate (a callable on a node id) accepts.
template <class PREDICATE>
class CDB_RE_ROUTING_FILTERED_NODE_ITERATOR {
public:
    // Only a pointer to the predicate is kept, so the predicate must outlive the iterator.
    CDB_RE_ROUTING_FILTERED_NODE_ITERATOR(const PREDICATE* predicate, CDB_RE_ROUTING_NODE_ITERATOR current,
                                          CDB_RE_ROUTING_NODE_ITERATOR begin, CDB_RE_ROUTING_NODE_ITERATOR end)
        : m_predicate(predicate), m_current(current), m_begin(begin), m_end(end) {
        skip_rejected();
    }
    int32_t operator*() const { return *m_current; }
    CDB_RE_ROUTING_FILTERED_NODE_ITERATOR& operator++() {
        ++m_current;
        skip_rejected();
        return *this;
    }
    bool operator==(const CDB_RE_ROUTING_FILTERED_NODE_ITERATOR& other) const { return m_current == other.m_current; }

private:
    // Testing the end first keeps the predicate from being called on the end position. With
    // visible ids 3, 4 and 7 and a predicate that accepts ids above 5, the walk starts at 7.
    void skip_rejected() {
        while (!(m_current == m_end) && !(*m_predicate)(*m_current)) ++m_current;
    }
    const PREDICATE* m_predicate;
    CDB_RE_ROUTING_NODE_ITERATOR m_current;
    CDB_RE_ROUTING_NODE_ITERATOR m_begin;
    CDB_RE_ROUTING_NODE_ITERATOR m_end;
};
