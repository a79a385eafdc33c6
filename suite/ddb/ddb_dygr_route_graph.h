#pragma once
// The device routing graph (graph type 0 of a die): one element per routing resource, indexed by
// node id 0..n-1, with fanout and fanin lists in compressed rows. The global id of node n is
// n | 0x80000000. Each fanout edge belongs to a top-level graph type; the fanout list of an element
// holds its real edges first and its purely redundant edges after them. A fanout row stands for
// each target's global id with the edge's graph type in bits 28-30, which node ids never reach;
// the rows are packed at 2 bytes an edge (ddb_dygr_packed_rows.h).
#include "ddb/ddb_dev_element.h"
#include "ddb/ddb_dygr_fill_vector.h"
#include "ddb/ddb_dygr_node_index.h"
#include "ddb/ddb_dygr_packed_rows.h"

#include <oneapi/tbb/enumerable_thread_specific.h>

#include <algorithm>
#include <atomic>
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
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

// Bits of a stored fanout that hold the edge's graph type.
inline constexpr int DYGR_STORED_TYPE_SHIFT = 28;
inline constexpr DEV_GID DYGR_STORED_TYPE_BITS = DEV_GID(7) << DYGR_STORED_TYPE_SHIFT;
// The global id a stored fanout (or fanin) names.
inline constexpr DEV_GID dygr_stored_gid(DEV_GID stored) { return stored & ~DYGR_STORED_TYPE_BITS; }
// The graph type of a stored fanout's edge.
inline constexpr DYGR_GRAPH_TYPE dygr_stored_type(DEV_GID stored) {
    return static_cast<DYGR_GRAPH_TYPE>((stored & DYGR_STORED_TYPE_BITS) >> DYGR_STORED_TYPE_SHIFT);
}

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

class DYGR_ROUTE_GRAPH;
class DYGR_ROUTE_ELEMENT;

// The fanout of an element in template form: offsets from the element's node id, worked out
// from its fanout row. An element without fanout carries one virtual edge (offset 0).
class DYGR_UDM_OFFSET_ARRAY {
public:
    DYGR_UDM_OFFSET_ARRAY(const DYGR_ROUTE_ELEMENT* element, uint32_t node_id, uint32_t count)
        : m_element(element), m_node_id(node_id), m_count(count) {}
    uint32_t size() const { return m_count; }
    inline int32_t operator[](uint32_t i) const;

private:
    const DYGR_ROUTE_ELEMENT* m_element;  // null for the virtual edge
    uint32_t m_node_id;
    uint32_t m_count;
};

// An element's record (16 bytes): its rows are found through the graph it belongs to, which it
// names by the graph's slot among the live graphs, and its node id from its place in the graph's
// element array. A row ends where the next record's row begins: the graph's array ends with a
// record that only closes the last rows. Position, kind, index, slot and the count of purely
// redundant fanouts share one word, each field read with a shift and a mask; a count too large
// for its field is listed aside by the graph.
class DYGR_ROUTE_ELEMENT_INTERNAL {
public:
    // Widths of the record's fields: a coordinate, the kind, the index within the tile, the slot,
    // the count of purely redundant fanouts (its top value: listed aside).
    static constexpr int POSITION_BITS = 12, KIND_BITS = 12, INDEX_BITS = 16, SLOT_BITS = 10, REDUNDANT_BITS = 2;
    static constexpr uint32_t REDUNDANT_LISTED = (1u << REDUNDANT_BITS) - 1;
    // The i-th driver of the element, as a global id (bit 31 set).
    inline DEV_GID get_fanin(uint32_t i) const;
    inline uint32_t get_fanin_size() const;
    uint32_t get_node_id() const;

protected:
    static void check_index(uint32_t i, uint32_t size) {
        if (i >= size) throw_index_out_of_range();
    }
    [[noreturn]] static void throw_index_out_of_range();
    inline DEV_GID stored_fanout(uint32_t i) const;  // the i-th value of this element's fanout row
    friend class DYGR_ROUTE_GRAPH;
    friend class DYGR_ROUTE_GRAPH_BUILDER;
    friend class DYGR_EDGE_PASS;
    friend class DYGR_ROUTE_INFO;
    const DYGR_ROUTE_GRAPH& graph() const;
    inline const DYGR_ROUTE_ELEMENT& next() const;  // the record after this one
    // Where each field of m_fields lies.
    static constexpr int X_SHIFT = 0, Y_SHIFT = X_SHIFT + POSITION_BITS, KIND_SHIFT = Y_SHIFT + POSITION_BITS,
                         INDEX_SHIFT = KIND_SHIFT + KIND_BITS, REDUNDANT_SHIFT = INDEX_SHIFT + INDEX_BITS,
                         SLOT_SHIFT = REDUNDANT_SHIFT + REDUNDANT_BITS;
    static_assert(SLOT_SHIFT + SLOT_BITS == 64);
    template <int SHIFT, int BITS>
    uint32_t field() const {
        return static_cast<uint32_t>(m_fields >> SHIFT) & ((uint32_t(1) << BITS) - 1);
    }
    uint32_t x() const { return field<X_SHIFT, POSITION_BITS>(); }
    uint32_t y() const { return field<Y_SHIFT, POSITION_BITS>(); }
    uint32_t redundant_field() const { return field<REDUNDANT_SHIFT, REDUNDANT_BITS>(); }
    // Set by the builder only: the graph's element array is laid out without being zeroed first.
    // While the edges are counted, each row's edges; while a row array fills, the end of the row's
    // edges placed so far.
    uint32_t m_fanout_begin;
    uint32_t m_fanin_begin;
    uint64_t m_fields;  // x, y, kind, index, purely redundant fanouts, slot
};

