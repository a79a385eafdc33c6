#pragma once
// The device routing graph (graph type 0 of a die): one element per routing resource, indexed by
// node id 0..n-1, with fanout and fanin lists in compressed rows. The global id of node n is
// n | 0x80000000. Each fanout edge belongs to a top-level graph type; the fanout list of an element
// holds its real edges first and its purely redundant edges after them.
#include "ddb/ddb_dev_element.h"
#include "ddb/ddb_dygr_fill_vector.h"

#include <algorithm>
#include <atomic>
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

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

// The fanout of an element in template form: offsets from the element's node id, worked out
// from its fanout row. An element without fanout carries one virtual edge (offset 0).
class DYGR_UDM_OFFSET_ARRAY {
public:
    DYGR_UDM_OFFSET_ARRAY(const DEV_GID* fanouts, uint32_t node_id, uint32_t count)
        : m_fanouts(fanouts), m_node_id(node_id), m_count(count) {}
    uint32_t size() const { return m_count; }
    int32_t operator[](uint32_t i) const {
        return m_fanouts ? static_cast<int32_t>(int64_t(dygr_node_of_gid(m_fanouts[i])) - int64_t(m_node_id)) : 0;
    }

private:
    const DEV_GID* m_fanouts;  // null for the virtual edge
    uint32_t m_node_id;
    uint32_t m_count;
};

class DYGR_ROUTE_GRAPH;

// An element's record (32 bytes): its rows are found through the graph it belongs to, and its
// node id from its place in the graph's element array.
class DYGR_ROUTE_ELEMENT_INTERNAL {
public:
    // The i-th driver of the element, as a global id (bit 31 set).
    DEV_GID get_fanin(uint32_t i) const {
        check_index(i, m_fanin_size);
        return fanin_row()[i];
    }
    uint32_t get_fanin_size() const { return m_fanin_size; }
    uint32_t get_node_id() const;

protected:
    static void check_index(uint32_t i, uint32_t size) {
        if (i >= size) throw_index_out_of_range();
    }
    [[noreturn]] static void throw_index_out_of_range();
    const DEV_GID* fanout_row() const;  // this element's row of the graph's fanout array
    const DEV_GID* fanin_row() const;   // this element's row of the graph's fanin array
    friend class DYGR_ROUTE_GRAPH_BUILDER;
    friend class DYGR_ROUTE_INFO;
    // Set by the builder only: the graph's element array is laid out without being zeroed first.
    const DYGR_ROUTE_GRAPH* m_graph;
    uint32_t m_fanout_begin;
    uint32_t m_fanin_begin;
    uint16_t m_kind;
    uint16_t m_x;
    uint16_t m_y;
    uint16_t m_index;
    uint16_t m_fanout_size;   // real edges
    uint16_t m_fanout_total;  // real and purely redundant edges
    uint16_t m_fanin_size;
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
        return fanout_row()[i];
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
    DYGR_FILL_VECTOR<DYGR_ROUTE_ELEMENT> m_elements;
    DYGR_FILL_VECTOR<DEV_GID> m_fanouts;
    DYGR_FILL_VECTOR<int8_t> m_fanout_graph_types;
    DYGR_FILL_VECTOR<DEV_GID> m_fanins;
    DYGR_FILL_VECTOR<uint32_t> m_node_index;  // node ids by kind, x, y, index (and node id)
    bool m_has_redundant_edges = false;
};

inline uint32_t DYGR_ROUTE_ELEMENT_INTERNAL::get_node_id() const {
    return static_cast<uint32_t>(static_cast<const DYGR_ROUTE_ELEMENT*>(this) - m_graph->m_elements.data());
}
inline const DEV_GID* DYGR_ROUTE_ELEMENT_INTERNAL::fanout_row() const { return m_graph->m_fanouts.data() + m_fanout_begin; }
inline const DEV_GID* DYGR_ROUTE_ELEMENT_INTERNAL::fanin_row() const { return m_graph->m_fanins.data() + m_fanin_begin; }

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

