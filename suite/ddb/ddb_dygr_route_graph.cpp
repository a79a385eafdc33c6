#include "ddb/ddb_dygr_route_graph.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

uint64_t node_key(const DYGR_ROUTE_NODE& node) {
    return (uint64_t(uint16_t(node.get_element_enum())) << 48) | (uint64_t(uint16_t(node.get_x())) << 32) |
           (uint64_t(uint16_t(node.get_y())) << 16) | uint64_t(uint16_t(node.get_index()));
}

const int32_t VIRTUAL_EDGE_OFFSET[1] = {0};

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
    auto it = std::lower_bound(m_node_index.begin(), m_node_index.end(), std::pair<uint64_t, uint32_t>(key, 0));
    return it != m_node_index.end() && it->first == key ? int64_t(it->second) : -1;
}

uint32_t DYGR::UDM_TEMPLATE_GRAPH_ITER::follow_to_node_id(uint32_t edge_index) const {
    const DYGR_ROUTE_ELEMENT* element = m_graph ? m_graph->get_dygr_route_element(m_node_id) : nullptr;
    if (!element) throw std::out_of_range("template graph element");
    const DYGR_UDM_OFFSET_ARRAY offsets = element->get_udm_offset_array();
    if (edge_index >= offsets.size()) throw std::out_of_range("template graph edge");
    return static_cast<uint32_t>(int64_t(m_node_id) + offsets[edge_index]);
}

void DYGR_ROUTE_GRAPH_BUILDER::reserve(size_t elements, size_t edges) {
    m_nodes.reserve(elements);
    m_edges.reserve(edges);
}

uint32_t DYGR_ROUTE_GRAPH_BUILDER::add_element(DEV_ELEMENT_ENUM kind, int x, int y, int index) {
    m_nodes.emplace_back(kind, x, y, index);
    return static_cast<uint32_t>(m_nodes.size() - 1);
}

void DYGR_ROUTE_GRAPH_BUILDER::add_edge(uint32_t from, uint32_t to, DYGR_GRAPH_TYPE type, bool purely_redundant) {
    m_edges.push_back({from, to, static_cast<int8_t>(type), purely_redundant});
}

std::unique_ptr<DYGR_ROUTE_GRAPH> DYGR_ROUTE_GRAPH_BUILDER::build() {
    auto graph = std::make_unique<DYGR_ROUTE_GRAPH>();
    if (m_nodes.size() >= DEV_GID_ROUTING_BIT - 1) throw std::length_error("routing graph too large");
    const uint32_t n = static_cast<uint32_t>(m_nodes.size());

    // Fanout rows: counting sort by source, real edges before redundant ones, insertion order kept.
    // The counts become the rows' starts, then the cursors that the edges fill.
    std::vector<uint32_t> out_begin(n + 1, 0), in_begin(n + 1, 0), real_count(n, 0);
    for (const EDGE& e : m_edges) {
        ++out_begin[e.from + 1];
        if (!e.redundant) {
            ++in_begin[e.to + 1];
            ++real_count[e.from];
        }
    }
    for (size_t i = 0; i < n; ++i) {
        out_begin[i + 1] += out_begin[i];
        in_begin[i + 1] += in_begin[i];
    }
    graph->m_fanouts.resize(m_edges.size());
    graph->m_fanout_graph_types.resize(m_edges.size());
    graph->m_udm_offsets.resize(m_edges.size());
    graph->m_fanins.resize(in_begin[n]);
    DYGR_FILL_VECTOR<uint32_t> real_cursor(out_begin.begin(), out_begin.end() - 1), in_cursor(in_begin.begin(), in_begin.end() - 1),
        redundant_cursor(n);
    for (uint32_t id = 0; id < n; ++id) redundant_cursor[id] = out_begin[id] + real_count[id];
    for (const EDGE& e : m_edges) {
        const uint32_t slot = e.redundant ? redundant_cursor[e.from]++ : real_cursor[e.from]++;
        graph->m_fanouts[slot] = dygr_gid_of_node(e.to);
        graph->m_fanout_graph_types[slot] = e.type;
        graph->m_udm_offsets[slot] = static_cast<int32_t>(int64_t(e.to) - int64_t(e.from));
        graph->m_has_redundant_edges |= e.redundant;
        if (!e.redundant) graph->m_fanins[in_cursor[e.to]++] = dygr_gid_of_node(e.from);
    }
    std::vector<EDGE>().swap(m_edges);
    DYGR_FILL_VECTOR<uint32_t>().swap(real_cursor);
    DYGR_FILL_VECTOR<uint32_t>().swap(in_cursor);
    DYGR_FILL_VECTOR<uint32_t>().swap(redundant_cursor);

    graph->m_elements.reserve(n);
    graph->m_node_index.reserve(n);
    for (uint32_t id = 0; id < n; ++id) {
        DYGR_ROUTE_ELEMENT& element = graph->m_elements.emplace_back();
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
        graph->m_node_index.emplace_back(node_key(node), id);
    }
    std::vector<DYGR_ROUTE_NODE>().swap(m_nodes);
    std::sort(graph->m_node_index.begin(), graph->m_node_index.end());
    return graph;
}