class DYGR_ROUTE_ELEMENT : public DYGR_ROUTE_ELEMENT_INTERNAL {
public:
    DEV_ELEMENT_ENUM get_element_enum() const { return static_cast<DEV_ELEMENT_ENUM>(field<KIND_SHIFT, KIND_BITS>()); }
    int get_x() const { return static_cast<int>(x()); }
    int get_y() const { return static_cast<int>(y()); }
    int get_index() const { return static_cast<int>(field<INDEX_SHIFT, INDEX_BITS>()); }
    DYGR_ROUTE_NODE get_route_node() const { return {get_element_enum(), get_x(), get_y(), get_index()}; }

    uint32_t get_fanout_size() const {
        const uint32_t redundant = redundant_field();
        return get_fanout_size_incl_purely_redundant_edges() - (redundant != REDUNDANT_LISTED ? redundant : listed_redundant_fanouts());
    }
    uint32_t get_fanout_size_incl_purely_redundant_edges() const { return next().m_fanout_begin - m_fanout_begin; }
    // The i-th fanout (real edges first), as a global id (bit 31 set).
    DEV_GID get_fanout_incl_purely_redundant_edges(uint32_t i) const {
        check_index(i, get_fanout_size_incl_purely_redundant_edges());
        return dygr_stored_gid(stored_fanout(i));
    }
    DYGR_GRAPH_TYPE get_fanout_graph_type(uint32_t i) const;

    DYGR_UDM_OFFSET_ARRAY get_udm_offset_array() const;
    bool has_only_virtual_edge() const { return get_fanout_size_incl_purely_redundant_edges() == 0; }

private:
    uint32_t listed_redundant_fanouts() const;  // from the graph's list
};

