#pragma once
// The working storage of component builds, kept by the allocator from one build to the next so
// that, once it has grown to the sizes needed, a build allocates only its arc table. The discovery
// copies what the graph pass needs of the timing graph and the arc records into compact records
// numbered in the order met: one record per timing node, the links of each node it expands
// (neighbour record and timing edge, in the timing graph's order) and the edge fields of each
// arc. The graph pass then walks those records rather than the timing netlist and the arc table a
// second time.
#include "kgl_dfs_detail_sys.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CDB_ATOM_ITERM;
class TDB_EDGE;
class TDB_NODE;

// The fields of an arc's record that its component edge is made from.
struct ARC_EDGE_FIELDS {
    int hold_slack;
    int setup_slack;
    int min_delay;
    int max_delay;
    int min_delay_budget;
    int max_delay_budget;
};

// A chosen arc met by the discovery.
struct BUILD_ARC {
    CDB_ATOM_ITERM* iterm;
    ARC_EDGE_FIELDS fields;
    int last_edge = -1;  // the highest graph edge carrying it
};

// The links of a node in one direction: `count` links from `first`; `first` is -1 until the
// discovery expands the node that way.
struct BUILD_LINK_RANGE {
    int first = -1;
    int count = 0;
};

// A timing node met by the discovery.
struct NODE_BUILD_INFO {
    TDB_NODE* tdb_node = nullptr;
    int arc = -1;      // the chosen arc the timing node stands for (index of its BUILD_ARC)
    int node_id = -1;  // graph node, -1 until added
    BUILD_LINK_RANGE fanout, fanin;
    bool keeper = false;
    bool arc_known = false;  // the node was looked up as an arc
    bool reached_forward = false;
    bool reached_backward = false;
    // The node waits in the discovery queue that way.
    bool queued_forward = false;
    bool queued_backward = false;
    // The graph pass has linked the node to all its neighbours that way.
    bool fanout_linked = false;
    bool fanin_linked = false;
};

// A non-excluded timing edge (its id) from an expanded node to the neighbour's record.
struct BUILD_LINK {
    int neighbour;
    int32_t edge;
};

enum class BUILD_DIRECTION : uint8_t { SEED = 0, FANIN = 1, FANOUT = 2 };
struct BUILD_ITEM {
    int node;  // the NODE_BUILD_INFO
    BUILD_DIRECTION direction;
};

// The build records of the timing nodes met, numbered in the order met, with the record of each
// timing node id. An id belongs to the current build when its stamp is the build's; `start`
// begins a build in constant time, whatever the earlier builds touched.
class NODE_BUILD_TABLE {
public:
    // Begins a build over timing node ids below node_count; no node is met.
    void start(size_t node_count) {
        if (m_by_id.size() < node_count) m_by_id.resize(node_count);
        if (++m_build == 0) {  // the stamps wrapped: clear them once
            for (SLOT& slot : m_by_id) slot.stamp = 0;
            m_build = 1;
        }
        m_nodes.clear();
    }
    // The record of the timing node id, -1 when the node was not met.
    int find(size_t id) const {
        const SLOT& slot = m_by_id[id];
        return slot.stamp == m_build ? slot.record : -1;
    }
    // The node's record, made when the node is met for the first time.
    int meet(TDB_NODE* node, size_t id, bool keeper) {
        SLOT& slot = m_by_id[id];
        if (slot.stamp == m_build) return slot.record;
        slot = {m_build, static_cast<int>(m_nodes.size())};
        NODE_BUILD_INFO& info = m_nodes.emplace_back();
        info.tdb_node = node;
        info.keeper = keeper;
        return slot.record;
    }
    NODE_BUILD_INFO& operator[](int record) { return m_nodes[static_cast<size_t>(record)]; }
    size_t size() const { return m_nodes.size(); }

private:
    struct SLOT {
        uint32_t stamp = 0;
        int record = -1;
    };
    std::vector<SLOT> m_by_id;
    std::vector<NODE_BUILD_INFO> m_nodes;
    uint32_t m_build = 0;
};

// A first-in first-out list of build items in a ring that doubles when full, so that its storage
// is that of the most items waiting at once.
class BUILD_QUEUE {
public:
    void clear() { m_head = m_size = 0; }
    void push(const BUILD_ITEM& item) {
        if (m_size == m_items.size()) grow();
        m_items[(m_head + m_size++) & (m_items.size() - 1)] = item;
    }
    bool empty() const { return m_size == 0; }
    BUILD_ITEM pop() {
        const BUILD_ITEM item = m_items[m_head];
        m_head = (m_head + 1) & (m_items.size() - 1);
        --m_size;
        return item;
    }
    void swap(BUILD_QUEUE& other) {
        m_items.swap(other.m_items);
        std::swap(m_head, other.m_head);
        std::swap(m_size, other.m_size);
    }

private:
    void grow() {
        std::vector<BUILD_ITEM> items(std::max<size_t>(64, 2 * m_items.size()));
        for (size_t i = 0; i < m_size; ++i) items[i] = m_items[(m_head + i) & (m_items.size() - 1)];
        m_items.swap(items);
        m_head = 0;
    }

    std::vector<BUILD_ITEM> m_items;  // a power of two in size, or empty
    size_t m_head = 0;
    size_t m_size = 0;
};

struct COMPONENT_BUILD_SCRATCH {
    NODE_BUILD_TABLE nodes;
    std::vector<BUILD_LINK> links;
    std::vector<BUILD_ARC> arcs;
    std::vector<int> arcs_by_first_edge;
    BUILD_QUEUE queue;  // A
    BUILD_QUEUE seeds;  // B: the seed and the arcs the queries added
    std::vector<CDB_ATOM_ITERM*> connected_arcs;
    std::vector<int> keeper_nodes;  // graph nodes of keepers, increasing
    KGL::TOPOLOGICAL_SORT_SCRATCH sort;
};
