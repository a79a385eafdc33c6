#include "ddb/ddb_dygr_route_graph.h"

#include "ddb/ddb_dygr_grow_backed.h"
#include "ddb/ddb_dygr_narrow.h"
#include "parallel_hand_off.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

constexpr size_t EDGE_GRAIN = size_t(1) << 16;  // edges per task of the layout
constexpr uint32_t NODE_GRAIN = 1u << 14;       // elements per task of the layout

bool fits16(int value) { return value >= 0 && value <= std::numeric_limits<uint16_t>::max(); }

DYGR_NODE_KEY node_key(const DYGR_ROUTE_ELEMENT& e) {
    return {uint16_t(e.get_element_enum()), uint16_t(e.get_x()), uint16_t(e.get_y()), uint16_t(e.get_index())};
}

}  // namespace

void DYGR_ROUTE_ELEMENT_INTERNAL::throw_index_out_of_range() { throw std::out_of_range("routing element edge index"); }

DYGR_GRAPH_TYPE DYGR_ROUTE_ELEMENT::get_fanout_graph_type(uint32_t i) const {
    check_index(i, get_fanout_size_incl_purely_redundant_edges());
    return dygr_stored_type(stored_fanout(i));
}

uint32_t DYGR_ROUTE_ELEMENT::listed_redundant_fanouts() const {
    const auto& listed = graph().m_listed_redundant;
    const std::pair<uint32_t, uint32_t> key{get_node_id(), 0};
    return std::lower_bound(listed.begin(), listed.end(), key, [](const auto& a, const auto& b) { return a.first < b.first; })->second;
}

namespace {

constexpr size_t GRAPH_SLOTS = size_t(1) << DYGR_ROUTE_ELEMENT::SLOT_BITS;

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
    const uint32_t total = get_fanout_size_incl_purely_redundant_edges();
    if (total == 0) return {nullptr, get_node_id(), 1};
    return {static_cast<const DYGR_ROUTE_ELEMENT*>(this), get_node_id(), total};
}

DYGR_GRAPH_TYPE DYGR_ROUTE_GRAPH::get_edge_graph_type(uint32_t from, uint32_t to) const {
    const DYGR_ROUTE_ELEMENT* element = get_dygr_route_element(dygr_node_of_gid(from));
    if (!element) return DYGR_GRAPH_TYPE_NONE;
    const uint32_t count = element->get_fanout_size_incl_purely_redundant_edges();
    const size_t tile = m_fanouts.tile(element->x(), element->y());
    const size_t at = m_fanouts.find(element->m_fanout_begin, count, tile, dygr_node_of_gid(to));
    if (at == element->m_fanout_begin + count) return DYGR_GRAPH_TYPE_NONE;
    return dygr_stored_type(m_fanouts.stored(at, tile));
}

int64_t DYGR_ROUTE_GRAPH::find_node(const DYGR_ROUTE_NODE& node) const {
    if (!fits16(node.get_element_enum()) || !fits16(node.get_x()) || !fits16(node.get_y()) || !fits16(node.get_index()))
        return -1;
    return m_node_index.find({uint16_t(node.get_element_enum()), uint16_t(node.get_x()), uint16_t(node.get_y()), uint16_t(node.get_index())},
                             [&](uint32_t id) { return node_key(m_elements[id]); });
}

uint32_t DYGR::UDM_TEMPLATE_GRAPH_ITER::follow_to_node_id(uint32_t edge_index) const {
    const DYGR_ROUTE_ELEMENT* element = m_graph ? m_graph->get_dygr_route_element(m_node_id) : nullptr;
    if (!element) throw std::out_of_range("template graph element");
    const DYGR_UDM_OFFSET_ARRAY offsets = element->get_udm_offset_array();
    if (edge_index >= offsets.size()) throw std::out_of_range("template graph edge");
    return static_cast<uint32_t>(int64_t(m_node_id) + offsets[edge_index]);
}

void dygr_for_each_part(size_t parts, const std::function<void(size_t)>& body) {
    par::parallel_for(size_t(0), parts, [&](size_t part) { body(part); });
}

