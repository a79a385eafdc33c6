#include "fitter/route/fitter_route_fanout.h"

ROUTE_FANOUT_ROOM::ROUTE_FANOUT_ROOM(const ROUTE_DEVICE& device, const ROUTE_SOURCE& source,
                                     const std::vector<ROUTE_TREE_NODE>& tree)
    : m_device(device) {
    start(source, tree);
}

void ROUTE_FANOUT_ROOM::start(const ROUTE_SOURCE& source, const std::vector<ROUTE_TREE_NODE>& tree) {
    m_source = source;
    m_source_children = 0;
    m_children.clear();
    m_limit.clear();
    grow(tree);
}

// A child is taken in after its parent, so the parent's limit is known when its children count.
void ROUTE_FANOUT_ROOM::grow(const std::vector<ROUTE_TREE_NODE>& tree) {
    for (size_t t = m_children.size(); t < tree.size(); ++t) {
        const int32_t parent = tree[t].parent;
        bool fabric_fed = false;
        if (parent >= 0 || !m_source.in_tree) {  // else it hangs below the net's terminal
            const uint32_t driver = parent >= 0 ? tree[static_cast<size_t>(parent)].node : m_source.node;
            fabric_fed = m_device.graph().get_edge_graph_type(driver, tree[t].node) == DYGR_GRAPH_TYPE_CRF;
        }
        if (fabric_fed) ++(parent >= 0 ? m_children[static_cast<size_t>(parent)] : m_source_children);
        m_children.push_back(0);
        m_limit.push_back(m_device.fanout_limit(tree[t].node, !fabric_fed));
    }
}
