#include "fitter/route/fitter_route_fanout.h"

#include "ddb/ddb_dygr_route_graph.h"

#include <algorithm>

// The driver's row is decoded in blocks, each with one look at the edges kept aside: a clock spine's
// row holds hundreds of far edges, and reading them one at a time searches the aside list for each.
DYGR_GRAPH_TYPE route_edge_type(const ROUTE_DEVICE& device, uint32_t driver, uint32_t node) {
    constexpr uint32_t BLOCK = 64;
    const DYGR_ROUTE_GRAPH& graph = device.graph();
    const DYGR_ROUTE_ELEMENT& element = device.element(driver);
    const DYGR_PACKED_ROWS& rows = graph.fanout_rows();
    const size_t tile = rows.tile(uint32_t(device.x(driver)), uint32_t(device.y(driver)));
    const uint32_t size = element.get_fanout_size_incl_purely_redundant_edges();
    uint32_t block[BLOCK];
    for (uint32_t at = 0; at < size; at += BLOCK) {
        const uint32_t count = std::min(BLOCK, size - at);
        rows.nodes(graph.fanout_row_begin(driver) + at, count, tile, block);
        if (const uint32_t* found = std::find(block, block + count, node); found != block + count)
            return element.get_fanout_graph_type(at + uint32_t(found - block));
    }
    return DYGR_GRAPH_TYPE_NONE;
}

ROUTE_FANOUT_ROOM::ROUTE_FANOUT_ROOM(const ROUTE_DEVICE& device, const ROUTE_SOURCE& source,
                                     const std::vector<ROUTE_TREE_NODE>& tree)
    : m_device(device), m_source(source) {
    grow(tree);
}

// A child is taken in after its parent, so the parent's limit is known when its children count.
void ROUTE_FANOUT_ROOM::grow(const std::vector<ROUTE_TREE_NODE>& tree) {
    for (size_t t = m_children.size(); t < tree.size(); ++t) {
        const int32_t parent = tree[t].parent;
        bool fabric_fed = false;
        if (parent >= 0 || !m_source.in_tree) {  // else it hangs below the net's terminal
            const uint32_t driver = parent >= 0 ? tree[static_cast<size_t>(parent)].node : m_source.node;
            fabric_fed = route_edge_type(m_device, driver, tree[t].node) == DYGR_GRAPH_TYPE_CRF;
        }
        if (fabric_fed) ++(parent >= 0 ? m_children[static_cast<size_t>(parent)] : m_source_children);
        m_children.push_back(0);
        m_limit.push_back(m_device.fanout_limit(tree[t].node, !fabric_fed));
    }
}
