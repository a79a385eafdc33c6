/*
 * Finds a path with the fewest hops from several start elements to one target, stepping only onto
 * elements that are neither taken nor blacklisted. find_path queues the usable fan-outs of the
 * starts, then expands the queue front by front until the target turns up, and finally follows the
 * predecessors back. The predecessor map doubles as the visited mark, so it and the queue must be
 * reset together before a search.
 */
#include "periphery/tavro_route_bfs.h"

#include "ddb/ddb_dygr.h"
#include "tavro_internal_error.h"

namespace {

// The queue's cells: 320-byte chunks cut at a granularity of 16.
constexpr ARENA_PARAMS QUEUE_ARENA{4, 320, 4096, 16, 7};

// Mode check of the fan-out walk; the text names the walk's own header.
int checked_graph_mode() {
    const int mode = DYGR_SINGLETON_MANAGER<DYGR_ROUTE_INFO>::get_mode();
    if (mode != 0 && mode != 1) tavro_internal_error("Unhandled mode", "h/dygr_route_graph_sys", 450);
    return mode;
}

}  // namespace

bool TAVRO_ROUTE_USABILITY::operator()(const DYGR_ROUTE_NODE& node) const {
    const DEV_GID gid = route_info->get_gid(node);
    return !taken->count(gid) && !blacklist->is_blacklisted(gid);
}

// Stops on the first usable destination at or after the current position, or at the end. Only
// destinations are tested, so a start element may itself be taken, whereas the target must be
// usable to be reached.
void TAVRO_USABLE_FANOUT_ITERATOR::skip_unusable() {
    for (; !(m_position == m_end); ++m_position)
        if ((*m_usable)(m_graph->get_dygr_route_element((*m_position).destination)->get_route_node())) return;
}

DYGR_ROUTE_EDGE_RANGE<TAVRO_USABLE_FANOUT_ITERATOR> tavro_usable_fanout(const DYGR_ROUTE_GRAPH& graph, uint32_t element,
                                                                       const TAVRO_ROUTE_USABILITY& usable) {
    const int mode = checked_graph_mode();
    DYGR_ROUTE_EDGE_RANGE<DYGR_ROUTE_FANOUT_ITER> raw = dygr_route_fanout(graph, element, mode);
    // Has to come before the iterators are built, because the constructor of the first one already
    // advances towards raw.last.
    if (mode == 1 && graph.get_dygr_route_element(element)->has_only_virtual_edge()) raw.last = raw.first;
    return {TAVRO_USABLE_FANOUT_ITERATOR(raw.first, raw.last, graph, usable),
            TAVRO_USABLE_FANOUT_ITERATOR(raw.last, raw.last, graph, usable)};
}

TAVRO_ROUTE_QUEUE::TAVRO_ROUTE_QUEUE() : m_arena(QUEUE_ARENA) {}

void TAVRO_ROUTE_QUEUE::push_back(uint32_t value) {
    CELL* cell = m_free;
    if (cell) {
        m_free = cell->next;
    } else {
        cell = static_cast<CELL*>(m_arena.allocate(sizeof(CELL)));
    }
    // A recycled cell still points into the free list, so its link must be cleared before it
    // becomes the tail.
    cell->next = nullptr;
    cell->value = value;
    if (m_tail) {
        m_tail->next = cell;
    } else {
        m_head = cell;
    }
    m_tail = cell;
    ++m_count;
}

// The queue must not be empty, as the head is read unchecked.
void TAVRO_ROUTE_QUEUE::pop_front() {
    CELL* cell = m_head;
    m_head = cell->next;
    // Without this reset the next push_back would append to a cell that is already on the free
    // list, and the head would stay null.
    if (!m_head) m_tail = nullptr;
    cell->next = m_free;
    m_free = cell;
    --m_count;
}

void TAVRO_ROUTE_QUEUE::clear() {
    while (!empty()) pop_front();
}

std::vector<uint32_t> TAVRO_ROUTE_QUEUE::values() const {
    std::vector<uint32_t> list;
    for (const CELL* cell = m_head; cell; cell = cell->next) list.push_back(cell->value);
    return list;
}

TAVRO_ROUTE_BFS::TAVRO_ROUTE_BFS(const DYGR_ROUTE_GRAPH& graph, const TAVRO_ROUTE_USABILITY& usable)
    : m_graph(graph), m_usable(usable) {}

int TAVRO_ROUTE_BFS::predecessor(uint32_t b) const {
    const auto found = m_predecessors.find(b);
    return found == m_predecessors.end() ? -1 : found->value;
}

void TAVRO_ROUTE_BFS::expand_fanout(int a, TAVRO_ROUTE_QUEUE& list) {
    for (const uint32_t b : tavro_usable_fanout(m_graph, static_cast<uint32_t>(a), m_usable)) {
        auto [entry, inserted] = m_predecessors.insert(b, -1);
        // The first predecessor wins: if 5 reached element 7 earlier, a later visit from 6 neither
        // changes the entry nor queues 7 again.
        if (!inserted && entry->value != -1) continue;
        if (a == -1) {
            m_predecessors.erase(b);
        } else {
            entry->value = a;
        }
        list.push_back(b);
    }
}

void TAVRO_ROUTE_BFS::find_path(const std::vector<uint32_t>& starts, uint32_t target, std::vector<uint32_t>& path) {
    path.clear();
    // Entries left from an earlier search would make expand_fanout pass over those elements as
    // visited.
    m_predecessors = KTL_HASH_LITE<unsigned, int>();
    m_queue.clear();
    // The starts themselves are not queued, so a target that is also a start is found only through
    // a loop leading back to it.
    for (const uint32_t start : starts) expand_fanout(static_cast<int>(start), m_queue);
    bool found = false;
    while (!m_queue.empty()) {
        const uint32_t a = m_queue.front();
        if (a == target) {
            found = true;
            break;
        }
        m_queue.pop_front();
        expand_fanout(static_cast<int>(a), m_queue);
    }
    if (!found) return;
    // The walk back ends at a start element: those reached again later lose their predecessor.
    for (const uint32_t start : starts)
        if (start != target) m_predecessors.erase(start);
    path.push_back(target);
    // With edges 5 to 7 and 7 to 9, start 5 and target 9 give the path 9, 7, 5. If 5 is both start
    // and target and 7 leads back to it, the result is 5, 7, 5, and the check inside the loop
    // stops it from circling forever.
    for (int node = predecessor(target); node != -1; node = predecessor(static_cast<uint32_t>(node))) {
        path.push_back(static_cast<uint32_t>(node));
        if (static_cast<uint32_t>(node) == target) break;
    }
}
