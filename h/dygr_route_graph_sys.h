#pragma once
// The module's edge walks over the device routing graph: the fanout and the fan-in of one element,
// each edge as (source, destination, redundant) with node ids (bit 31 clear). Mode 1 follows the
// template graph; fanout in any other mode reads the element's own edge list, fan-in reads it
// in mode 0 only.
#include "ddb/ddb_dygr_route_graph.h"
#include "tavro_assert_at.h"

#include <cstdint>

struct DYGR_ROUTE_EDGE {
    uint32_t source = 0;
    uint32_t destination = 0;
    bool redundant = false;
    bool operator==(const DYGR_ROUTE_EDGE&) const = default;
};

// The fields both edge walks share: graph, element, edge index, the element's real fanout size,
// the template-graph walk and the mode.
struct DYGR_ROUTE_EDGE_POSITION {
    const DYGR_ROUTE_GRAPH* graph = nullptr;
    uint32_t element_id = 0;
    uint32_t edge_index = 0;
    uint16_t fanout_size = 0;
    DYGR::UDM_TEMPLATE_GRAPH_ITER template_iter;
    int32_t mode = 0;

    DYGR_ROUTE_EDGE_POSITION() = default;
    DYGR_ROUTE_EDGE_POSITION(const DYGR_ROUTE_GRAPH* route_graph, uint32_t element, uint32_t index, int32_t walk_mode)
        : graph(route_graph), element_id(element), edge_index(index),
          fanout_size(static_cast<uint16_t>(route_graph->get_dygr_route_element(element)->get_fanout_size())),
          template_iter(route_graph, element), mode(walk_mode) {}
    const DYGR_ROUTE_ELEMENT& element() const { return *graph->get_dygr_route_element(element_id); }
};

template <class EDGE_OF>
class DYGR_ROUTE_EDGE_ITERATOR {
public:
    DYGR_ROUTE_EDGE_ITERATOR() = default;
    explicit DYGR_ROUTE_EDGE_ITERATOR(const DYGR_ROUTE_EDGE_POSITION& position) : m_position(position) {}
    DYGR_ROUTE_EDGE operator*() const { return EDGE_OF::edge(m_position); }
    DYGR_ROUTE_EDGE_ITERATOR& operator++() {
        ++m_position.edge_index;
        return *this;
    }
    bool operator==(const DYGR_ROUTE_EDGE_ITERATOR& other) const {
        return m_position.element_id == other.m_position.element_id && m_position.edge_index == other.m_position.edge_index;
    }

private:
    DYGR_ROUTE_EDGE_POSITION m_position;
};

struct DYGR_FANOUT_EDGE_OF {
    static DYGR_ROUTE_EDGE edge(const DYGR_ROUTE_EDGE_POSITION& p) {
        const bool flagged = p.graph->has_purely_redundant_edges();
        if (p.mode == 1) {
            return {p.element_id, p.template_iter.follow_to_node_id(p.edge_index), flagged && p.edge_index >= p.fanout_size};
        }
        const DYGR_ROUTE_ELEMENT& element = p.element();
        return {p.element_id, element.get_fanout_incl_purely_redundant_edges(p.edge_index) & ~DEV_GID_ROUTING_BIT,
                flagged && p.edge_index >= element.get_fanout_size()};
    }
};

struct DYGR_FANIN_EDGE_OF {
    static DYGR_ROUTE_EDGE edge(const DYGR_ROUTE_EDGE_POSITION& p) {
        if (p.mode == 0) return {p.element().get_fanin(p.edge_index) & ~DEV_GID_ROUTING_BIT, p.element_id, false};
        if (p.mode == 1) return {p.template_iter.follow_to_node_id(p.edge_index), p.element_id, false};
        tavro_internal_error("Unhandled mode", TAVRO_SOURCE_FILE, 450);
    }
};

using DYGR_ROUTE_FANOUT_ITER = DYGR_ROUTE_EDGE_ITERATOR<DYGR_FANOUT_EDGE_OF>;
using DYGR_ROUTE_GRAPH_FANIN_ITERATOR = DYGR_ROUTE_EDGE_ITERATOR<DYGR_FANIN_EDGE_OF>;

template <class ITERATOR>
struct DYGR_ROUTE_EDGE_RANGE {
    ITERATOR first;
    ITERATOR last;
    ITERATOR begin() const { return first; }
    ITERATOR end() const { return last; }
};

// The fanout edges of an element: in mode 1 those of its template (an element without fanout
// has one virtual edge), otherwise its real edges then its purely redundant ones.
inline DYGR_ROUTE_EDGE_RANGE<DYGR_ROUTE_FANOUT_ITER> dygr_route_fanout(const DYGR_ROUTE_GRAPH& graph,
                                                                     uint32_t node_id, int32_t mode) {
    const DYGR_ROUTE_ELEMENT& element = *graph.get_dygr_route_element(node_id);
    const uint32_t count = mode == 1 ? element.get_udm_offset_array().size()
                                     : element.get_fanout_size_incl_purely_redundant_edges();
    return {DYGR_ROUTE_FANOUT_ITER({&graph, node_id, 0, mode}), DYGR_ROUTE_FANOUT_ITER({&graph, node_id, count, mode})};
}

inline DYGR_ROUTE_EDGE_RANGE<DYGR_ROUTE_GRAPH_FANIN_ITERATOR> dygr_route_fanin(const DYGR_ROUTE_GRAPH& graph,
                                                                             uint32_t node_id, int32_t mode) {
    const uint32_t count = graph.get_dygr_route_element(node_id)->get_fanin_size();
    return {DYGR_ROUTE_GRAPH_FANIN_ITERATOR({&graph, node_id, 0, mode}),
            DYGR_ROUTE_GRAPH_FANIN_ITERATOR({&graph, node_id, count, mode})};
}
