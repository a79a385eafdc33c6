#pragma once
// KGL::DFS: depth-first search over a KGL::ADJACENCY_LIST with one explicit stack of node ids, so
// its depth does not depend on the call stack. Every node id is pushed first, the highest on top;
// expanding a WHITE node pushes the targets of its out-edges in out-list order, so the target of
// the last out-edge is expanded first. A node may sit on the stack several times; the copies
// found GREY or BLACK later are finished or dropped. Colours and edge classes are two bits each.
//
// KGL::topological_sort(graph, order_out): true and every node id written to order_out (room for
// the node count), each edge's source before its target, when the graph has no cycle; false and
// order_out untouched otherwise (a self-loop is a cycle). A caller that sorts many graphs passes a
// TOPOLOGICAL_SORT_SCRATCH, whose storage the sorts reuse.
#include "tavro_internal_error.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace KGL {

enum class NODE_COLOR : uint8_t { WHITE = 0, GREY = 1, BLACK = 3 };
enum class EDGE_CLASS : uint8_t { TREE_EDGE = 0, BACK_EDGE = 1, FORWARD_EDGE = 2, CROSS_EDGE = 3 };

namespace dfs_detail {

[[noreturn]] inline void fail(const char* condition, int line) { tavro_internal_error(condition, "h/kgl_dfs_detail_sys", line); }

// Two bits per element, all clear at the start.
class TWO_BIT_ARRAY {
public:
    void assign_clear(size_t count) { m_words.assign((count + 31) / 32, 0); }
    unsigned get(size_t index) const { return (m_words[index / 32] >> shift(index)) & 3u; }
    void set(size_t index, unsigned bits) {
        uint64_t& word = m_words[index / 32];
        word = (word & ~(uint64_t{3} << shift(index))) | (uint64_t{bits} << shift(index));
    }

private:
    static unsigned shift(size_t index) { return static_cast<unsigned>(index % 32) * 2; }
    std::vector<uint64_t> m_words;
};

// The one traversal of DFS and topological_sort: every node id pushed first, the highest on top;
// expanding a WHITE node colours it GREY, reports it, then reports each out-edge with its target's
// colour and pushes the WHITE targets; a GREY node met again on top turns BLACK and is reported
// finished. Colours are the only state the walk keeps.
template <class GRAPH, class ON_DISCOVER, class ON_EDGE, class ON_FINISH>
void walk(const GRAPH& graph, TWO_BIT_ARRAY& colors, std::vector<int>& stack, ON_DISCOVER&& on_discover,
          ON_EDGE&& on_edge, ON_FINISH&& on_finish) {
    constexpr auto grey = static_cast<unsigned>(NODE_COLOR::GREY), black = static_cast<unsigned>(NODE_COLOR::BLACK);
    // Every node once, then at most one push per edge: the stack never moves.
    stack.clear();
    stack.reserve(static_cast<size_t>(graph.get_num_node_ids()) + static_cast<size_t>(graph.get_num_edge_ids()));
    for (int node : graph.node_ids()) stack.push_back(node);
    while (!stack.empty()) {
        const int top = stack.back();
        const unsigned color = colors.get(static_cast<size_t>(top));
        if (color != static_cast<unsigned>(NODE_COLOR::WHITE)) {
            stack.pop_back();
            if (color == black) continue;
            colors.set(static_cast<size_t>(top), black);
            on_finish(top);
            continue;
        }
        colors.set(static_cast<size_t>(top), grey);
        on_discover(top);
        for (int edge = graph.first_out_edge(top); edge != -1; edge = graph.next_out_edge(edge)) {
            const int target = graph.get_edge_dst(edge);
            const auto target_color = static_cast<NODE_COLOR>(colors.get(static_cast<size_t>(target)));
            on_edge(edge, top, target, target_color);
            if (target_color == NODE_COLOR::WHITE) stack.push_back(target);
        }
    }
}

}  // namespace dfs_detail

// The colour stored as two bits; the pattern 2 is no colour.
inline NODE_COLOR node_color_of_bits(unsigned bits) {
    if (bits == 2) dfs_detail::fail("Invalid NODE_COLOR", __LINE__);
    return static_cast<NODE_COLOR>(bits);
}

template <class GRAPH>
class DFS {
public:
    explicit DFS(const GRAPH* graph) : m_ptr(graph) {}

    // Sizes the tables for the graph and clears them.
    void init() {
        if (m_ptr == nullptr) dfs_detail::fail("m_ptr != 0", __LINE__);
        const int node_count = m_ptr->get_num_node_ids();
        m_time = 0;
        m_nodes.assign(node_count, NODE_STATE{});
        m_colors.assign_clear(node_count);
        m_edge_classes.assign_clear(m_ptr->get_num_edge_ids());
        m_class_count.fill(0);
        m_first_edge_of_class.fill(-1);
        m_source_of_first_edge.fill(-1);
        m_discovery_order.clear();
        m_discovery_order.reserve(node_count);
        m_finish_order.clear();
        m_finish_order.reserve(node_count);
    }