class DYGR_ROUTE_GRAPH {
public:
    // Takes a slot among the live graphs; throws std::length_error when all 1,024 are taken.
    DYGR_ROUTE_GRAPH();
    ~DYGR_ROUTE_GRAPH();
    DYGR_ROUTE_GRAPH(const DYGR_ROUTE_GRAPH&) = delete;
    DYGR_ROUTE_GRAPH& operator=(const DYGR_ROUTE_GRAPH&) = delete;
    uint32_t get_num_elements() const { return m_element_count; }
    // Fanout edges of all elements, purely redundant ones included.
    size_t get_num_edges() const { return m_fanouts.size(); }
    // Null for an index without element.
    const DYGR_ROUTE_ELEMENT* get_dygr_route_element(uint32_t node_id) const {
        return node_id < m_element_count ? &m_elements[node_id] : nullptr;
    }
    bool has_purely_redundant_edges() const { return m_has_redundant_edges; }
    // The packed fanout rows, and where an element's row begins among them (its real edges
    // first, in row order; DYGR_ROUTE_ELEMENT::get_fanout_size of them). Readers that walk many
    // rows share the graph's own rows this way rather than copy them.
    const DYGR_PACKED_ROWS& fanout_rows() const { return m_fanouts; }
    uint32_t fanout_row_begin(uint32_t node_id) const { return m_elements[node_id].m_fanout_begin; }
    // The graph type of the edge from one element to another (node ids or global ids);
    // DYGR_GRAPH_TYPE_NONE when there is no such edge.
    DYGR_GRAPH_TYPE get_edge_graph_type(uint32_t from, uint32_t to) const;
    // Node id of the element with this kind, position and index; -1 when none.
    int64_t find_node(const DYGR_ROUTE_NODE& node) const;

private:
    friend class DYGR_ROUTE_GRAPH_BUILDER;
    friend class DYGR_ROUTE_ELEMENT_INTERNAL;
    friend class DYGR_ROUTE_ELEMENT;
    DYGR_FILL_VECTOR<DYGR_ROUTE_ELEMENT> m_elements;  // and the record that closes the last rows
    uint32_t m_element_count = 0;
    DYGR_PACKED_ROWS m_fanouts;  // with the graph types
    DYGR_PACKED_ROWS m_fanins;
    DYGR_NODE_INDEX m_node_index;
    bool m_has_redundant_edges = false;
    // The elements whose purely redundant fanouts are too many for their records, by node id,
    // with their counts.
    std::vector<std::pair<uint32_t, uint32_t>> m_listed_redundant;
    uint16_t m_slot;
};
static_assert(sizeof(DYGR_ROUTE_ELEMENT) == 16);

// The live graphs by slot.
extern const DYGR_ROUTE_GRAPH* dygr_live_graphs[];

inline const DYGR_ROUTE_GRAPH& DYGR_ROUTE_ELEMENT_INTERNAL::graph() const { return *dygr_live_graphs[m_fields >> SLOT_SHIFT]; }
inline uint32_t DYGR_ROUTE_ELEMENT_INTERNAL::get_node_id() const {
    return static_cast<uint32_t>(static_cast<const DYGR_ROUTE_ELEMENT*>(this) - graph().m_elements.data());
}
inline const DYGR_ROUTE_ELEMENT& DYGR_ROUTE_ELEMENT_INTERNAL::next() const {
    return static_cast<const DYGR_ROUTE_ELEMENT*>(this)[1];
}
inline uint32_t DYGR_ROUTE_ELEMENT_INTERNAL::get_fanin_size() const { return next().m_fanin_begin - m_fanin_begin; }
inline DEV_GID DYGR_ROUTE_ELEMENT_INTERNAL::stored_fanout(uint32_t i) const {
    const DYGR_PACKED_ROWS& rows = graph().m_fanouts;
    return rows.stored(m_fanout_begin + i, rows.tile(x(), y()));
}
inline DEV_GID DYGR_ROUTE_ELEMENT_INTERNAL::get_fanin(uint32_t i) const {
    check_index(i, get_fanin_size());
    const DYGR_PACKED_ROWS& rows = graph().m_fanins;
    return rows.stored(m_fanin_begin + i, rows.tile(x(), y()));
}
inline int32_t DYGR_UDM_OFFSET_ARRAY::operator[](uint32_t i) const {
    if (!m_element) return 0;
    return static_cast<int32_t>(int64_t(dygr_node_of_gid(m_element->get_fanout_incl_purely_redundant_edges(i))) - int64_t(m_node_id));
}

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

class DYGR_EDGE_PASS;

