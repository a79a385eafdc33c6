#include "fitter/route/fitter_route_fanout.h"

ROUTE_FANOUT_ROOM::ROUTE_FANOUT_ROOM(const ROUTE_DEVICE& device, const ROUTE_SOURCE& source,
                                     const std::vector<ROUTE_TREE_NODE>& tree)
    : m_tree_room(tree.size()) {
    std::vector<int> children(tree.size(), 0);
    std::vector<bool> fabric_fed(tree.size(), false);
    int source_children = 0;
    for (size_t t = 0; t < tree.size(); ++t) {
        const int32_t parent = tree[t].parent;
        if (parent < 0 && source.in_tree) continue;  // hangs below the net's terminal
        const uint32_t driver = parent >= 0 ? tree[static_cast<size_t>(parent)].node : source.node;
        if (device.graph().get_edge_graph_type(driver, tree[t].node) != DYGR_GRAPH_TYPE_CRF) continue;
        fabric_fed[t] = true;
        ++(parent >= 0 ? children[static_cast<size_t>(parent)] : source_children);
    }
    for (size_t t = 0; t < tree.size(); ++t)
        m_tree_room[t] = children[t] < device.fanout_limit(tree[t].node, !fabric_fed[t]);
    m_source_room = source.in_tree || source_children < device.fanout_limit(source.node, false);
}
