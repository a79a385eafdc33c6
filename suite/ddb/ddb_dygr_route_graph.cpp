#include "ddb/ddb_dygr_route_graph.h"

#include "ddb/ddb_dygr_grow_backed.h"
#include "ddb/ddb_dygr_narrow.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

namespace {

uint64_t node_key(uint64_t kind, uint64_t x, uint64_t y, uint64_t index) { return kind << 48 | x << 32 | y << 16 | index; }

constexpr size_t EDGE_GRAIN = size_t(1) << 16;  // edges per task of the layout
constexpr uint32_t NODE_GRAIN = 1u << 14;       // elements per task of the layout
constexpr size_t INDEX_CHUNK = size_t(1) << 20;  // elements per chunk of the node index's counting pass

bool fits16(int value) { return value >= 0 && value <= std::numeric_limits<uint16_t>::max(); }

}  // namespace

void DYGR_ROUTE_ELEMENT_INTERNAL::throw_index_out_of_range() { throw std::out_of_range("routing element edge index"); }

DYGR_GRAPH_TYPE DYGR_ROUTE_ELEMENT::get_fanout_graph_type(uint32_t i) const {
    check_index(i, m_fanout_total);
    return static_cast<DYGR_GRAPH_TYPE>(graph().m_fanout_graph_types[m_fanout_begin + i]);
}

namespace {

constexpr size_t GRAPH_SLOTS = size_t(std::numeric_limits<uint16_t>::max()) + 1;

// Slots are taken and given back under the lock; an element reads its graph's slot without one,
// as a slot does not change while the graph lives.
class GRAPH_SLOTS_IN_USE {
public:
    uint16_t take(const DYGR_ROUTE_GRAPH* graph) {
        std::lock_guard lock(m_mutex);
        if (m_free.empty()) {
            if (m_used == GRAPH_SLOTS) throw std::length_error("too many routing graphs");
            m_free.push_back(static_cast<uint16_t>(m_used++));
        }
        const uint16_t slot = m_free.back();
        m_free.pop_back();
        dygr_live_graphs[slot] = graph;
        return slot;
    }
    void give_back(uint16_t slot) {
        std::lock_guard lock(m_mutex);
        dygr_live_graphs[slot] = nullptr;
        m_free.push_back(slot);
    }

private:
    std::mutex m_mutex;
    size_t m_used = 0;  // slots taken at least once
    std::vector<uint16_t> m_free;
};

// Never destroyed: graphs held by static objects give their slots back at exit.
GRAPH_SLOTS_IN_USE& graph_slots() {
    static GRAPH_SLOTS_IN_USE& slots = *new GRAPH_SLOTS_IN_USE;
    return slots;
}

}  // namespace

const DYGR_ROUTE_GRAPH* dygr_live_graphs[GRAPH_SLOTS] = {};

DYGR_ROUTE_GRAPH::DYGR_ROUTE_GRAPH() : m_slot(graph_slots().take(this)) {}

DYGR_ROUTE_GRAPH::~DYGR_ROUTE_GRAPH() { graph_slots().give_back(m_slot); }

DYGR_UDM_OFFSET_ARRAY DYGR_ROUTE_ELEMENT::get_udm_offset_array() const {
    if (m_fanout_total == 0) return {nullptr, get_node_id(), 1};
    return {fanout_row(), get_node_id(), m_fanout_total};
}

DYGR_GRAPH_TYPE DYGR_ROUTE_GRAPH::get_edge_graph_type(uint32_t from, uint32_t to) const {
    const DYGR_ROUTE_ELEMENT* element = get_dygr_route_element(dygr_node_of_gid(from));
    if (!element) return DYGR_GRAPH_TYPE_NONE;
    const DEV_GID target = dygr_gid_of_node(dygr_node_of_gid(to));
    for (uint32_t i = 0; i < element->get_fanout_size_incl_purely_redundant_edges(); ++i)
        if (element->get_fanout_incl_purely_redundant_edges(i) == target) return element->get_fanout_graph_type(i);
    return DYGR_GRAPH_TYPE_NONE;
}

int64_t DYGR_ROUTE_GRAPH::find_node(const DYGR_ROUTE_NODE& node) const {
    if (!fits16(node.get_element_enum()) || !fits16(node.get_x()) || !fits16(node.get_y()) || !fits16(node.get_index()))
        return -1;
    const uint64_t key = node_key(node.get_element_enum(), node.get_x(), node.get_y(), node.get_index());
    const auto key_of = [&](uint32_t id) {
        const DYGR_ROUTE_ELEMENT& e = m_elements[id];
        return node_key(e.get_element_enum(), e.get_x(), e.get_y(), e.get_index());
    };
    auto it = std::partition_point(m_node_index.begin(), m_node_index.end(), [&](uint32_t id) { return key_of(id) < key; });
    return it != m_node_index.end() && key_of(*it) == key ? int64_t(*it) : -1;
}

