#pragma once
// The device routing graph (graph type 0 of a die): one element per routing resource, indexed by
// node id 0..n-1, with fanout and fanin lists in compressed rows. The global id of node n is
// n | 0x80000000. Each fanout edge belongs to a top-level graph type; the fanout list of an element
// holds its real edges first and its purely redundant edges after them.
#include "ddb/ddb_dev_element.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

// A vector allocator that leaves new elements of trivial types uninitialised, so that arrays
// filled right after they are sized are written once, not zeroed first.
template <typename T>
struct DYGR_UNINITIALISED_ALLOCATOR : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = DYGR_UNINITIALISED_ALLOCATOR<U>;
    };
    using std::allocator<T>::allocator;
    template <typename U>
    void construct(U* place) noexcept {
        ::new (static_cast<void*>(place)) U;
    }
    template <typename U, typename... ARGS>
    void construct(U* place, ARGS&&... args) {
        ::new (static_cast<void*>(place)) U(std::forward<ARGS>(args)...);
    }
};
template <typename T>
using DYGR_FILL_VECTOR = std::vector<T, DYGR_UNINITIALISED_ALLOCATOR<T>>;

enum DYGR_GRAPH_TYPE : int {
    DYGR_GRAPH_TYPE_NONE = -1,     // no such edge
    DYGR_GRAPH_TYPE_ALL = 0,       // the whole routing graph of the die
    DYGR_GRAPH_TYPE_PERIPHERY = 1, // dedicated periphery chains
    DYGR_GRAPH_TYPE_CRF = 2,       // core routing fabric
    DYGR_GRAPH_TYPE_DEDICATED = 3, // hard-wired links that cannot be re-routed
    DYGR_GRAPH_TYPE_CLOCK = 4,     // clock network
};

inline constexpr DEV_GID dygr_gid_of_node(uint32_t node_id) { return node_id | DEV_GID_ROUTING_BIT; }
inline constexpr uint32_t dygr_node_of_gid(DEV_GID gid) { return gid & ~DEV_GID_ROUTING_BIT; }

// Kind and position of a routing element; the index is its sub-location within the tile.
class DYGR_ROUTE_NODE {
public:
    DYGR_ROUTE_NODE() = default;
    DYGR_ROUTE_NODE(DEV_ELEMENT_ENUM element, int x, int y, int index)
        : m_element(element), m_x(x), m_y(y), m_index(index) {}
    DEV_ELEMENT_ENUM get_element_enum() const { return m_element; }
    int get_x() const { return m_x; }
    int get_y() const { return m_y; }
    int get_index() const { return m_index; }
    int get_sub_location() const { return m_index; }
    bool operator==(const DYGR_ROUTE_NODE&) const = default;

private:
    DEV_ELEMENT_ENUM m_element = DEV_ELEMENT_INVALID;
    int m_x = 0;
    int m_y = 0;
    int m_index = 0;
};

// The fanout of an element in template form: offsets from the element's node id. An element
// without fanout carries one virtual edge (offset 0).
struct DYGR_UDM_OFFSET_ARRAY {
    const int32_t* offsets = nullptr;
    uint32_t count = 0;
    uint32_t size() const { return count; }
    int32_t operator[](uint32_t i) const { return offsets[i]; }
};

class DYGR_ROUTE_GRAPH;

class DYGR_ROUTE_ELEMENT_INTERNAL {
public:
    // The i-th driver of the element, as a global id (bit 31 set).
    DEV_GID get_fanin(uint32_t i) const {
        check_index(i, m_fanin_size);
        return m_fanins[i];
    }
    uint32_t get_fanin_size() const { return m_fanin_size; }
    uint32_t get_node_id() const { return m_node_id; }

protected:
    static void check_index(uint32_t i, uint32_t size) {
        if (i >= size) throw_index_out_of_range();
    }
    [[noreturn]] static void throw_index_out_of_range();
    friend class DYGR_ROUTE_GRAPH_BUILDER;
    friend class DYGR_ROUTE_INFO;
    const DYGR_ROUTE_GRAPH* m_graph = nullptr;
    const DEV_GID* m_fanouts = nullptr;  // this element's row of the graph's fanout array
    const DEV_GID* m_fanins = nullptr;   // this element's row of the graph's fanin array
    uint32_t m_node_id = 0;
    uint32_t m_fanout_begin = 0;
    uint16_t m_kind = 0;
    uint16_t m_x = 0;
    uint16_t m_y = 0;
    uint16_t m_index = 0;
    uint16_t m_fanout_size = 0;   // real edges
    uint16_t m_fanout_total = 0;  // real and purely redundant edges
    uint16_t m_fanin_size = 0;
};

