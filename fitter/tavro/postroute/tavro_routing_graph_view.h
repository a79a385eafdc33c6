#pragma once
// A routing seen through one top-level graph type of the device routing graph: two wire nodes are
// joined in the view when the device edge between their elements belongs to that graph type.
// Parents, children and siblings are those of the routing's skip view (marked pairs passed over).
#include "db/db_cdb_re.h"

#include <cstdint>

class DYGR_ROUTE_INFO;

class TAVRO_ROUTING_GRAPH_VIEW {
public:
    // Accepts the nodes that are in the view (the filter of the node range).
    struct CONTAINS {
        const TAVRO_ROUTING_GRAPH_VIEW* view;
        bool operator()(int32_t node) const { return view->contains(node); }
    };
    using NODE_ITERATOR = CDB_RE_ROUTING_FILTERED_NODE_ITERATOR<CONTAINS>;
    using NODE_RANGE = CDB_RE_ROUTING_RANGE<NODE_ITERATOR>;

    TAVRO_ROUTING_GRAPH_VIEW(const CDB_RE_ROUTING* routing, const DYGR_ROUTE_INFO* route_info, int graph_type);
    TAVRO_ROUTING_GRAPH_VIEW(const TAVRO_ROUTING_GRAPH_VIEW&) = delete;
    TAVRO_ROUTING_GRAPH_VIEW& operator=(const TAVRO_ROUTING_GRAPH_VIEW&) = delete;

    const CDB_RE_ROUTING& routing() const { return *m_routing; }

    // The device edge from one element to the other belongs to the view's graph type.
    bool connects(int32_t from_element, int32_t to_element) const;
    // The child is a wire and its link from the node is in the view.
    bool is_view_child(int32_t node, int32_t child) const;
    // The node's parent when that is a wire linked to the node in the view; -1 otherwise.
    int32_t parent(int32_t node) const;
    // The first view child of the node, -1 when it has none.
    int32_t first_view_child(int32_t node) const;
    // A wire node with a view parent or a view child.
    bool contains(int32_t node) const;
    // With a view parent: the next sibling that is a view child of that parent. Without: the next
    // node in pre-order that is a wire without view parent and with a view child. -1 at the end.
    int32_t next(int32_t node) const;
    // The routing's live, unmarked nodes that are in the view, in index order.
    NODE_RANGE nodes() const;

private:
    int32_t element(int32_t node) const { return m_routing->nodes[node].value; }
    bool starts_view_tree(int32_t node) const;

    const CDB_RE_ROUTING* m_routing;
    const DYGR_ROUTE_INFO* m_route_info;
    int m_graph_type;
    CONTAINS m_contains{this};
};
