#pragma once
// The real fanouts of one route element: its edges without the purely redundant ones, each
// resolved to the global id of the element it reaches. Fanout kind 0 reads the element's own
// edge list (get_fanout_incl_purely_redundant_edges), kind 1 follows the template graph; any
// other kind is the internal error "unhandled", and reading a fanout at the end of the range the
// internal error "!m_is_end".
#include "ddb/ddb_dygr_route_graph.h"
#include "tavro_assert_at.h"

#include <cstdint>

class DYGR_REAL_FANOUT_ITER {
public:
    DYGR_REAL_FANOUT_ITER(const DYGR_ROUTE_GRAPH& graph, uint32_t node_id, uint32_t index, int fanout_kind)
        : m_graph(&graph), m_node_id(node_id), m_index(index), m_kind(fanout_kind),
          m_is_end(index >= graph.get_dygr_route_element(node_id)->get_fanout_size()) {}

    DEV_GID operator*() const {
        TAVRO_ASSERT_AT(!m_is_end, 212);
        if (m_kind == 0)
            return m_graph->get_dygr_route_element(m_node_id)->get_fanout_incl_purely_redundant_edges(m_index);
        if (m_kind == 1) return dygr_gid_of_node(DYGR::UDM_TEMPLATE_GRAPH_ITER(m_graph, m_node_id).follow_to_node_id(m_index));
        tavro_internal_error("unhandled", TAVRO_SOURCE_FILE, 231);
    }
    DYGR_REAL_FANOUT_ITER& operator++() {
        m_is_end = ++m_index >= m_graph->get_dygr_route_element(m_node_id)->get_fanout_size();
        return *this;
    }
    bool operator==(const DYGR_REAL_FANOUT_ITER& other) const {
        return m_node_id == other.m_node_id && m_index == other.m_index;
    }

private:
    const DYGR_ROUTE_GRAPH* m_graph;
    uint32_t m_node_id;
    uint32_t m_index;
    int m_kind;
    bool m_is_end;
};

struct DYGR_REAL_FANOUT_RANGE {
    DYGR_REAL_FANOUT_ITER first;
    DYGR_REAL_FANOUT_ITER last;
    DYGR_REAL_FANOUT_ITER begin() const { return first; }
    DYGR_REAL_FANOUT_ITER end() const { return last; }
};

// begin_real_fanout to end_real_fanout of the element.
inline DYGR_REAL_FANOUT_RANGE dygr_real_fanouts(const DYGR_ROUTE_GRAPH& graph, uint32_t node_id, int fanout_kind) {
    const uint32_t count = graph.get_dygr_route_element(node_id)->get_fanout_size();
    return {DYGR_REAL_FANOUT_ITER(graph, node_id, 0, fanout_kind), DYGR_REAL_FANOUT_ITER(graph, node_id, count, fanout_kind)};
}
