#pragma once
// The routed delay of every node of a routing at once, for a pass over many sinks: each tree is
// walked top-down, so a trunk that many sinks share is summed once instead of once per sink.
// A node's delay is what PTI_CORNER_DELAYS::routed_delay gives for a sink at that node.
#include "db/db_cdb_re.h"
#include "pti/tsm_pti_delays.h"

#include <memory>
#include <vector>

// What the delays of a routing need whatever the corner: the trees' roots, each wire's element
// kind and, per node below a wire, the load weight of that wire's other branches. Valid while
// the routing's trees keep their version.
class PTI_ROUTING_PATHS {
public:
    PTI_ROUTING_PATHS(const CDB_RE_ROUTING& routing, const PTI_CORNER_DELAYS& delays);
    // Made from this routing's trees as they stand, on the device of these delays.
    bool holds(const CDB_RE_ROUTING& routing, const PTI_CORNER_DELAYS& delays) const;
    const CDB_RE_ROUTING& routing() const { return m_routing; }
    const std::vector<int32_t>& roots() const { return m_roots; }
    // Whether the walk from the roots reached the node: only those have kinds and delays; a
    // node whose links no root leads to has none.
    bool reached(int32_t node) const { return m_reached[size_t(node)] != 0; }
    DEV_ELEMENT_ENUM kind(int32_t node) const { return m_kinds[size_t(node)]; }
    int32_t other_branches(int32_t node) const { return m_other_branches[size_t(node)]; }

private:
    const CDB_RE_ROUTING& m_routing;
    CDB_RE_VERSION m_version;
    const DYGR_ROUTE_INFO* m_route_info;
    std::vector<int32_t> m_roots;
    std::vector<uint8_t> m_reached;
    // Per node, each written once by the walk (no zero fill first); a free node's stay unset.
    std::unique_ptr<DEV_ELEMENT_ENUM[]> m_kinds;
    std::unique_ptr<int32_t[]> m_other_branches;
};

// Every node's routed delay in one corner.
class PTI_PATH_DELAYS {
public:
    PTI_PATH_DELAYS(const PTI_ROUTING_PATHS& paths, const PTI_CORNER_DELAYS& delays);
    // The routed delay of a sink at a node the paths reached.
    const TDB_4_DELAYS& at(int32_t node) const { return m_delays[size_t(node)]; }

private:
    std::unique_ptr<TDB_4_DELAYS[]> m_delays;  // per node, written once by the walk
};