void DYGR_ROUTE_GRAPH_BUILDER::reserve(size_t elements, size_t edges) {
    dygr_reserve_room(m_elements, elements);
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
    using E = DYGR_ROUTE_ELEMENT;
    DYGR_ROUTE_ELEMENT& element = m_elements[id];
    element.m_fields = uint64_t(dygr_narrow_bits<E::POSITION_BITS>(x, "element x")) << E::X_SHIFT |
                       uint64_t(dygr_narrow_bits<E::POSITION_BITS>(y, "element y")) << E::Y_SHIFT |
                       uint64_t(dygr_narrow_bits<E::KIND_BITS>(kind, "element kind")) << E::KIND_SHIFT |
                       uint64_t(dygr_narrow_bits<E::INDEX_BITS>(index, "element index")) << E::INDEX_SHIFT;
    element.m_fanout_begin = element.m_fanin_begin = 0;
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

namespace {

// Tasks of a source: one per part of a fill, one per block of EDGE_GRAIN edges added one by one.
template <typename SOURCE>
size_t tasks_of(const SOURCE& source) {
    return source.fill ? source.parts : std::max<size_t>(1, (source.edges.size() + EDGE_GRAIN - 1) / EDGE_GRAIN);
}

// The edges kept aside, sorted by position, and their positions as they stood before any row was
// ordered: rows ordered at once each rewrite only their own run of edges, and find it among these.
struct ASIDE_RUNS {
    DYGR_EDGE_PASS::KEPT_ASIDE edges;
    std::vector<uint32_t> positions;
};

// Puts the row of `size` entries from `begin` in order by key(position), stably. The edges kept
// aside among them, a run of `aside`, move with their entries. Most rows are short: those are
// ordered on the stack.
template <typename KEY>
void order_row(uint16_t* entries, uint32_t begin, uint32_t size, ASIDE_RUNS& aside, const KEY& key) {
    bool sorted = true;
    for (uint32_t i = 1; i < size && sorted; ++i) sorted = key(begin + i - 1) <= key(begin + i);
    if (sorted) return;
    constexpr uint32_t SHORT_ROW = 64;
    uint32_t short_order[SHORT_ROW], short_place[SHORT_ROW];
    uint16_t short_entries[SHORT_ROW];
    std::vector<uint32_t> long_order, long_place;
    std::vector<uint16_t> long_entries;
    if (size > SHORT_ROW) {
        long_order.resize(size);
        long_place.resize(size);
        long_entries.resize(size);
    }
    uint32_t* const order = size > SHORT_ROW ? long_order.data() : short_order;  // old place by new place
    uint32_t* const place = size > SHORT_ROW ? long_place.data() : short_place;  // new place by old place
    uint16_t* const old_entries = size > SHORT_ROW ? long_entries.data() : short_entries;
    std::iota(order, order + size, 0u);
    const auto before = [&](uint32_t a, uint32_t b) { return key(begin + a) < key(begin + b); };
    if (size > SHORT_ROW) {
        std::stable_sort(order, order + size, before);
    } else {
        for (uint32_t i = 1; i < size; ++i)
            for (uint32_t j = i; j > 0 && before(order[j], order[j - 1]); --j) std::swap(order[j], order[j - 1]);
    }
    std::copy(entries + begin, entries + begin + size, old_entries);
    bool has_aside = false;
    for (uint32_t i = 0; i < size; ++i) {
        entries[begin + i] = old_entries[order[i]];
        place[order[i]] = i;
        has_aside |= DYGR_PACKED_ROWS::is_aside(old_entries[i]);
    }
    if (!has_aside) return;
    const auto from = std::lower_bound(aside.positions.begin(), aside.positions.end(), begin);
    const auto to = std::lower_bound(from, aside.positions.end(), begin + size);
    const auto first = aside.edges.begin() + (from - aside.positions.begin());
    const auto last = aside.edges.begin() + (to - aside.positions.begin());
    for (auto kept = first; kept != last; ++kept) kept->first = begin + place[kept->first - begin];
    std::sort(first, last);
}

// Purely redundant fanouts at the positions [begin, begin + size).
uint32_t count_marked(const uint64_t* bits, uint32_t begin, uint32_t size) {
    uint32_t count = 0;
    for (uint32_t at = begin, end = begin + size; at < end;) {
        const uint32_t in_word = std::min(end - at, 64 - at % 64);
        const uint64_t word = bits[at / 64] >> (at % 64);
        if (word) count += uint32_t(std::popcount(in_word == 64 ? word : word & ((uint64_t(1) << in_word) - 1)));
        at += in_word;
    }
    return count;
}

}  // namespace

void DYGR_ROUTE_GRAPH_BUILDER::run_pass(DYGR_EDGE_PASS& pass) const {
    std::vector<size_t> first_task(m_sources.size() + 1, 0);
    for (size_t i = 0; i < m_sources.size(); ++i) first_task[i + 1] = first_task[i] + tasks_of(m_sources[i]);
    if (first_task.back() > size_t(std::numeric_limits<uint16_t>::max()) + 1) throw std::length_error("routing graph too large");
    // On one thread the tasks run in rank order.
    const auto for_each = [&](size_t count, const auto& body) {
        if (!pass.one_thread) return par::parallel_for(size_t(0), count, body);
        for (size_t i = 0; i < count; ++i) body(i);
    };
    for_each(m_sources.size(), [&](size_t i) {
        const EDGE_SOURCE& source = m_sources[i];
        for_each(tasks_of(source), [&](size_t task) {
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

// Three passes over the edges: the first counts each element's rows and the keys of the
// rows' entries, from which the rows' codes are chosen; the second writes each edge's entry in its
// fanin row and the third in its fanout row, on several threads each beside the rank of the task
// that added it; a stable sort by rank then puts each row in the order of adding, and the purely
// redundant fanouts after the real ones. Memory beyond the graph itself is 2 bytes an edge for
// the ranks (none on one thread) and a bit a fanout edge while the fanout rows fill.
std::unique_ptr<DYGR_ROUTE_GRAPH> DYGR_ROUTE_GRAPH_BUILDER::build() {
    auto graph = std::make_unique<DYGR_ROUTE_GRAPH>();
    if (m_elements.size() > DYGR_EDGE_LIST::MAX_ELEMENTS) throw std::length_error("routing graph too large");
    const uint32_t n = static_cast<uint32_t>(m_elements.size());
    m_elements.emplace_back();  // closes the last rows
    DYGR_ROUTE_ELEMENT& end = m_elements.back();
    end.m_fields = 0;
    end.m_fanout_begin = end.m_fanin_begin = 0;
    graph->m_elements.swap(m_elements);
    graph->m_element_count = n;
    m_laying_out = graph.get();
    // The rows' entries step through the tiles' runs of ids.
    graph->m_node_index.build(n, [&](uint32_t id) { return node_key(graph->m_elements[id]); });
    const DYGR_TILE_RUNS runs = graph->m_node_index.tile_runs();

    DYGR_EDGE_PASS pass;
    pass.elements = graph->m_elements.data();
    pass.element_count = n;
    pass.runs = runs;
    pass.one_thread = par::max_workers() == 1;
    run_pass(pass);
    if (pass.unknown_element.load()) throw std::out_of_range("routing edge names no element");
    graph->m_has_redundant_edges = pass.has_redundant.load();
    // Row starts, from the counts the records hold.
    uint64_t fanouts = 0, fanins = 0;
    for (DYGR_ROUTE_ELEMENT& element : graph->m_elements) {
        const uint32_t fanout_row = element.m_fanout_begin, fanin_row = element.m_fanin_begin;
        if (std::max(fanout_row, fanin_row) > std::numeric_limits<uint16_t>::max())
            throw std::length_error("routing element has too many edges");
        element.m_fanout_begin = static_cast<uint32_t>(fanouts);
        element.m_fanin_begin = static_cast<uint32_t>(fanins);
        if (&element == &graph->m_elements.back()) break;
        fanouts += fanout_row;
        fanins += fanin_row;
        if (std::max(fanouts, fanins) > std::numeric_limits<uint32_t>::max()) throw std::length_error("routing graph too large");
    }
    const auto key_total = [&](std::vector<uint64_t> DYGR_EDGE_PASS::KEY_COUNTS::*rows) {
        std::vector<uint64_t> total(DYGR_PACKED_ROWS::KEY_SLOTS, 0);
        for (const DYGR_EDGE_PASS::KEY_COUNTS& counts : pass.key_counts)
            for (size_t key = 0; key < total.size(); ++key) total[key] += (counts.*rows)[key];
        return total;
    };
    graph->m_fanins.set_codes(runs, key_total(&DYGR_EDGE_PASS::KEY_COUNTS::fanins).data());
    graph->m_fanouts.set_codes(runs, key_total(&DYGR_EDGE_PASS::KEY_COUNTS::fanouts).data());
    pass.key_counts.clear();

    // One rank array serves both row passes, so that its pages are backed once.
    DYGR_FILL_VECTOR<uint16_t> ranks;
    if (!pass.one_thread) dygr_size_for_fill(ranks, std::max(fanouts, fanins));
    uint16_t* const rank_data = pass.one_thread ? nullptr : ranks.data();
    std::vector<uint64_t> redundant_bits(graph->m_has_redundant_edges ? fanouts / 64 + 1 : 0, 0);
    // A pass leaves each record's begin at its row's end, which is the next row's begin: the
    // begins are moved back one record while the rows are ordered, block by block, each block
    // starting from the end its previous block's last record was left at.
    const auto place_rows = [&](DYGR_EDGE_PASS::STEP step, DYGR_PACKED_ROWS& rows, size_t size, uint32_t DYGR_ROUTE_ELEMENT::*begin,
                                const auto& order_row_of) {
        DYGR_FILL_VECTOR<uint16_t> entries;
        dygr_size_for_fill(entries, size);
        pass.step = step;
        pass.rows = &rows;
        pass.row_entries = entries.data();
        pass.row_sources = rank_data;
        run_pass(pass);
        ASIDE_RUNS aside;
        for (const DYGR_EDGE_PASS::KEPT_ASIDE& kept : pass.aside) aside.edges.insert(aside.edges.end(), kept.begin(), kept.end());
        pass.aside.clear();
        par::parallel_sort(aside.edges.begin(), aside.edges.end());
        aside.positions.reserve(aside.edges.size());
        for (const auto& edge : aside.edges) aside.positions.push_back(edge.first);
        const uint32_t blocks = (n + NODE_GRAIN - 1) / NODE_GRAIN;
        std::vector<uint32_t> block_begins(blocks);
        for (uint32_t b = 1; b < blocks; ++b) block_begins[b] = graph->m_elements[b * NODE_GRAIN - 1].*begin;
        par::parallel_for(uint32_t(0), blocks, [&](uint32_t b) {
            uint32_t row = block_begins[b];
            for (uint32_t id = b * NODE_GRAIN; id != std::min(n, (b + 1) * NODE_GRAIN); ++id) {
                DYGR_ROUTE_ELEMENT& element = graph->m_elements[id];
                const uint32_t row_end = std::exchange(element.*begin, row);
                order_row_of(element, id, entries.data(), row, row_end - row, aside);
                row = row_end;
            }
        });
        rows.set_rows(std::move(entries), std::move(aside.edges));
    };
    place_rows(DYGR_EDGE_PASS::FANINS, graph->m_fanins, fanins, &DYGR_ROUTE_ELEMENT::m_fanin_begin,
               [&](DYGR_ROUTE_ELEMENT&, uint32_t, uint16_t* entries, uint32_t begin, uint32_t size, ASIDE_RUNS& aside) {
                   if (rank_data) order_row(entries, begin, size, aside, [&](uint32_t at) { return rank_data[at]; });
               });
    const uint64_t slot = uint64_t(graph->m_slot) << DYGR_ROUTE_ELEMENT::SLOT_SHIFT;
    const uint64_t* const marked = redundant_bits.empty() ? nullptr : redundant_bits.data();
    pass.redundant_bits = redundant_bits.data();
    std::mutex listing;
    place_rows(DYGR_EDGE_PASS::FANOUTS, graph->m_fanouts, fanouts, &DYGR_ROUTE_ELEMENT::m_fanout_begin,
               [&](DYGR_ROUTE_ELEMENT& element, uint32_t id, uint16_t* entries, uint32_t begin, uint32_t size, ASIDE_RUNS& aside) {
                   const uint32_t redundant = marked ? count_marked(marked, begin, size) : 0;
                   if (redundant || rank_data)
                       order_row(entries, begin, size, aside, [&](uint32_t at) {
                           const uint32_t last = marked && marked[at / 64] >> (at % 64) & 1;  // purely redundant last
                           return (rank_data ? uint32_t(rank_data[at]) : 0u) | last << 16;
                       });
                   const uint32_t field = std::min(redundant, DYGR_ROUTE_ELEMENT::REDUNDANT_LISTED);
                   if (field == DYGR_ROUTE_ELEMENT::REDUNDANT_LISTED) {
                       std::lock_guard lock(listing);
                       graph->m_listed_redundant.emplace_back(id, redundant);
                   }
                   element.m_fields |= slot | uint64_t(field) << DYGR_ROUTE_ELEMENT::REDUNDANT_SHIFT;
               });
    std::sort(graph->m_listed_redundant.begin(), graph->m_listed_redundant.end());
    graph->m_elements.back().m_fields |= slot;
    m_sources.assign(1, EDGE_SOURCE());
    m_laying_out = nullptr;
    return graph;
}