// Edges in the order they were added; one task fills one list. An edge takes 8 bytes: its
// source, and its target with the graph type and the purely-redundant flag in the top bits.
class DYGR_EDGE_LIST {
public:
    // Elements a graph may hold: node ids below it fit an edge's target field, whose top value
    // stands for any target out of range.
    static constexpr uint32_t MAX_ELEMENTS = (1u << 28) - 1;
    void reserve(size_t edges) { m_edges.reserve(edges); }
    void add(uint32_t from, uint32_t to, DYGR_GRAPH_TYPE type, bool purely_redundant = false) {
        m_edges.push_back({from, std::min(to, TARGET_MASK) | uint32_t(type & 7) << 28 | uint32_t(purely_redundant) << 31});
    }
    size_t size() const { return m_edges.size(); }

private:
    friend class DYGR_ROUTE_GRAPH_BUILDER;
    static constexpr uint32_t TARGET_MASK = MAX_ELEMENTS;
    struct EDGE {
        uint32_t from;
        uint32_t packed;  // target, graph type, purely redundant
        uint32_t to() const { return packed & TARGET_MASK; }
        int8_t type() const { return static_cast<int8_t>(packed >> 28 & 7); }
        bool redundant() const { return packed >> 31; }
    };
    DYGR_FILL_VECTOR<EDGE> m_edges;
};

// Collects elements and edges, then lays them out as a DYGR_ROUTE_GRAPH. Each element's fanout
// row, and its fanin row, keep the order in which its edges were added, whether one by one or
// by parts; the layout runs on the workers of the current oneTBB arena and is the same for any
// number of them.
class DYGR_ROUTE_GRAPH_BUILDER {
public:
    // Room for this many elements and for this many edges added one by one, so that the lists
    // are not regrown while they fill.
    void reserve(size_t elements, size_t edges);
    // Throws std::length_error when the kind, position or index does not fit the element record.
    uint32_t add_element(DEV_ELEMENT_ENUM kind, int x, int y, int index);
    // Room for count more elements, to be set on any thread before the graph is built; returns
    // the first one's id.
    uint32_t add_elements(uint32_t count);
    // Throws std::length_error like add_element.
    void set_element(uint32_t id, DEV_ELEMENT_ENUM kind, int x, int y, int index);
    void add_edge(uint32_t from, uint32_t to, DYGR_GRAPH_TYPE type, bool purely_redundant = false) {
        m_parts.back().add(from, to, type, purely_redundant);
    }
    // Runs fill(part, edges) for every part in [0, parts) on the workers: the edges each part adds
    // follow those of the part before it, as if all were added one by one in part order. Edges
    // added one by one afterwards follow the last part.
    template <typename FILL>
    void add_edges_by_part(size_t parts, const FILL& fill);
    uint32_t size() const { return static_cast<uint32_t>(m_nodes.size()); }
    DYGR_ROUTE_NODE node(uint32_t id) const {
        const NODE& n = m_nodes[id];
        return {static_cast<DEV_ELEMENT_ENUM>(n.kind), n.x, n.y, n.index};
    }
    // Throws std::length_error for more than DYGR_EDGE_LIST::MAX_ELEMENTS elements or 2^32 edges,
    // std::out_of_range for an edge that names no element.
    std::unique_ptr<DYGR_ROUTE_GRAPH> build();

private:
    struct NODE {
        uint16_t kind;
        uint16_t x;
        uint16_t y;
        uint16_t index;
    };
    std::vector<DYGR_EDGE_LIST*> begin_parts(size_t parts);
    void lay_out_node_index(DYGR_FILL_VECTOR<uint32_t>& index) const;
    DYGR_FILL_VECTOR<NODE> m_nodes;
    std::vector<DYGR_EDGE_LIST> m_parts = std::vector<DYGR_EDGE_LIST>(1);  // the last one takes single edges
};

void dygr_for_each_part(size_t parts, const std::function<void(size_t)>& body);

template <typename FILL>
void DYGR_ROUTE_GRAPH_BUILDER::add_edges_by_part(size_t parts, const FILL& fill) {
    const std::vector<DYGR_EDGE_LIST*> lists = begin_parts(parts);
    dygr_for_each_part(parts, [&](size_t part) { fill(part, *lists[part]); });
}