// Where a task adds edges: a list that keeps them in the order they were added (8 bytes an edge:
// its source, and its target with the graph type and the purely-redundant flag in the top bits),
// or, while the graph is laid out, a small buffer that hands them to the graph's rows in batches.
class DYGR_EDGE_LIST {
public:
    DYGR_EDGE_LIST() = default;
    // Elements a graph may hold: node ids below it fit an edge's target field, whose top value
    // stands for any target out of range.
    static constexpr uint32_t MAX_ELEMENTS = (1u << 28) - 1;
    void reserve(size_t edges) { m_edges.reserve(edges); }
    inline void add(uint32_t from, uint32_t to, DYGR_GRAPH_TYPE type, bool purely_redundant = false);
    size_t size() const { return m_edges.size(); }

private:
    friend class DYGR_ROUTE_GRAPH_BUILDER;
    friend class DYGR_EDGE_PASS;
    static constexpr uint32_t TARGET_MASK = MAX_ELEMENTS;
    static constexpr size_t BATCH = 512;  // edges a task hands to the rows at once
    struct EDGE {
        uint32_t from;
        uint32_t packed;  // target, graph type, purely redundant
        uint32_t to() const { return packed & TARGET_MASK; }
        int8_t type() const { return static_cast<int8_t>(packed >> 28 & 7); }
        bool redundant() const { return packed >> 31; }
    };
    DYGR_EDGE_LIST(DYGR_EDGE_PASS& pass, uint16_t source) : m_pass(&pass), m_source(source) {}
    inline void flush();  // hands the buffered edges to the pass
    DYGR_EDGE_PASS* m_pass = nullptr;
    uint16_t m_source = 0;  // the rank of this list's task among those of the pass
    DYGR_FILL_VECTOR<EDGE> m_edges;
    EDGE m_batch[BATCH];  // while the graph is laid out
    size_t m_batched = 0;
};

// One pass over all edges while the graph is laid out: counting each row's edges and the keys
// of their entries (DYGR_PACKED_ROWS), or writing each edge's entry in its fanin or its fanout
// row. A row's edges are placed in the order their task added them; on several threads each
// with its task's rank beside it, so that a stable sort by rank puts the row in the order of
// adding. On one thread the tasks run in rank order, which fills each row in that order already:
// no ranks are kept. A fanout row takes real and purely redundant edges alike; until it is
// sorted, a purely redundant edge is told by its bit in a bit array of the positions. Edges come
// in batches: the row positions of a batch are claimed first (atomic steps of the rows' begins in
// the element records, which thus end the pass at their rows' ends), then the batch is written,
// so that the writes are not held up behind the claims. A run of edges from one driver, or into
// one load, takes its row positions in one counter step, an atomic one unless the pass runs on
// one thread. An entry's far end is read from the records of the edge's two elements.
class DYGR_EDGE_PASS {
public:
    enum STEP { COUNT, FANOUTS, FANINS };
    using KEPT_ASIDE = std::vector<std::pair<uint32_t, DEV_GID>>;  // position and value
    STEP step = COUNT;
    bool one_thread = false;  // set when only one thread adds edges: counter steps need no atomics
    DYGR_ROUTE_ELEMENT* elements = nullptr;
    uint32_t element_count = 0;
    DYGR_TILE_RUNS runs;  // the tiles' runs of ids, which the entries step through
    std::atomic<bool> unknown_element{false};
    std::atomic<bool> has_redundant{false};
    // COUNT: per thread, the edges of the fanout and of the fanin rows by key.
    struct KEY_COUNTS {
        std::vector<uint64_t> fanouts = std::vector<uint64_t>(DYGR_PACKED_ROWS::KEY_SLOTS);
        std::vector<uint64_t> fanins = std::vector<uint64_t>(DYGR_PACKED_ROWS::KEY_SLOTS);
    };
    tbb::enumerable_thread_specific<KEY_COUNTS> key_counts;
    // FANOUTS, FANINS: the rows written, with their codes.
    const DYGR_PACKED_ROWS* rows = nullptr;
    uint16_t* row_entries = nullptr;
    uint16_t* row_sources = nullptr;     // on several threads: the rank of the task that added each edge
    uint64_t* redundant_bits = nullptr;  // FANOUTS: set at the positions of purely redundant edges
    tbb::enumerable_thread_specific<KEPT_ASIDE> aside;  // per thread, the edges kept aside

