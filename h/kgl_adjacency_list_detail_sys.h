#pragma once
// KGL::ADJACENCY_LIST<NodeValue, EdgeValue>: a directed graph whose ids are dense ints from 0 in
// the order of addition (-1: none). Every node keeps its out-edges and its in-edges as singly
// linked lists in the order of addition. A node's record holds its value with the first and last
// links of both lists; an edge's record holds its ends and the next links of both lists, so that a
// walk along a list reads one small record per edge; edge values lie in an array of their own,
// read only where a walk needs them. Parallel edges and self-loops are allowed. A finalized list
// takes no more nodes or edges.
#include "tavro_internal_error.h"

#include <cstddef>
#include <ranges>
#include <vector>

namespace KGL {

inline constexpr int INVALID_ID = -1;

template <class NodeValue, class EdgeValue>
class ADJACENCY_LIST {
public:
    // One link of a node's out-list and one of its in-list.
    struct LINKS {
        int out = INVALID_ID;
        int in = INVALID_ID;
    };
    struct NODE {
        NodeValue value;
        LINKS first;
        LINKS last;
    };
    struct EDGE {
        int src;
        int dst;
        LINKS next;
    };

    explicit ADJACENCY_LIST(int num_nodes = 0, const NodeValue& value = NodeValue{}) {
        if (num_nodes < 0) fail("num_nodes >= 0", __LINE__);
        m_nodes.assign(num_nodes, NODE{value, {}, {}});
    }

    int add_node(const NodeValue& value) {
        if (is_finalized()) fail("!is_finalized()", __LINE__);
        m_nodes.push_back(NODE{value, {}, {}});
        return static_cast<int>(m_nodes.size()) - 1;
    }

    // Makes room for that many nodes and edges in all, so that adding up to them moves nothing.
    void reserve(int num_nodes, int num_edges) {
        m_nodes.reserve(num_nodes);
        m_edges.reserve(num_edges);
        m_edge_values.reserve(num_edges);
    }

    // Appends the edge to the end of src's out-list and of dst's in-list; both must be node ids.
    int add_edge(int src, int dst, const EdgeValue& value) {
        if (is_finalized()) fail("!is_finalized()", __LINE__);
        m_edges.push_back({src, dst, {}});
        m_edge_values.push_back(value);
        return link_last_edge();
    }
    // The same with a value-initialised value, made in place for the caller to fill.
    int add_edge(int src, int dst) {
        if (is_finalized()) fail("!is_finalized()", __LINE__);
        m_edges.push_back({src, dst, {}});
        m_edge_values.emplace_back();
        return link_last_edge();
    }

    // The first edge from src to dst, or -1. Walks src's out-list and dst's in-list side by side,
    // so that it stops when the shorter one ends.
    int find_edge(int src, int dst) const {
        for (int out = m_nodes[src].first.out, in = m_nodes[dst].first.in; out != INVALID_ID && in != INVALID_ID;
             out = m_edges[out].next.out, in = m_edges[in].next.in) {
            if (m_edges[out].dst == dst) return out;
            if (m_edges[in].src == src) return in;
        }
        return INVALID_ID;
    }

    // Removes every node and edge and takes them again; the storage is kept for the next ones.
    void clear() {
        m_nodes.clear();
        m_edges.clear();
        m_edge_values.clear();
        m_finalized = false;
    }

    // Takes no more nodes or edges.
    void finalize() { m_finalized = true; }
    bool is_finalized() const { return m_finalized; }

    bool is_valid_node_id(int node) const { return node >= 0 && node < get_num_node_ids(); }
    int get_num_valid_node_ids() const { return get_num_node_ids(); }
    int get_num_node_ids() const { return static_cast<int>(m_nodes.size()); }
    int get_num_edge_ids() const { return static_cast<int>(m_edges.size()); }

    const NodeValue& get_node_value(int node) const { return m_nodes[node].value; }
    int get_edge_src(int edge) const { return m_edges[edge].src; }
    int get_edge_dst(int edge) const { return m_edges[edge].dst; }
    EdgeValue& get_edge_value(int edge) { return m_edge_values[edge]; }
    const EdgeValue& get_edge_value(int edge) const { return m_edge_values[edge]; }

    int first_out_edge(int node) const { return m_nodes[node].first.out; }
    int next_out_edge(int edge) const { return m_edges[edge].next.out; }
    int first_in_edge(int node) const { return m_nodes[node].first.in; }
    int next_in_edge(int edge) const { return m_edges[edge].next.in; }

    auto node_ids() const { return std::views::iota(0, get_num_node_ids()); }
    auto edge_ids() const { return std::views::iota(0, get_num_edge_ids()); }

private:
    [[noreturn]] static void fail(const char* condition, int line) {
        tavro_internal_error(condition, "h/kgl_adjacency_list_detail_sys", line);
    }
    // Appends the last edge to its source's out-list and its target's in-list.
    int link_last_edge() {
        const int edge = get_num_edge_ids() - 1;
        NODE& source = m_nodes[m_edges[edge].src];
        (source.last.out == INVALID_ID ? source.first.out : m_edges[source.last.out].next.out) = edge;
        source.last.out = edge;
        NODE& target = m_nodes[m_edges[edge].dst];
        (target.last.in == INVALID_ID ? target.first.in : m_edges[target.last.in].next.in) = edge;
        target.last.in = edge;
        return edge;
    }

    std::vector<NODE> m_nodes;
    std::vector<EDGE> m_edges;
    std::vector<EdgeValue> m_edge_values;  // by edge id
    bool m_finalized = false;
};

}  // namespace KGL