uint32_t DYGR::UDM_TEMPLATE_GRAPH_ITER::follow_to_node_id(uint32_t edge_index) const {
    const DYGR_ROUTE_ELEMENT* element = m_graph ? m_graph->get_dygr_route_element(m_node_id) : nullptr;
    if (!element) throw std::out_of_range("template graph element");
    const DYGR_UDM_OFFSET_ARRAY offsets = element->get_udm_offset_array();
    if (edge_index >= offsets.size()) throw std::out_of_range("template graph edge");
    return static_cast<uint32_t>(int64_t(m_node_id) + offsets[edge_index]);
}

void dygr_for_each_part(size_t parts, const std::function<void(size_t)>& body) {
    tbb::parallel_for(size_t(0), parts, [&](size_t part) { body(part); });
}

void DYGR_ROUTE_GRAPH_BUILDER::reserve(size_t elements, size_t edges) {
    m_elements.reserve(elements);
    m_sources.back().edges.reserve(edges);
}

uint32_t DYGR_ROUTE_GRAPH_BUILDER::add_element(DEV_ELEMENT_ENUM kind, int x, int y, int index) {
    const uint32_t id = add_elements(1);
    set_element(id, kind, x, y, index);
    return id;
}

uint32_t DYGR_ROUTE_GRAPH_BUILDER::add_elements(uint32_t count) {
    const size_t first = m_elements.size();
    dygr_grow_backed(m_elements, count);
    return static_cast<uint32_t>(first);
}

void DYGR_ROUTE_GRAPH_BUILDER::set_element(uint32_t id, DEV_ELEMENT_ENUM kind, int x, int y, int index) {
    DYGR_ROUTE_ELEMENT& element = m_elements[id];
    element.m_kind = dygr_narrow16(kind, "element kind");
    element.m_x = dygr_narrow16(x, "element x");
    element.m_y = dygr_narrow16(y, "element y");
    element.m_index = dygr_narrow16(index, "element index");
    element.m_fanout_begin = element.m_fanin_begin = 0;
    element.m_fanout_size = element.m_fanout_total = element.m_fanin_size = element.m_graph_slot = 0;
}

void DYGR_ROUTE_GRAPH_BUILDER::add_edge(uint32_t from, uint32_t to, DYGR_GRAPH_TYPE type, bool purely_redundant) {
    if (m_sources.back().fill) m_sources.emplace_back();
    m_sources.back().edges.add(from, to, type, purely_redundant);
}

void DYGR_ROUTE_GRAPH_BUILDER::add_edges_by_part(size_t parts, std::function<void(size_t, DYGR_EDGE_LIST&)> fill) {
    if (parts == 0) return;
    if (m_sources.back().fill || m_sources.back().edges.size() > 0) m_sources.emplace_back();
    m_sources.back().parts = parts;
    m_sources.back().fill = std::move(fill);
}

DYGR_ROUTE_NODE DYGR_ROUTE_GRAPH_BUILDER::node(uint32_t id) const {
    return (m_laying_out ? m_laying_out->m_elements : m_elements)[id].get_route_node();
}

namespace {

// Tasks of a source: one per part of a fill, one per block of EDGE_GRAIN edges added one by one.
template <typename SOURCE>
size_t tasks_of(const SOURCE& source) {
    return source.fill ? source.parts : std::max<size_t>(1, (source.edges.size() + EDGE_GRAIN - 1) / EDGE_GRAIN);
}

// Sorts a row by the rank of the task that added each edge, keeping the order within a task; the
// values (and types, when given) move with their ranks. Most rows are short: those sort in place.
void sort_row(uint16_t* ranks, uint32_t size, DEV_GID* values, int8_t* types) {
    if (std::is_sorted(ranks, ranks + size)) return;
    constexpr uint32_t SHORT_ROW = 64;
    if (size <= SHORT_ROW) {
        for (uint32_t i = 1; i < size; ++i) {
            const uint16_t rank = ranks[i];
            const DEV_GID value = values[i];
            const int8_t type = types ? types[i] : 0;
            uint32_t j = i;
            for (; j > 0 && ranks[j - 1] > rank; --j) {
                ranks[j] = ranks[j - 1];
                values[j] = values[j - 1];
                if (types) types[j] = types[j - 1];
            }
            ranks[j] = rank;
            values[j] = value;
            if (types) types[j] = type;
        }
        return;
    }
    std::vector<uint32_t> order(size);
    for (uint32_t i = 0; i < size; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return ranks[a] < ranks[b]; });
    const std::vector<DEV_GID> old_values(values, values + size);
    const std::vector<int8_t> old_types(types, types ? types + size : types);
    for (uint32_t i = 0; i < size; ++i) {
        values[i] = old_values[order[i]];
        if (types) types[i] = old_types[order[i]];
    }
}