    void take(const DYGR_EDGE_LIST::EDGE* edges, size_t count, uint16_t source) {
        // The counting pass checks the ends of every edge; the row passes, which run only when
        // none names an unknown element, take the same edges.
        if (step == COUNT) return count_rows(edges, count);
        uint32_t slots[DYGR_EDGE_LIST::BATCH];
        if (step == FANOUTS) {
            for_each_run(edges, count, FROM, [&](size_t first, size_t end) {
                const uint32_t slot = bump(elements[edges[first].from].m_fanout_begin, end - first);
                for (size_t i = first; i < end; ++i) slots[i] = slot + uint32_t(i - first);
            });
        } else {
            for_each_run(edges, count, TO, [&](size_t first, size_t end) {
                uint32_t slot = bump(elements[edges[first].to()].m_fanin_begin, real_edges(edges, first, end));
                for (size_t i = first; i < end; ++i) slots[i] = edges[i].redundant() ? NO_SLOT : slot++;
            });
        }
        // Held apart from the members, which the writes might otherwise alias.
        uint16_t* const entries = row_entries;
        uint16_t* const sources = row_sources;
        const bool fanouts = step == FANOUTS;
        KEPT_ASIDE* kept = nullptr;
        for (size_t i = 0; i < count; ++i) {
            if (slots[i] == NO_SLOT) continue;
            const DYGR_EDGE_LIST::EDGE& edge = edges[i];
            const DYGR_ROUTE_ELEMENT &from = elements[edge.from], &to = elements[edge.to()];
            const DEV_GID value = fanouts ? fanout_value(edge) : fanin_value(edge);
            const uint16_t entry = rows->entry(fanouts ? far_end(from, to, value) : far_end(to, from, value));
            entries[slots[i]] = entry;
            if (sources) sources[slots[i]] = source;
            if (DYGR_PACKED_ROWS::is_aside(entry)) [[unlikely]] {
                if (!kept) kept = &aside.local();
                kept->emplace_back(slots[i], value);
            }
            if (fanouts && edge.redundant()) mark_redundant(slots[i]);
        }
    }

private:
    static constexpr uint32_t NO_SLOT = UINT32_MAX;
    enum END { FROM, TO };
    // Calls body(first, end) for each run [first, end) of edges with the same driver or load.
    template <typename BODY>
    static void for_each_run(const DYGR_EDGE_LIST::EDGE* edges, size_t count, END end_of, const BODY& body) {
        const auto element = [&](size_t i) { return end_of == FROM ? edges[i].from : edges[i].to(); };
        for (size_t first = 0, end; first < count; first = end) {
            for (end = first + 1; end < count && element(end) == element(first);) ++end;
            body(first, end);
        }
    }
    static uint32_t real_edges(const DYGR_EDGE_LIST::EDGE* edges, size_t first, size_t end) {
        uint32_t real = 0;
        for (size_t i = first; i < end; ++i) real += !edges[i].redundant();
        return real;
    }
    // Counts each driver's edges in its m_fanout_begin and each load's real edges in its
    // m_fanin_begin, and the keys of their entries. Every edge lies in one run by driver and one
    // by load, so checking each run's element checks both ends of every edge.
    void count_rows(const DYGR_EDGE_LIST::EDGE* edges, size_t count) {
        for_each_run(edges, count, FROM, [&](size_t first, size_t end) {
            if (edges[first].from >= element_count) return unknown_element.store(true, std::memory_order_relaxed);
            bump(elements[edges[first].from].m_fanout_begin, end - first);
            if (real_edges(edges, first, end) != end - first) has_redundant.store(true, std::memory_order_relaxed);
        });
        for_each_run(edges, count, TO, [&](size_t first, size_t end) {
            if (edges[first].to() >= element_count) return unknown_element.store(true, std::memory_order_relaxed);
            if (const uint32_t real = real_edges(edges, first, end)) bump(elements[edges[first].to()].m_fanin_begin, real);
        });
        KEY_COUNTS& counts = key_counts.local();
        KEY_RUN fanout_keys{counts.fanouts.data()}, fanin_keys{counts.fanins.data()};
        for (size_t i = 0; i < count; ++i) {
            const DYGR_EDGE_LIST::EDGE& edge = edges[i];
            if (edge.from >= element_count || edge.to() >= element_count) continue;
            const DYGR_ROUTE_ELEMENT &from = elements[edge.from], &to = elements[edge.to()];
            fanout_keys.add(far_end(from, to, fanout_value(edge)).key);
            if (!edge.redundant()) fanin_keys.add(far_end(to, from, fanin_value(edge)).key);
        }
        fanout_keys.flush();
        fanin_keys.flush();
    }
    // Counts keys, a run of equal keys (most of a batch's edges share few keys) at once.
    struct KEY_RUN {
        uint64_t* counts;
        uint32_t key = 0;
        uint64_t run = 0;
        void add(uint32_t next) {
            if (next != key) {
                flush();
                key = next;
            }
            ++run;
        }
        void flush() {
            counts[key] += run;
            run = 0;
        }
    };
    template <typename COUNTER>
    COUNTER bump(COUNTER& counter, size_t by) const {
        if (one_thread) return std::exchange(counter, COUNTER(counter + by));
        return std::atomic_ref<COUNTER>(counter).fetch_add(COUNTER(by), std::memory_order_relaxed);
    }
    void mark_redundant(uint32_t slot) const {
        uint64_t& word = redundant_bits[slot / 64];
        const uint64_t bit = uint64_t(1) << slot % 64;
        if (one_thread) word |= bit;
        else std::atomic_ref<uint64_t>(word).fetch_or(bit, std::memory_order_relaxed);
    }
    // The values a fanout and a fanin row stand for.
    static DEV_GID fanout_value(const DYGR_EDGE_LIST::EDGE& edge) {
        return edge.to() | DEV_GID(edge.type()) << DYGR_STORED_TYPE_SHIFT | DEV_GID_ROUTING_BIT;
    }
    static DEV_GID fanin_value(const DYGR_EDGE_LIST::EDGE& edge) { return edge.from | DEV_GID_ROUTING_BIT; }
    // The far end of an edge in the row of `near`, whose far element is `far`.
    DYGR_PACKED_ROWS::FAR_END far_end(const DYGR_ROUTE_ELEMENT& near, const DYGR_ROUTE_ELEMENT& far, DEV_GID value) const {
        return DYGR_PACKED_ROWS::far_end(runs, near.x(), near.y(), dygr_node_of_gid(dygr_stored_gid(value)), far.x(), far.y(), value >> 28);
    }
};

