#pragma once
// The working storage of component builds, kept by the allocator from one build to the next so
// that a build allocates only the component it returns: the build records of the timing nodes
// met, by node id, the two work queues, the keeper nodes of the graph and the sort's storage.
#include "kgl_dfs_detail_sys.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CDB_ATOM_ITERM;
class TDB_NODE;
struct ARC_INFO;

// Working records of one component build.
struct NODE_BUILD_INFO {
    CDB_ATOM_ITERM* arc = nullptr;       // the chosen arc the timing node stands for
    const ARC_INFO* arc_info = nullptr;  // and its record
    int node_id = -1;                    // graph node, -1 until added
    bool reached_forward = false;
    bool reached_backward = false;
};
enum class BUILD_DIRECTION : uint8_t { SEED = 0, FANIN = 1, FANOUT = 2 };
struct BUILD_ITEM {
    TDB_NODE* tdb_node;
    BUILD_DIRECTION direction;
};

// The build records by timing node id. An entry belongs to the current build when its stamp is
// the build's; `start` begins a build in constant time, whatever the earlier builds touched. A
// record and its stamp share 32 bytes, so that a look-up reads one place.
class NODE_BUILD_TABLE {
public:
    // Begins a build over ids below node_count; every entry reads as not met.
    void start(size_t node_count) {
        if (m_entries.size() < node_count) m_entries.resize(node_count);
        if (++m_build == 0) {  // the stamps wrapped: clear them once
            for (ENTRY& entry : m_entries) entry.stamp = 0;
            m_build = 1;
        }
    }
    // The node's record in this build, or null when the node was not met.
    NODE_BUILD_INFO* find(size_t id) {
        ENTRY& entry = m_entries[id];
        return entry.stamp == m_build ? &entry.info : nullptr;
    }
    // The node's record, made fresh when the node is met for the first time; the second member
    // says whether it was.
    std::pair<NODE_BUILD_INFO*, bool> meet(size_t id) {
        ENTRY& entry = m_entries[id];
        if (entry.stamp == m_build) return {&entry.info, false};
        entry.stamp = m_build;
        entry.info = NODE_BUILD_INFO{};
        return {&entry.info, true};
    }

private:
    struct ENTRY {
        NODE_BUILD_INFO info;
        uint32_t stamp = 0;
    };
    std::vector<ENTRY> m_entries;
    uint32_t m_build = 0;
};

// A first-in first-out list of build items.
class BUILD_QUEUE {
public:
    void clear() { m_items.clear(), m_head = 0; }
    void push(const BUILD_ITEM& item) { m_items.push_back(item); }
    bool empty() const { return m_head == m_items.size(); }
    BUILD_ITEM pop() { return m_items[m_head++]; }
    void swap(BUILD_QUEUE& other) { m_items.swap(other.m_items), std::swap(m_head, other.m_head); }

private:
    std::vector<BUILD_ITEM> m_items;
    size_t m_head = 0;
};

struct COMPONENT_BUILD_SCRATCH {
    NODE_BUILD_TABLE nodes;
    BUILD_QUEUE queue;  // A
    BUILD_QUEUE seeds;  // B: the seed and the arcs the queries added
    std::vector<CDB_ATOM_ITERM*> connected_arcs;
    std::vector<int> keeper_nodes;  // graph nodes of keepers, increasing
    KGL::TOPOLOGICAL_SORT_SCRATCH sort;
};