    // Searches from every node, the highest id first; the finish order ends reversed.
    void run() {
        std::vector<int> stack;
        dfs_detail::walk(
            *m_ptr, m_colors, stack,
            [&](int node) {
                m_nodes[node].discovery_time = ++m_time;
                m_discovery_order.push_back(node);
            },
            [&](int edge, int source, int target, NODE_COLOR target_color) {
                switch (target_color) {
                    case NODE_COLOR::GREY:
                        record(edge, source, EDGE_CLASS::BACK_EDGE);
                        break;
                    case NODE_COLOR::BLACK:
                        // A forward edge would need a target discovered after `source`; but
                        // `source` was discovered just now, after every node discovered so far.
                        record(edge, source, EDGE_CLASS::CROSS_EDGE);
                        break;
                    case NODE_COLOR::WHITE:
                        record(edge, source, EDGE_CLASS::TREE_EDGE);
                        m_nodes[target].parent = source;
                        m_nodes[target].parent_edge = edge;
                        break;
                }
            },
            [&](int node) {
                m_nodes[node].finish_time = ++m_time;
                m_finish_order.push_back(node);
            });
        std::reverse(m_finish_order.begin(), m_finish_order.end());
    }

    NODE_COLOR color_of(int node) const { return node_color_of_bits(m_colors.get(node)); }
    EDGE_CLASS class_of(int edge) const { return static_cast<EDGE_CLASS>(m_edge_classes.get(edge)); }
    int class_count(EDGE_CLASS edge_class) const { return m_class_count[index(edge_class)]; }
    int first_edge_of_class(EDGE_CLASS edge_class) const { return m_first_edge_of_class[index(edge_class)]; }
    int source_of_first_edge(EDGE_CLASS edge_class) const { return m_source_of_first_edge[index(edge_class)]; }
    int discovery_time(int node) const { return m_nodes[node].discovery_time; }
    int finish_time(int node) const { return m_nodes[node].finish_time; }
    int parent(int node) const { return m_nodes[node].parent; }
    int parent_edge(int node) const { return m_nodes[node].parent_edge; }
    const std::vector<int>& discovery_order() const { return m_discovery_order; }
    const std::vector<int>& finish_order() const { return m_finish_order; }

private:
    // What the search records of one node, kept together so that a node costs one cache line.
    struct NODE_STATE {
        int discovery_time = -1;
        int finish_time = -1;
        int parent = -1;  // the node that last pushed this one by a tree edge
        int parent_edge = -1;
    };

    static size_t index(EDGE_CLASS edge_class) { return static_cast<size_t>(edge_class); }
    void set_color(int node, NODE_COLOR color) { m_colors.set(node, static_cast<unsigned>(color)); }
    void record(int edge, int source, EDGE_CLASS edge_class) {
        m_edge_classes.set(edge, static_cast<unsigned>(edge_class));
        if (m_class_count[index(edge_class)]++ == 0) {
            m_first_edge_of_class[index(edge_class)] = edge;
            m_source_of_first_edge[index(edge_class)] = source;
        }
    }

    const GRAPH* m_ptr;
    int m_time = 0;
    std::vector<NODE_STATE> m_nodes;
    std::vector<int> m_discovery_order;
    std::vector<int> m_finish_order;
    dfs_detail::TWO_BIT_ARRAY m_colors;
    dfs_detail::TWO_BIT_ARRAY m_edge_classes;
    std::array<int, 4> m_class_count{};
    std::array<int, 4> m_first_edge_of_class{};
    std::array<int, 4> m_source_of_first_edge{};
};

struct TOPOLOGICAL_SORT_SCRATCH {
    dfs_detail::TWO_BIT_ARRAY colors;
    std::vector<int> stack;
    std::vector<int> finish_order;
};

template <class GRAPH>
bool topological_sort(const GRAPH* graph, int* order_out, TOPOLOGICAL_SORT_SCRATCH& scratch) {
    if (graph == nullptr) dfs_detail::fail("ptr != 0", __LINE__);
    // The search's finish order alone: no times, parents or edge classes to keep.
    scratch.colors.assign_clear(static_cast<size_t>(graph->get_num_node_ids()));
    std::vector<int>& finish_order = scratch.finish_order;
    finish_order.clear();
    finish_order.reserve(static_cast<size_t>(graph->get_num_node_ids()));
    bool cycle = false;
    dfs_detail::walk(
        *graph, scratch.colors, scratch.stack, [](int) {},
        [&](int, int, int, NODE_COLOR target_color) { cycle = cycle || target_color == NODE_COLOR::GREY; },
        [&](int node) { finish_order.push_back(node); });
    if (cycle) return false;
    std::reverse_copy(finish_order.begin(), finish_order.end(), order_out);
    return true;
}

template <class GRAPH>
bool topological_sort(const GRAPH* graph, int* order_out) {
    TOPOLOGICAL_SORT_SCRATCH scratch;
    return topological_sort(graph, order_out, scratch);
}

}  // namespace KGL