// Node ids by key (kind, x, y, index): a stable counting pass groups the ids by kind and x in
// creation order, which within a group mostly follows y and index already; each group is then
// sorted by y, index and id. Runs on the workers and gives the same index on any number of them.
void lay_out_node_index(const DYGR_FILL_VECTOR<DYGR_ROUTE_ELEMENT>& elements, DYGR_FILL_VECTOR<uint32_t>& index) {
    const uint32_t n = static_cast<uint32_t>(elements.size());
    dygr_size_for_fill(index, n);
    if (n == 0) return;
    // Kinds present get dense ranks, so that groups are few: ranks times columns.
    std::vector<uint8_t> kind_present(size_t(std::numeric_limits<uint16_t>::max()) + 1, 0);
    std::atomic<uint32_t> columns{0};
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0, n, NODE_GRAIN), [&](const tbb::blocked_range<uint32_t>& r) {
        uint32_t widest = 0;
        for (uint32_t id = r.begin(); id != r.end(); ++id) {
            std::atomic_ref<uint8_t>(kind_present[elements[id].get_element_enum()]).store(1, std::memory_order_relaxed);
            widest = std::max<uint32_t>(widest, uint32_t(elements[id].get_x()) + 1u);
        }
        for (uint32_t known = columns.load(); known < widest && !columns.compare_exchange_weak(known, widest);) {
        }
    });
    std::vector<uint32_t> kind_rank(kind_present.size());
    uint32_t kinds = 0;
    for (size_t kind = 0; kind < kind_present.size(); ++kind) kind_rank[kind] = kind_present[kind] ? kinds++ : 0;
    const size_t groups = size_t(kinds) * columns.load();
    const auto group_of = [&](uint32_t id) { return size_t(kind_rank[elements[id].get_element_enum()]) * columns.load() + elements[id].get_x(); };

    // Counts per chunk of ids and group, then each chunk's start in each group, groups in order.
    const size_t chunks = (size_t(n) + INDEX_CHUNK - 1) / INDEX_CHUNK;
    std::vector<uint32_t> starts(chunks * groups, 0);
    const auto chunk_range = [&](size_t chunk) {
        return tbb::blocked_range<uint32_t>(uint32_t(chunk * INDEX_CHUNK), uint32_t(std::min<size_t>(n, (chunk + 1) * INDEX_CHUNK)));
    };
    tbb::parallel_for(size_t(0), chunks, [&](size_t chunk) {
        const auto r = chunk_range(chunk);
        for (uint32_t id = r.begin(); id != r.end(); ++id) ++starts[chunk * groups + group_of(id)];
    });
    std::vector<uint32_t> group_begin(groups + 1, 0);
    for (size_t group = 0, sum = 0; group < groups; ++group) {
        group_begin[group] = uint32_t(sum);
        for (size_t chunk = 0; chunk < chunks; ++chunk) {
            const uint32_t count = starts[chunk * groups + group];
            starts[chunk * groups + group] = uint32_t(sum);
            sum += count;
        }
    }
    group_begin[groups] = n;
    tbb::parallel_for(size_t(0), chunks, [&](size_t chunk) {
        const auto r = chunk_range(chunk);
        for (uint32_t id = r.begin(); id != r.end(); ++id) index[starts[chunk * groups + group_of(id)]++] = id;
    });
    const auto before = [&](uint32_t a, uint32_t b) {
        const DYGR_ROUTE_ELEMENT &p = elements[a], &q = elements[b];
        return std::tuple(p.get_y(), p.get_index(), a) < std::tuple(q.get_y(), q.get_index(), b);
    };
    tbb::parallel_for(tbb::blocked_range<size_t>(0, groups), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t group = r.begin(); group != r.end(); ++group) {
            const auto first = index.begin() + group_begin[group], last = index.begin() + group_begin[group + 1];
            if (!std::is_sorted(first, last, before)) std::sort(first, last, before);
        }
    });
}

}  // namespace

void DYGR_ROUTE_GRAPH_BUILDER::run_pass(DYGR_EDGE_PASS& pass) const {
    std::vector<size_t> first_task(m_sources.size() + 1, 0);
    for (size_t i = 0; i < m_sources.size(); ++i) first_task[i + 1] = first_task[i] + tasks_of(m_sources[i]);
    if (first_task.back() > size_t(std::numeric_limits<uint16_t>::max()) + 1) throw std::length_error("routing graph too large");
    tbb::parallel_for(size_t(0), m_sources.size(), [&](size_t i) {
        const EDGE_SOURCE& source = m_sources[i];
        tbb::parallel_for(size_t(0), tasks_of(source), [&](size_t task) {
            const uint16_t rank = static_cast<uint16_t>(first_task[i] + task);
            if (source.fill) {
                DYGR_EDGE_LIST edges(pass, rank);
                source.fill(task, edges);
                edges.flush();
                return;
            }
            const auto& edges = source.edges.m_edges;
            const size_t end = std::min(edges.size(), (task + 1) * EDGE_GRAIN);
            for (size_t e = task * EDGE_GRAIN; e < end; e += DYGR_EDGE_LIST::BATCH)
                pass.take(edges.data() + e, std::min(DYGR_EDGE_LIST::BATCH, end - e), rank);
        });
    });
}

