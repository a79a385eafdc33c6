#include "ddb/ddb_dygr_route_graph.h"

#include "ddb/ddb_dygr_narrow.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <limits>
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
    return static_cast<DYGR_GRAPH_TYPE>(m_graph->m_fanout_graph_types[m_fanout_begin + i]);
}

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
    m_nodes.reserve(elements);
    m_parts.back().reserve(edges);
}

uint32_t DYGR_ROUTE_GRAPH_BUILDER::add_element(DEV_ELEMENT_ENUM kind, int x, int y, int index) {
    const uint32_t id = add_elements(1);
    set_element(id, kind, x, y, index);
    return id;
}

uint32_t DYGR_ROUTE_GRAPH_BUILDER::add_elements(uint32_t count) {
    const size_t first = m_nodes.size();
    m_nodes.resize(first + count);
    return static_cast<uint32_t>(first);
}

void DYGR_ROUTE_GRAPH_BUILDER::set_element(uint32_t id, DEV_ELEMENT_ENUM kind, int x, int y, int index) {
    m_nodes[id] = {dygr_narrow16(kind, "element kind"), dygr_narrow16(x, "element x"), dygr_narrow16(y, "element y"),
                   dygr_narrow16(index, "element index")};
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

// Per block of places in the order edges were added, the list holding the block's first place:
// finding the list of a place takes a step or two from there instead of a search.
constexpr unsigned PLACE_BLOCK_BITS = 12;
std::vector<uint32_t> first_list_of_blocks(const std::vector<size_t>& starts) {
    std::vector<uint32_t> lists((starts.back() + (size_t(1) << PLACE_BLOCK_BITS) - 1) >> PLACE_BLOCK_BITS);
    uint32_t list = 0;
    for (size_t block = 0; block < lists.size(); ++block) {
        while (starts[list + 1] <= block << PLACE_BLOCK_BITS) ++list;
        lists[block] = list;
    }
    return lists;
}

// Row starts from row sizes, in place; returns the total.
uint32_t sizes_to_starts(DYGR_FILL_VECTOR<uint32_t>& sizes) {
    uint64_t sum = 0;
    for (uint32_t& value : sizes) {
        const uint32_t size = value;
        value = static_cast<uint32_t>(sum);
        sum += size;
    }
    if (sum > std::numeric_limits<uint32_t>::max()) throw std::length_error("routing graph too large");
    return static_cast<uint32_t>(sum);
}

uint32_t bump(uint32_t& counter) { return std::atomic_ref<uint32_t>(counter).fetch_add(1, std::memory_order_relaxed); }

void size_zeroed(DYGR_FILL_VECTOR<uint32_t>& counters, size_t size) {
    dygr_size_for_fill(counters, size);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, size, EDGE_GRAIN), [&](const tbb::blocked_range<size_t>& r) {
        std::fill(counters.begin() + r.begin(), counters.begin() + r.end(), 0u);
    });
}

}  // namespace

