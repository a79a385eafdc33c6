/*
 * Narrows a stored routing to the links whose device edge has one graph type and walks what is
 * left as a forest. The queries rest on connects, which judges two elements; is_view_child applies
 * it to a link, parent and first_view_child apply that to the routing's own links, and contains,
 * starts_view_tree and next build on those two. No answer is cached, and the routing and route
 * info are held by plain pointer, so both must outlive the view.
 */
#include "postroute/tavro_routing_graph_view.h"

#include "ddb/ddb_dygr.h"

TAVRO_ROUTING_GRAPH_VIEW::TAVRO_ROUTING_GRAPH_VIEW(const CDB_RE_ROUTING* routing, const DYGR_ROUTE_INFO* route_info,
                                                   int graph_type)
    : m_routing(routing), m_route_info(route_info), m_graph_type(graph_type) {}

bool TAVRO_ROUTING_GRAPH_VIEW::connects(int32_t from_element, int32_t to_element) const {
    // Only wires are elements of the device routing graph.
    if (!cdb_re_is_wire_element(from_element) || !cdb_re_is_wire_element(to_element)) return false;
    return m_route_info->get_top_level_graph_from_edge(static_cast<DEV_GID>(from_element),
                                                       static_cast<DEV_GID>(to_element),
                                                       static_cast<DEV_ELEMENT_ENUM>(0)) == m_graph_type;
}

bool TAVRO_ROUTING_GRAPH_VIEW::is_view_child(int32_t node, int32_t child) const {
    return connects(element(node), element(child));
}

int32_t TAVRO_ROUTING_GRAPH_VIEW::parent(int32_t node) const {
    const int32_t up = m_routing->parent_node(node);
    // The link is judged from parent to child, the same direction first_view_child uses, so
    // walking up and walking down agree.
    return up != CDB_RE_NONE && is_view_child(up, node) ? up : CDB_RE_NONE;
}

int32_t TAVRO_ROUTING_GRAPH_VIEW::first_view_child(int32_t node) const {
    int32_t child = m_routing->first_child_node(node);
    while (child != CDB_RE_NONE && !is_view_child(node, child)) child = m_routing->next_sibling_node(child);
    return child;
}

bool TAVRO_ROUTING_GRAPH_VIEW::contains(int32_t node) const {
    return cdb_re_is_wire_element(element(node)) &&
           (parent(node) != CDB_RE_NONE || first_view_child(node) != CDB_RE_NONE);
}

bool TAVRO_ROUTING_GRAPH_VIEW::starts_view_tree(int32_t node) const {
    return cdb_re_is_wire_element(element(node)) && parent(node) == CDB_RE_NONE &&
           first_view_child(node) != CDB_RE_NONE;
}

int32_t TAVRO_ROUTING_GRAPH_VIEW::next(int32_t node) const {
    const int32_t up = parent(node);
    if (up != CDB_RE_NONE) {
        // With children a, b and c under one parent and only b joined by another graph type, the
        // node after a is c.
        int32_t sibling = m_routing->next_sibling_node(node);
        while (sibling != CDB_RE_NONE && !is_view_child(up, sibling)) sibling = m_routing->next_sibling_node(sibling);
        return sibling;
    }
    int32_t candidate = cdb_re_routing_preorder_next(*m_routing, node);
    while (candidate != CDB_RE_NONE && !starts_view_tree(candidate)) {
        candidate = cdb_re_routing_preorder_next(*m_routing, candidate);
    }
    return candidate;
}

TAVRO_ROUTING_GRAPH_VIEW::NODE_RANGE TAVRO_ROUTING_GRAPH_VIEW::nodes() const {
    const auto all = cdb_re_routing_live_node_range(*m_routing);
    // The filter points back to this view, so a range can be used only while the view lives.
    return {NODE_ITERATOR(&m_contains, all.begin(), all.begin(), all.end()),
            NODE_ITERATOR(&m_contains, all.end(), all.begin(), all.end())};
}
