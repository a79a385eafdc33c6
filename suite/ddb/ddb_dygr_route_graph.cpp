#include "ddb/ddb_dygr_route_graph.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_sort.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {

uint64_t node_key(const DYGR_ROUTE_NODE& node) {
    return (uint64_t(uint16_t(node.get_element_enum())) << 48) | (uint64_t(uint16_t(node.get_x())) << 32) |
           (uint64_t(uint16_t(node.get_y())) << 16) | uint64_t(uint16_t(node.get_index()));
}

const int32_t VIRTUAL_EDGE_OFFSET[1] = {0};

constexpr size_t EDGE_GRAIN = size_t(1) << 16;  // edges per task of the layout
constexpr uint32_t NODE_GRAIN = 1u << 14;       // elements per task of the layout
constexpr uint32_t SHORT_ROW = 32;              // rows sorted in place; longer ones through an index

uint16_t narrow16(size_t value, const char* what) {
    if (value > std::numeric_limits<uint16_t>::max()) throw std::length_error(what);
    return static_cast<uint16_t>(value);
}

}  // namespace

void DYGR_ROUTE_ELEMENT_INTERNAL::throw_index_out_of_range() { throw std::out_of_range("routing element edge index"); }

DYGR_GRAPH_TYPE DYGR_ROUTE_ELEMENT::get_fanout_graph_type(uint32_t i) const {
    check_index(i, m_fanout_total);
    return static_cast<DYGR_GRAPH_TYPE>(m_graph->m_fanout_graph_types[m_fanout_begin + i]);
}

DYGR_UDM_OFFSET_ARRAY DYGR_ROUTE_ELEMENT::get_udm_offset_array() const {
    if (m_fanout_total == 0) return {VIRTUAL_EDGE_OFFSET, 1};
    return {m_graph->m_udm_offsets.data() + m_fanout_begin, m_fanout_total};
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
    const uint64_t key = node_key(node);
    auto it = std::lower_bound(m_node_index.begin(), m_node_index.end(), NODE_KEY{key, 0});
    return it != m_node_index.end() && it->key == key ? int64_t(it->id) : -1;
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
    m_nodes.reserve(elements);
    m_parts.back().reserve(edges);
}

uint32_t DYGR_ROUTE_GRAPH_BUILDER::add_element(DEV_ELEMENT_ENUM kind, int x, int y, int index) {
    m_nodes.emplace_back(kind, x, y, index);
    return static_cast<uint32_t>(m_nodes.size() - 1);
}

std::vector<DYGR_EDGE_LIST*> DYGR_ROUTE_GRAPH_BUILDER::begin_parts(size_t parts) {
    if (m_parts.back().size() == 0) m_parts.pop_back();
    const size_t first = m_parts.size();
    m_parts.resize(first + parts + 1);
    std::vector<DYGR_EDGE_LIST*> lists(parts);
    for (size_t part = 0; part < parts; ++part) lists[part] = &m_parts[first + part];
    return lists;
}

namespace {

// Where the edges of each list start in the order they were added.
std::vector<size_t> list_starts(const std::vector<DYGR_EDGE_LIST>& lists) {
    std::vector<size_t> starts(lists.size() + 1, 0);
    for (size_t i = 0; i < lists.size(); ++i) starts[i + 1] = starts[i] + lists[i].size();
    return starts;
}

// Row starts from per-element counts, in place: counts[0..n) become starts[0..n], counts[n] the total.
void counts_to_starts(DYGR_FILL_VECTOR<uint32_t>& counts) {
    uint64_t sum = 0;
    for (uint32_t& value : counts) {
        const uint32_t count = value;
        value = static_cast<uint32_t>(sum);
        sum += count;
    }
    if (sum > std::numeric_limits<uint32_t>::max()) throw std::length_error("routing graph too large");
}

uint32_t bump(uint32_t& counter) { return std::atomic_ref<uint32_t>(counter).fetch_add(1, std::memory_order_relaxed); }

// Sorts the slots [begin, end) of a row by their place in `order`, moving the row's entries of
// every array along.
template <typename... ARRAYS>
void sort_row(DYGR_FILL_VECTOR<uint32_t>& order, uint32_t begin, uint32_t end, ARRAYS&... arrays) {
    if (end - begin <= SHORT_ROW) {
        for (uint32_t i = begin + 1; i < end; ++i)
            for (uint32_t j = i; j > begin && order[j - 1] > order[j]; --j) {
                std::swap(order[j - 1], order[j]);
                (std::swap(arrays[j - 1], arrays[j]), ...);
            }
        return;
    }
    std::vector<uint32_t> slots(end - begin);
    for (uint32_t i = 0; i < slots.size(); ++i) slots[i] = begin + i;
    std::sort(slots.begin(), slots.end(), [&](uint32_t a, uint32_t b) { return order[a] < order[b]; });
    const auto permute = [&](auto& array) {
        std::vector<std::decay_t<decltype(array[0])>> sorted(slots.size());
        for (uint32_t i = 0; i < slots.size(); ++i) sorted[i] = array[slots[i]];
        std::copy(sorted.begin(), sorted.end(), array.begin() + begin);
    };
    permute(order);
    (permute(arrays), ...);
}

}  // namespace

