#include "pti/tsm_pti_paths.h"

#include "parallel_hand_off.h"

#include <oneapi/tbb/blocked_range.h>

namespace {

// Calls visit(parent, node) for every node below the root, each after its parent (pre-order).
template <class VISIT>
void walk_tree(const CDB_RE_ROUTING& routing, int32_t root, VISIT visit) {
    const auto& nodes = routing.nodes;
    int32_t node = root;
    for (;;) {
        int32_t next = nodes[size_t(node)].first_child;
        while (next == CDB_RE_NONE) {
            if (node == root) return;
            next = nodes[size_t(node)].next_sibling;
            if (next == CDB_RE_NONE) node = nodes[size_t(node)].parent;
        }
        visit(nodes[size_t(next)].parent, next);
        node = next;
    }
}

// Walks every tree, the trees spread over oneTBB; each node is written by its own tree's walk.
template <class VISIT>
void walk_trees(const CDB_RE_ROUTING& routing, const std::vector<int32_t>& roots, VISIT visit) {
    par::parallel_for(tbb::blocked_range<size_t>(0, roots.size(), 16), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t i = r.begin(); i != r.end(); ++i) walk_tree(routing, roots[i], visit);
    });
}

bool is_wire(const CDB_RE_ROUTING& routing, int32_t node) { return cdb_re_is_wire_element(routing.nodes[size_t(node)].value); }

}  // namespace

PTI_ROUTING_PATHS::PTI_ROUTING_PATHS(const CDB_RE_ROUTING& routing, const PTI_CORNER_DELAYS& delays)
    : m_routing(routing), m_version(routing.trees_version()), m_route_info(delays.route_info()),
      m_reached(routing.nodes.size(), 0),
      m_kinds(new DEV_ELEMENT_ENUM[routing.nodes.size()]),
      m_other_branches(new int32_t[routing.nodes.size()]) {
    for (int32_t node = 0; node < routing.route_ids_end(); ++node)
        if (!routing.is_free(node) && routing.nodes[size_t(node)].parent == CDB_RE_NONE) m_roots.push_back(node);
    // Per node, the summed load weights of a loaded wire's branches, made once when the walk
    // reaches the wire; each child takes its own weight off it. NOT_LOADED below a terminal or a
    // clock-network element, which is buffered.
    constexpr int32_t NOT_LOADED = -1;
    const std::unique_ptr<int32_t[]> loads(new int32_t[routing.nodes.size()]);
    const auto reach = [&](int32_t node) {
        m_reached[size_t(node)] = 1;
        const bool wire = is_wire(routing, node);
        const DEV_ELEMENT_ENUM kind = wire ? delays.element_kind(uint32_t(routing.nodes[size_t(node)].value)) : DEV_ELEMENT_INVALID;
        m_kinds[size_t(node)] = kind;
        loads[size_t(node)] = wire && !dev_element_is_clock_network(kind) ? pti_children_weight(routing, node) : NOT_LOADED;
    };
    par::parallel_for(tbb::blocked_range<size_t>(0, m_roots.size(), 16), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t i = r.begin(); i != r.end(); ++i) {
            reach(m_roots[i]);
            m_other_branches[size_t(m_roots[i])] = 0;
        }
    });
    walk_trees(routing, m_roots, [&](int32_t parent, int32_t node) {
        reach(node);
        const int32_t load = loads[size_t(parent)];
        m_other_branches[size_t(node)] = load == NOT_LOADED ? 0 : load - pti_branch_weight(routing, node);
    });
}

bool PTI_ROUTING_PATHS::holds(const CDB_RE_ROUTING& routing, const PTI_CORNER_DELAYS& delays) const {
    return m_version == routing.trees_version() && m_route_info == delays.route_info();
}

PTI_PATH_DELAYS::PTI_PATH_DELAYS(const PTI_ROUTING_PATHS& paths, const PTI_CORNER_DELAYS& delays)
    : m_delays(new TDB_4_DELAYS[paths.routing().nodes.size()]) {
    const CDB_RE_ROUTING& routing = paths.routing();
    for (const int32_t root : paths.roots()) m_delays[size_t(root)] = {};
    walk_trees(routing, paths.roots(), [&](int32_t parent, int32_t node) {
        TDB_4_DELAYS& sum = m_delays[size_t(node)];
        const int32_t element = routing.nodes[size_t(parent)].value;
        if (cdb_re_is_port_element(element)) {
            sum = {};  // the path starts at the driver's terminal
            return;
        }
        sum = m_delays[size_t(parent)];
        if (cdb_re_is_wire_element(element))
            pti_add_path_wire(sum, delays.element_delay(paths.kind(parent), uint32_t(element)), paths.other_branches(node));
    });
}