// Three passes over the edges: the first counts each element's rows, the second places each edge
// in its fanout row and the third in its fanin row, each edge beside the rank of the task that
// added it; a stable sort by rank then puts each row in the order of adding. Memory beyond the
// graph itself is 2 bytes an edge while a row array fills.
std::unique_ptr<DYGR_ROUTE_GRAPH> DYGR_ROUTE_GRAPH_BUILDER::build() {
    auto graph = std::make_unique<DYGR_ROUTE_GRAPH>();
    if (m_elements.size() > DYGR_EDGE_LIST::MAX_ELEMENTS) throw std::length_error("routing graph too large");
    const uint32_t n = static_cast<uint32_t>(m_elements.size());
    graph->m_elements.swap(m_elements);
    m_laying_out = graph.get();

    DYGR_EDGE_PASS pass;
    pass.elements = graph->m_elements.data();
    pass.element_count = n;
    run_pass(pass);
    if (pass.unknown_element.load()) throw std::out_of_range("routing edge names no element");
    if (pass.row_too_long.load()) throw std::length_error("routing element has too many edges");
    graph->m_has_redundant_edges = pass.has_redundant.load();
    // Row starts; the redundant fanouts are counted again as they are placed.
    uint64_t fanouts = 0, fanins = 0;
    for (DYGR_ROUTE_ELEMENT& element : graph->m_elements) {
        element.m_fanout_begin = static_cast<uint32_t>(fanouts);
        element.m_fanin_begin = static_cast<uint32_t>(fanins);
        const uint32_t row = uint32_t(element.m_fanout_size) + element.m_fanout_total;
        if (row > std::numeric_limits<uint16_t>::max()) throw std::length_error("routing element has too many edges");
        fanouts += row;
        fanins += element.m_fanin_size;
        element.m_fanout_total = 0;
        if (std::max(fanouts, fanins) > std::numeric_limits<uint32_t>::max()) throw std::length_error("routing graph too large");
    }

    // One rank array serves both passes, so that its pages are backed once.
    DYGR_FILL_VECTOR<uint16_t> ranks;
    dygr_size_for_fill(ranks, std::max(fanouts, fanins));
    const auto place_rows = [&](DYGR_EDGE_PASS::STEP step, DYGR_FILL_VECTOR<DEV_GID>& values, size_t count, const auto& sort_rows) {
        dygr_size_for_fill(values, count);
        pass.step = step;
        pass.row_values = values.data();
        pass.row_sources = ranks.data();
        run_pass(pass);
        tbb::parallel_for(tbb::blocked_range<uint32_t>(0, n, NODE_GRAIN), [&](const tbb::blocked_range<uint32_t>& r) {
            for (uint32_t id = r.begin(); id != r.end(); ++id) sort_rows(graph->m_elements[id]);
        });
    };
    dygr_size_for_fill(graph->m_fanout_graph_types, fanouts);
    pass.row_types = graph->m_fanout_graph_types.data();
    place_rows(DYGR_EDGE_PASS::FANOUTS, graph->m_fanouts, fanouts, [&](DYGR_ROUTE_ELEMENT& element) {
        const uint32_t begin = element.m_fanout_begin, real = element.m_fanout_size;
        element.m_fanout_total = static_cast<uint16_t>(real + element.m_fanout_total);
        element.m_graph_slot = 0;
        const uint32_t redundant = element.m_fanout_total - real;
        for (const auto& [first, size] : {std::pair{begin, real}, std::pair{begin + real, redundant}})
            sort_row(ranks.data() + first, size, graph->m_fanouts.data() + first, graph->m_fanout_graph_types.data() + first);
    });
    place_rows(DYGR_EDGE_PASS::FANINS, graph->m_fanins, fanins, [&](DYGR_ROUTE_ELEMENT& element) {
        element.m_graph_slot = graph->m_slot;
        sort_row(ranks.data() + element.m_fanin_begin, element.m_fanin_size, graph->m_fanins.data() + element.m_fanin_begin, nullptr);
    });
    DYGR_FILL_VECTOR<uint16_t>().swap(ranks);
    m_sources.assign(1, EDGE_SOURCE());
    m_laying_out = nullptr;
    lay_out_node_index(graph->m_elements, graph->m_node_index);
    return graph;
}
