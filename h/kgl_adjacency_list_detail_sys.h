#pragma once
// KGL::ADJACENCY_LIST<NodeValue, EdgeValue>: a directed graph whose ids are dense ints from 0 in
// the order of addition (-1: none). Every node keeps its out-edges and its in-edges as doubly
// linked lists in the order of addition, the links held in parallel arrays indexed by node or
// edge id. Parallel edges and self-loops are allowed. A finalized list takes no more nodes or
// edges and no longer keeps the last links.
#include "tavro_internal_error.h"

#include <cstddef>
#include <ranges>
#include <vector>

namespace KGL {

inline constexpr int INVALID_ID = -1;

template <class NodeValue, class EdgeValue>
class ADJACENCY_LIST {
public:
    struct EDGE {
        int src;
        int dst;
        EdgeValue value;
    };
    // One link of a node's or an edge's out-list and one of its in-list.
    struct LINKS {
        int out = INVALID_ID;
        int in = INVALID_ID;
    };

    explicit ADJACENCY_LIST(int num_nodes = 0, const NodeValue& value = NodeValue{}) {
        if (num_nodes < 0) fail("num_nodes >= 0", __LINE__);
        m_node_values.assign(num_nodes, value);
        m_first.resize(num_nodes);
        m_last.resize(num_nodes);
    }

    int add_node(const NodeValue& value) {
        if (is_finalized()) fail("!is_finalized()", __LINE__);
        m_node_values.push_back(value);
        m_first.emplace_back();
        m_last.emplace_back();
        return static_cast<int>(m_node_values.size()) - 1;
    }

    // Makes room for that many nodes and edges in all, so that adding up to them moves nothing.
    void reserve(int num_nodes, int num_edges) {
        m_node_values.reserve(num_nodes);
        m_first.reserve(num_nodes);
        m_last.reserve(num_nodes);
        m_edges.reserve(num_edges);
        m_next.reserve(num_edges);
        m_previous.reserve(num_edges);
    }

    // Appends the edge to the end of src's out-list and of dst's in-list; both must be node ids.
    int add_edge(int src, int dst, const EdgeValue& value) {
        if (is_finalized()) fail("!is_finalized()", __LINE__);
        const int edge = static_cast<int>(m_edges.size());
        m_edges.push_back({src, dst, value});
        const int last_out = m_last[src].out;
        const int last_in = m_last[dst].in;
        m_next.emplace_back();
        m_previous.push_back({last_out, last_in});
        (last_out == INVALID_ID ? m_first[src].out : m_next[last_out].out) = edge;
        (last_in == INVALID_ID ? m_first[dst].in : m_next[last_in].in) = edge;
        m_last[src].out = edge;
        m_last[dst].in = edge;
        return edge;
    }

    // The first edge from src to dst, or -1. Walks src's out-list and dst's in-list side by side,
    // so that it stops when the shorter one ends.
    int find_edge(int src, int dst) const {
        for (int out = m_first[src].out, in = m_first[dst].in; out != INVALID_ID && in != INVALID_ID;
             out = m_next[out].out, in = m_next[in].in) {
            if (m_edges[out].dst == dst) return out;
            if (m_edges[in].src == src) return in;
        }
        return INVALID_ID;
    }

    // Takes no more nodes or edges; releases the last links.
    void finalize() {
        m_last.clear();
        m_last.shrink_to_fit();
    }
    bool is_finalized() const { return m_last.size() != m_node_values.size(); }

    bool is_valid_node_id(int node) const { return node >= 0 && node < get_num_node_ids(); }
    int get_num_valid_node_ids() const { return get_num_node_ids(); }
    int get_num_node_ids() const { return static_cast<int>(m_node_values.size()); }
    int get_num_edge_ids() const { return static_cast<int>(m_edges.size()); }

    const NodeValue& get_node_value(int node) const { return m_node_values[node]; }
    int get_edge_src(int edge) const { return m_edges[edge].src; }
    int get_edge_dst(int edge) const { return m_edges[edge].dst; }
    EdgeValue& get_edge_value(int edge) { return m_edges[edge].value; }
    const EdgeValue& get_edge_value(int edge) const { return m_edges[edge].value; }

    int first_out_edge(int node) const { return m_first[node].out; }
    int next_out_edge(int edge) const { return m_next[edge].out; }
    int first_in_edge(int node) const { return m_first[node].in; }
    int next_in_edge(int edge) const { return m_next[edge].in; }

    auto node_ids() const { return std::views::iota(0, get_num_node_ids()); }
    auto edge_ids() const { return std::views::iota(0, get_num_edge_ids()); }

private:
    [[noreturn]] static void fail(const char* condition, int line) {
        tavro_internal_error(condition, "h/kgl_adjacency_list_detail_sys", line);
    }

    std::vector<NodeValue> m_node_values;
    std::vector<EDGE> m_edges;
    std::vector<LINKS> m_first;     // by node
    std::vector<LINKS> m_next;      // by edge
    std::vector<LINKS> m_last;      // by node
    std::vector<LINKS> m_previous;  // by edge
};

}  // namespace KGL
