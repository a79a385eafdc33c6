#pragma once
// Breadth-first route search over the die's routing graph (graph type 0) that only walks usable
// elements: an element is usable when its location gid is neither taken nor blacklisted.
//
// The search keeps a predecessor map (element -> the element it was first reached from) and a
// first-in first-out list of elements still to expand; both draw their storage from arenas that
// live as long as the search object, so one object serves many searches cheaply.
// Host thread only; the taken set must not change while a search runs.
#include "arena_allocator.h"
#include "ddb/ddb_dygr_route_graph.h"
#include "dygr_route_graph_sys.h"
#include "ktl_hash_lite.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

class DYGR_BLACKLISTING;
class DYGR_ROUTE_INFO;

// The usability test: the element's gid (through the route info) is not in `taken` and not
// blacklisted.
struct TAVRO_ROUTE_USABILITY {
    const DYGR_ROUTE_INFO* route_info = nullptr;
    const std::unordered_set<unsigned>* taken = nullptr;
    const DYGR_BLACKLISTING* blacklist = nullptr;
    bool operator()(const DYGR_ROUTE_NODE& node) const;
};

// The fan-out of one element restricted to usable elements. The graph mode is read when the
// range is built: 0 walks the element's own edges, 1 its template (an element whose only edge is
// virtual has none); any other mode is an internal error.
class TAVRO_USABLE_FANOUT_ITERATOR {
public:
    TAVRO_USABLE_FANOUT_ITERATOR(DYGR_ROUTE_FANOUT_ITER position, DYGR_ROUTE_FANOUT_ITER end, const DYGR_ROUTE_GRAPH& graph,
                                 const TAVRO_ROUTE_USABILITY& usable)
        : m_position(position), m_end(end), m_graph(&graph), m_usable(&usable) {
        skip_unusable();
    }
    // The fan-out's route element index.
    uint32_t operator*() const { return (*m_position).destination; }
    TAVRO_USABLE_FANOUT_ITERATOR& operator++() {
        ++m_position;
        skip_unusable();
        return *this;
    }
    bool operator==(const TAVRO_USABLE_FANOUT_ITERATOR& other) const { return m_position == other.m_position; }

private:
    void skip_unusable();

    DYGR_ROUTE_FANOUT_ITER m_position;
    DYGR_ROUTE_FANOUT_ITER m_end;
    const DYGR_ROUTE_GRAPH* m_graph;
    const TAVRO_ROUTE_USABILITY* m_usable;
};

DYGR_ROUTE_EDGE_RANGE<TAVRO_USABLE_FANOUT_ITERATOR> tavro_usable_fanout(const DYGR_ROUTE_GRAPH& graph, uint32_t element,
                                                                       const TAVRO_ROUTE_USABILITY& usable);

// First-in first-out list of element indices; cells come from an arena and go to a free list
// when popped, to be handed out again.
class TAVRO_ROUTE_QUEUE {
public:
    TAVRO_ROUTE_QUEUE();
    bool empty() const { return m_count == 0; }
    uint32_t size() const { return m_count; }
    uint32_t front() const { return m_head->value; }
    void push_back(uint32_t value);
    void pop_front();
    void clear();
    // The elements in queue order.
    std::vector<uint32_t> values() const;

private:
    struct CELL {
        CELL* next;
        uint32_t value;
    };
    ARENA_ALLOCATOR m_arena;
    CELL* m_head = nullptr;
    CELL* m_tail = nullptr;
    CELL* m_free = nullptr;
    uint32_t m_count = 0;
};

class TAVRO_ROUTE_BFS {
public:
    TAVRO_ROUTE_BFS(const DYGR_ROUTE_GRAPH& graph, const TAVRO_ROUTE_USABILITY& usable);

    // Searches from the start elements (in order) to the target; `path` receives the target and
    // then its predecessors back to a start element, or stays empty when the target is not
    // reachable. Every search starts afresh.
    void find_path(const std::vector<uint32_t>& starts, uint32_t target, std::vector<uint32_t>& path);

    // One expansion step: each usable fan-out b of `a` that has no predecessor yet gets `a` (a −1
    // removes b's entry instead) and is appended to `list`.
    void expand_fanout(int a, TAVRO_ROUTE_QUEUE& list);

    // The element b was first reached from; -1 when none.
    int predecessor(uint32_t b) const;
    TAVRO_ROUTE_QUEUE& queue() { return m_queue; }

private:
    const DYGR_ROUTE_GRAPH& m_graph;
    TAVRO_ROUTE_USABILITY m_usable;
    KTL_HASH_LITE<unsigned, int> m_predecessors;
    TAVRO_ROUTE_QUEUE m_queue;
};