void DYGR_EDGE_LIST::add(uint32_t from, uint32_t to, DYGR_GRAPH_TYPE type, bool purely_redundant) {
    const EDGE edge{from, std::min(to, TARGET_MASK) | uint32_t(type & 7) << 28 | uint32_t(purely_redundant) << 31};
    if (!m_pass) {
        m_edges.push_back(edge);
        return;
    }
    m_batch[m_batched++] = edge;
    if (m_batched == BATCH) flush();
}

void DYGR_EDGE_LIST::flush() {
    m_pass->take(m_batch, m_batched, m_source);
    m_batched = 0;
}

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
    void add_edge(uint32_t from, uint32_t to, DYGR_GRAPH_TYPE type, bool purely_redundant = false);
    // Edges of parts [0, parts): fill(part, edges) adds those of one part. The edges each part adds
    // follow those of the part before it, as if all were added one by one in part order; edges
    // added afterwards follow the last part. The edges are never stored: build() runs fill on the
    // workers, in a few passes, so it must add the same edges every time, and what it reads must
    // live until then.
    void add_edges_by_part(size_t parts, std::function<void(size_t part, DYGR_EDGE_LIST& edges)> fill);
    uint32_t size() const { return static_cast<uint32_t>(m_elements.size()); }
    // Also while build() runs the parts.
    DYGR_ROUTE_NODE node(uint32_t id) const { return (m_laying_out ? m_laying_out->m_elements : m_elements)[id].get_route_node(); }
    // Throws std::length_error for more than DYGR_EDGE_LIST::MAX_ELEMENTS elements, 2^32 edges,
    // 65,535 edges in a row or 65,536 parts and blocks of 2^16 edges added one by one,
    // std::out_of_range for an edge that names no element.
    std::unique_ptr<DYGR_ROUTE_GRAPH> build();

private:
    // Edges added one by one (no fill), or the parts of a fill.
    struct EDGE_SOURCE {
        DYGR_EDGE_LIST edges;
        size_t parts = 0;
        std::function<void(size_t, DYGR_EDGE_LIST&)> fill;
    };
    void run_pass(DYGR_EDGE_PASS& pass) const;
    // The graph's element records, written in place: build() hands the array to the graph.
    DYGR_FILL_VECTOR<DYGR_ROUTE_ELEMENT> m_elements;
    std::vector<EDGE_SOURCE> m_sources = std::vector<EDGE_SOURCE>(1);
    const DYGR_ROUTE_GRAPH* m_laying_out = nullptr;  // the graph build() lays out, once its elements are set
};

void dygr_for_each_part(size_t parts, const std::function<void(size_t)>& body);
