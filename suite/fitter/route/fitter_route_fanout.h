#pragma once
// Which elements of a net's routing tree may drive one more element within their fanout limits
// (ddb_dev_fanout_limits.h). An element counts the children it drives over core-fabric edges, and
// starts a fabric tree when no core-fabric edge of the tree leads into it. A source outside the
// tree (a register on a routing element) is reached through the fabric by the register's data.
#include "fitter/route/fitter_route_core.h"

#include <vector>

class ROUTE_FANOUT_ROOM {
public:
    ROUTE_FANOUT_ROOM(const ROUTE_DEVICE& device, const ROUTE_SOURCE& source, const std::vector<ROUTE_TREE_NODE>& tree);
    // Takes in no tree until `start`.
    explicit ROUTE_FANOUT_ROOM(const ROUTE_DEVICE& device) : m_device(device) {}

    // Forgets the tree taken in so far and takes in another (its buffers stay for reuse).
    void start(const ROUTE_SOURCE& source, const std::vector<ROUTE_TREE_NODE>& tree);
    // Takes in the elements appended to the tree since the last call (or `start`).
    void grow(const std::vector<ROUTE_TREE_NODE>& tree);

    bool tree_element_has_room(size_t index) const { return m_children[index] < m_limit[index]; }
    // The source may take one more element below it (always, when it belongs to the tree).
    bool source_has_room() const { return m_source.in_tree || m_source_children < m_device.fanout_limit(m_source.node, false); }

private:
    const ROUTE_DEVICE& m_device;
    ROUTE_SOURCE m_source;
    std::vector<int> m_children;  // by tree index: children over core-fabric edges
    std::vector<int> m_limit;     // by tree index: its fanout limit
    int m_source_children = 0;
};