class DYGR_ROUTE_ELEMENT : public DYGR_ROUTE_ELEMENT_INTERNAL {
public:
    DEV_ELEMENT_ENUM get_element_enum() const { return static_cast<DEV_ELEMENT_ENUM>(m_kind); }
    int get_x() const { return m_x; }
    int get_y() const { return m_y; }
    int get_index() const { return m_index; }
    DYGR_ROUTE_NODE get_route_node() const { return {get_element_enum(), m_x, m_y, m_index}; }

    uint32_t get_fanout_size() const { return m_fanout_size; }
    uint32_t get_fanout_size_incl_purely_redundant_edges() const { return m_fanout_total; }
    // The i-th fanout (real edges first), as a global id (bit 31 set).
    DEV_GID get_fanout_incl_purely_redundant_edges(uint32_t i) const {
        check_index(i, m_fanout_total);
        return m_fanouts[i];
    }
    DYGR_GRAPH_TYPE get_fanout_graph_type(uint32_t i) const;

    DYGR_UDM_OFFSET_ARRAY get_udm_offset_array() const;
    bool has_only_virtual_edge() const { return m_fanout_total == 0; }
};

class DYGR_ROUTE_GRAPH {
public:
    uint32_t get_num_elements() const { return static_cast<uint32_t>(m_elements.size()); }
    // Fanout edges of all elements, purely redundant ones included.
    size_t get_num_edges() const { return m_fanouts.size(); }
    // Null for an index without element.
    const DYGR_ROUTE_ELEMENT* get_dygr_route_element(uint32_t node_id) const {
        return node_id < m_elements.size() ? &m_elements[node_id] : nullptr;
    }
    bool has_purely_redundant_edges() const { return m_has_redundant_edges; }
    // The graph type of the edge from one element to another (node ids or global ids);
    // DYGR_GRAPH_TYPE_NONE when there is no such edge.
    DYGR_GRAPH_TYPE get_edge_graph_type(uint32_t from, uint32_t to) const;
    // Node id of the element with this kind, position and index; -1 when none.
    int64_t find_node(const DYGR_ROUTE_NODE& node) const;

private:
    friend class DYGR_ROUTE_GRAPH_BUILDER;
    friend class DYGR_ROUTE_ELEMENT_INTERNAL;
    friend class DYGR_ROUTE_ELEMENT;
    friend class DYGR_ROUTE_INFO;
    std::vector<DYGR_ROUTE_ELEMENT> m_elements;
    DYGR_FILL_VECTOR<DEV_GID> m_fanouts;
    DYGR_FILL_VECTOR<int8_t> m_fanout_graph_types;
    DYGR_FILL_VECTOR<int32_t> m_udm_offsets;
    DYGR_FILL_VECTOR<DEV_GID> m_fanins;
    std::vector<std::pair<uint64_t, uint32_t>> m_node_index;  // sorted (node key, node id)
    bool m_has_redundant_edges = false;
};

namespace DYGR {
// Walks the fanout of one element through its template offsets.
class UDM_TEMPLATE_GRAPH_ITER {
public:
    UDM_TEMPLATE_GRAPH_ITER() = default;
    UDM_TEMPLATE_GRAPH_ITER(const DYGR_ROUTE_GRAPH* graph, uint32_t node_id) : m_graph(graph), m_node_id(node_id) {}
    // Node id (bit 31 clear) of the element at this fanout position.
    uint32_t follow_to_node_id(uint32_t edge_index) const;

private:
    const DYGR_ROUTE_GRAPH* m_graph = nullptr;
    uint32_t m_node_id = 0;
};
}  // namespace DYGR

// Process-wide iteration mode of the routing graphs: 0 the regular graph, 1 the template graph.
template <typename INFO>
class DYGR_SINGLETON_MANAGER {
public:
    static int get_mode() { return s_mode.load(std::memory_order_relaxed); }
    static void set_mode(int mode) { s_mode.store(mode, std::memory_order_relaxed); }

private:
    static inline std::atomic<int> s_mode{0};
};

// Collects elements and edges, then lays them out as a DYGR_ROUTE_GRAPH.
class DYGR_ROUTE_GRAPH_BUILDER {
public:
    // Room for this many elements and edges, so that the lists are not regrown while they fill.
    void reserve(size_t elements, size_t edges);
    uint32_t add_element(DEV_ELEMENT_ENUM kind, int x, int y, int index);
    void add_edge(uint32_t from, uint32_t to, DYGR_GRAPH_TYPE type, bool purely_redundant = false);
    uint32_t size() const { return static_cast<uint32_t>(m_nodes.size()); }
    const DYGR_ROUTE_NODE& node(uint32_t id) const { return m_nodes[id]; }
    std::unique_ptr<DYGR_ROUTE_GRAPH> build();

private:
    struct EDGE {
        uint32_t from;
        uint32_t to;
        int8_t type;
        bool redundant;
    };
    std::vector<DYGR_ROUTE_NODE> m_nodes;
    std::vector<EDGE> m_edges;
};