// Rows are filled on the workers, each edge writing its place in the order edges were added into
// the next free slot of its row; each row is then sorted, and each place replaced by what the
// edge it names gives the row. The layout is the one of adding the edges one by one, whatever
// the workers' timing, and needs no array beside the rows.
std::unique_ptr<DYGR_ROUTE_GRAPH> DYGR_ROUTE_GRAPH_BUILDER::build() {
    auto graph = std::make_unique<DYGR_ROUTE_GRAPH>();
    if (m_nodes.size() > DYGR_EDGE_LIST::MAX_ELEMENTS) throw std::length_error("routing graph too large");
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
    const std::vector<uint32_t> block_lists = first_list_of_blocks(starts);
    const auto edge_at = [&](uint32_t place) -> const DYGR_EDGE_LIST::EDGE& {
        size_t list = block_lists[place >> PLACE_BLOCK_BITS];
        while (starts[list + 1] <= place) ++list;
        return m_parts[list].m_edges[place - starts[list]];
    };
    // Once every slot holds a place, row r spans [ends[r - 1], ends[r]): sorts each row's places,
    // then replaces each place by what its edge gives the row.
    const auto settle_rows = [&](const DYGR_FILL_VECTOR<uint32_t>& ends, DYGR_FILL_VECTOR<uint32_t>& slots, const auto& settle) {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, ends.size(), NODE_GRAIN), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t row = r.begin(); row != r.end(); ++row) {
                const uint32_t begin = row ? ends[row - 1] : 0;
                std::sort(slots.begin() + begin, slots.begin() + ends[row]);
                for (uint32_t slot = begin; slot != ends[row]; ++slot) settle(slot, edge_at(slots[slot]));
            }
        });
    };

    // The rows of element id: its real fanouts and its purely redundant ones (rows 2 id and 2 id + 1
    // of the fanout array), its fanins (row id of the fanin array). Each row's size becomes its
    // start, and its start its end as the row fills.
    DYGR_FILL_VECTOR<uint32_t> out_ends, in_ends;
    size_zeroed(out_ends, 2 * size_t(n));
    size_zeroed(in_ends, n);
    std::atomic<bool> redundant{false}, unknown_element{false};
    for_each_edge([&](const DYGR_EDGE_LIST::EDGE& e, uint32_t) {
        if (e.from >= n || e.to() >= n) {
            unknown_element.store(true, std::memory_order_relaxed);
            return;
        }
        bump(out_ends[2 * size_t(e.from) + e.redundant()]);
        if (e.redundant()) {
            redundant.store(true, std::memory_order_relaxed);
        } else {
            bump(in_ends[e.to()]);
        }
    });
    if (unknown_element.load()) throw std::out_of_range("routing edge names no element");
    sizes_to_starts(out_ends);
    const uint32_t fanin_count = sizes_to_starts(in_ends);
    graph->m_has_redundant_edges = redundant.load();

    dygr_size_for_fill(graph->m_fanouts, edge_count);
    dygr_size_for_fill(graph->m_fanout_graph_types, edge_count);
    for_each_edge([&](const DYGR_EDGE_LIST::EDGE& e, uint32_t place) {
        graph->m_fanouts[bump(out_ends[2 * size_t(e.from) + e.redundant()])] = place;
    });
    settle_rows(out_ends, graph->m_fanouts, [&](uint32_t slot, const DYGR_EDGE_LIST::EDGE& e) {
        graph->m_fanouts[slot] = dygr_gid_of_node(e.to());
        graph->m_fanout_graph_types[slot] = e.type();
    });
    dygr_size_for_fill(graph->m_fanins, fanin_count);
    for_each_edge([&](const DYGR_EDGE_LIST::EDGE& e, uint32_t place) {
        if (!e.redundant()) graph->m_fanins[bump(in_ends[e.to()])] = place;
    });
    settle_rows(in_ends, graph->m_fanins, [&](uint32_t slot, const DYGR_EDGE_LIST::EDGE& e) {
        graph->m_fanins[slot] = dygr_gid_of_node(e.from);
    });
    std::vector<DYGR_EDGE_LIST>(1).swap(m_parts);

    dygr_size_for_fill(graph->m_elements, n);
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0, n, NODE_GRAIN), [&](const tbb::blocked_range<uint32_t>& r) {
        for (uint32_t id = r.begin(); id != r.end(); ++id) {
            DYGR_ROUTE_ELEMENT& element = graph->m_elements[id];
            const NODE& node = m_nodes[id];
            const uint32_t fanout_begin = id ? out_ends[2 * size_t(id) - 1] : 0, fanin_begin = id ? in_ends[id - 1] : 0;
            element.m_graph = graph.get();
            element.m_kind = node.kind;
            element.m_x = node.x;
            element.m_y = node.y;
            element.m_index = node.index;
            element.m_fanout_begin = fanout_begin;
            element.m_fanout_size = dygr_narrow16(out_ends[2 * size_t(id)] - fanout_begin, "fanout size");
            element.m_fanout_total = dygr_narrow16(out_ends[2 * size_t(id) + 1] - fanout_begin, "fanout size");
            element.m_fanin_begin = fanin_begin;
            element.m_fanin_size = dygr_narrow16(in_ends[id] - fanin_begin, "fanin size");
        }
    });
    lay_out_node_index(graph->m_node_index);
    DYGR_FILL_VECTOR<NODE>().swap(m_nodes);
    return graph;
}

// Node ids by key (kind, x, y, index): a stable counting pass groups the ids by kind and x in
// creation order, which within a group mostly follows y and index already; each group is then
// sorted by y, index and id. Runs on the workers and gives the same index on any number of them.
void DYGR_ROUTE_GRAPH_BUILDER::lay_out_node_index(DYGR_FILL_VECTOR<uint32_t>& index) const {
    const uint32_t n = size();
    dygr_size_for_fill(index, n);
    if (n == 0) return;
    // Kinds present get dense ranks, so that groups are few: ranks times columns.
    std::vector<uint8_t> kind_present(size_t(std::numeric_limits<uint16_t>::max()) + 1, 0);
    std::atomic<uint32_t> columns{0};
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0, n, NODE_GRAIN), [&](const tbb::blocked_range<uint32_t>& r) {
        uint32_t widest = 0;
        for (uint32_t id = r.begin(); id != r.end(); ++id) {
            std::atomic_ref<uint8_t>(kind_present[m_nodes[id].kind]).store(1, std::memory_order_relaxed);
            widest = std::max<uint32_t>(widest, m_nodes[id].x + 1u);
        }
        for (uint32_t known = columns.load(); known < widest && !columns.compare_exchange_weak(known, widest);) {
        }
    });
    std::vector<uint32_t> kind_rank(kind_present.size());
    uint32_t kinds = 0;
    for (size_t kind = 0; kind < kind_present.size(); ++kind) kind_rank[kind] = kind_present[kind] ? kinds++ : 0;
    const size_t groups = size_t(kinds) * columns.load();
    const auto group_of = [&](uint32_t id) { return size_t(kind_rank[m_nodes[id].kind]) * columns.load() + m_nodes[id].x; };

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
        const NODE &p = m_nodes[a], &q = m_nodes[b];
        return std::tie(p.y, p.index, a) < std::tie(q.y, q.index, b);
    };
    tbb::parallel_for(tbb::blocked_range<size_t>(0, groups), [&](const tbb::blocked_range<size_t>& r) {
        for (size_t group = r.begin(); group != r.end(); ++group) {
            const auto first = index.begin() + group_begin[group], last = index.begin() + group_begin[group + 1];
            if (!std::is_sorted(first, last, before)) std::sort(first, last, before);
        }
    });
}