// Rows are filled on the workers, each edge taking the next free slot of its row, with its
// place in the order edges were added beside it; each row is then sorted by that place, so the
// layout is the one of adding the edges one by one, whatever the workers' timing.
std::unique_ptr<DYGR_ROUTE_GRAPH> DYGR_ROUTE_GRAPH_BUILDER::build() {
    auto graph = std::make_unique<DYGR_ROUTE_GRAPH>();
    if (m_nodes.size() >= DEV_GID_ROUTING_BIT - 1) throw std::length_error("routing graph too large");
    const uint32_t n = static_cast<uint32_t>(m_nodes.size());
    const std::vector<size_t> starts = list_starts(m_parts);
    const size_t edge_count = starts.back();
    if (edge_count > std::numeric_limits<uint32_t>::max()) throw std::length_error("routing graph too large");
    const auto for_each_edge = [&](const auto& body) {
        tbb::parallel_for(size_t(0), m_parts.size(), [&](size_t list) {
            const auto& edges = m_parts[list].m_edges;
            tbb::parallel_for(tbb::blocked_range<size_t>(0, edges.size(), EDGE_GRAIN), [&](const tbb::blocked_range<size_t>& r) {
                for (size_t i = r.begin(); i != r.end(); ++i) body(edges[i], uint32_t(starts[list] + i));
            });
        });
    };

    // Counts: fanouts (real, then all) and fanins per element.
    DYGR_FILL_VECTOR<uint32_t> out_begin(n + 1, 0), in_begin(n + 1, 0), real_count(n, 0);
    std::atomic<bool> redundant{false};
    for_each_edge([&](const DYGR_EDGE_LIST::EDGE& e, uint32_t) {
        bump(out_begin[e.from]);
        if (e.redundant) {
            redundant.store(true, std::memory_order_relaxed);
        } else {
            bump(in_begin[e.to]);
            bump(real_count[e.from]);
        }
    });
    counts_to_starts(out_begin);
    counts_to_starts(in_begin);
    graph->m_has_redundant_edges = redundant.load();

    // Fanout rows: real edges first, then the purely redundant ones.
    graph->m_fanouts.resize(edge_count);
    graph->m_fanout_graph_types.resize(edge_count);
    graph->m_udm_offsets.resize(edge_count);
    DYGR_FILL_VECTOR<uint32_t> order(edge_count);  // each slot's place in the order edges were added
    {
        DYGR_FILL_VECTOR<uint32_t> real_cursor(n), redundant_cursor(n);
        tbb::parallel_for(uint32_t(0), n, [&](uint32_t id) {
            real_cursor[id] = out_begin[id];
            redundant_cursor[id] = out_begin[id] + real_count[id];
        });
        for_each_edge([&](const DYGR_EDGE_LIST::EDGE& e, uint32_t place) {
            const uint32_t slot = bump(e.redundant ? redundant_cursor[e.from] : real_cursor[e.from]);
            graph->m_fanouts[slot] = dygr_gid_of_node(e.to);
            graph->m_fanout_graph_types[slot] = e.type;
            graph->m_udm_offsets[slot] = static_cast<int32_t>(int64_t(e.to) - int64_t(e.from));
            order[slot] = place;
        });
    }
    tbb::parallel_for(uint32_t(0), n, [&](uint32_t id) {
        const uint32_t real_end = out_begin[id] + real_count[id];
        sort_row(order, out_begin[id], real_end, graph->m_fanouts, graph->m_fanout_graph_types, graph->m_udm_offsets);
        sort_row(order, real_end, out_begin[id + 1], graph->m_fanouts, graph->m_fanout_graph_types, graph->m_udm_offsets);
    });

    // Fanin rows: real edges only.
    graph->m_fanins.resize(in_begin[n]);
    {
        DYGR_FILL_VECTOR<uint32_t> in_cursor(in_begin.begin(), in_begin.end() - 1);
        for_each_edge([&](const DYGR_EDGE_LIST::EDGE& e, uint32_t place) {
            if (e.redundant) return;
            const uint32_t slot = bump(in_cursor[e.to]);
            graph->m_fanins[slot] = dygr_gid_of_node(e.from);
            order[slot] = place;
        });
    }
    tbb::parallel_for(uint32_t(0), n, [&](uint32_t id) { sort_row(order, in_begin[id], in_begin[id + 1], graph->m_fanins); });
    std::vector<DYGR_EDGE_LIST>(1).swap(m_parts);
    DYGR_FILL_VECTOR<uint32_t>().swap(order);

    graph->m_elements.resize(n);
    graph->m_node_index.resize(n);
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0, n, NODE_GRAIN), [&](const tbb::blocked_range<uint32_t>& r) {
        for (uint32_t id = r.begin(); id != r.end(); ++id) {
            DYGR_ROUTE_ELEMENT& element = graph->m_elements[id];
            const DYGR_ROUTE_NODE& node = m_nodes[id];
            element.m_graph = graph.get();
            element.m_node_id = id;
            element.m_kind = narrow16(size_t(node.get_element_enum()), "element kind");
            element.m_x = narrow16(size_t(node.get_x()), "element x");
            element.m_y = narrow16(size_t(node.get_y()), "element y");
            element.m_index = narrow16(size_t(node.get_index()), "element index");
            element.m_fanout_begin = out_begin[id];
            element.m_fanout_size = narrow16(real_count[id], "fanout size");
            element.m_fanout_total = narrow16(out_begin[id + 1] - out_begin[id], "fanout size");
            element.m_fanouts = graph->m_fanouts.data() + out_begin[id];
            element.m_fanins = graph->m_fanins.data() + in_begin[id];
            element.m_fanin_size = narrow16(in_begin[id + 1] - in_begin[id], "fanin size");
            graph->m_node_index[id] = {node_key(node), id};
        }
    });
    DYGR_FILL_VECTOR<DYGR_ROUTE_NODE>().swap(m_nodes);
    tbb::parallel_sort(graph->m_node_index.begin(), graph->m_node_index.end());
    return graph;
}
