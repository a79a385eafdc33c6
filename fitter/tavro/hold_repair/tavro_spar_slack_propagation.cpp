#include "hold_repair/tavro_spar_slack_propagation.h"

#include "tsm/tsm_tdb.h"

#include <algorithm>
#include <climits>
#include <ranges>

namespace {

constexpr char QUEUED_DOWNSTREAM = 1, QUEUED_UPSTREAM = 2;

}  // namespace

SLACK_PROPAGATION::SLACK_PROPAGATION(SLACK_COMPONENT& component, SLACK_KIND kind)
    : m_graph(component.graph), m_topo_order(component.topo_order), m_kind(kind) {
    const auto nodes = static_cast<size_t>(m_graph.get_num_node_ids());
    m_position.resize(nodes);
    for (size_t i = 0; i < m_topo_order.size(); ++i)
        m_position[static_cast<size_t>(m_topo_order[i])] = static_cast<int>(i);
    m_keeper.resize(nodes);
    for (int node : m_graph.node_ids()) m_keeper[static_cast<size_t>(node)] = m_graph.get_node_value(node)->is_keeper();
    m_in_gain.resize(nodes);
    m_out_gain.resize(nodes);
    m_queued.resize(nodes);
}

int64_t SLACK_PROPAGATION::gain_in(int node) const {
    if (m_keeper[static_cast<size_t>(node)]) return 0;
    int64_t low = INT64_MAX, acc = INT64_MAX;
    for (int e = m_graph.first_in_edge(node); e != KGL::INVALID_ID; e = m_graph.next_in_edge(e)) {
        const COMPONENT_EDGE& edge = m_graph.get_edge_value(e);
        if (edge.slack[m_kind] == INT_MAX) continue;
        low = std::min<int64_t>(low, edge.slack[m_kind]);
        acc = std::min(acc, int64_t{edge.slack[m_kind]} + edge.delta[m_kind] +
                                m_in_gain[static_cast<size_t>(m_graph.get_edge_src(e))]);
    }
    return low == INT64_MAX ? 0 : acc - low;
}

int64_t SLACK_PROPAGATION::gain_out(int node) const {
    if (m_keeper[static_cast<size_t>(node)]) return 0;
    int64_t low = INT64_MAX, acc = INT64_MAX;
    for (int e = m_graph.first_out_edge(node); e != KGL::INVALID_ID; e = m_graph.next_out_edge(e)) {
        const COMPONENT_EDGE& edge = m_graph.get_edge_value(e);
        if (edge.slack[m_kind] == INT_MAX) continue;
        low = std::min<int64_t>(low, edge.slack[m_kind]);
        acc = std::min(acc, int64_t{edge.slack[m_kind]} + edge.delta[m_kind] +
                                m_out_gain[static_cast<size_t>(m_graph.get_edge_dst(e))]);
    }
    return low == INT64_MAX ? 0 : acc - low;
}

void SLACK_PROPAGATION::write_current(int e) {
    COMPONENT_EDGE& edge = m_graph.get_edge_value(e);
    if (edge.slack[m_kind] == INT_MAX) return;
    edge.cur_slack[m_kind] = saturated_slack(int64_t{edge.slack[m_kind]} + edge.delta[m_kind] +
                                       m_in_gain[static_cast<size_t>(m_graph.get_edge_src(e))] +
                                       m_out_gain[static_cast<size_t>(m_graph.get_edge_dst(e))]);
}

void SLACK_PROPAGATION::run() {
    for (int node : m_topo_order) m_in_gain[static_cast<size_t>(node)] = gain_in(node);
    for (int node : std::views::reverse(m_topo_order)) m_out_gain[static_cast<size_t>(node)] = gain_out(node);
    for (int e : m_graph.edge_ids()) write_current(e);
}

const std::vector<int>& SLACK_PROPAGATION::update(std::span<const int> changed_deltas) {
    m_rewritten.clear();
    auto queue_downstream = [&](int node) {
        char& queued = m_queued[static_cast<size_t>(node)];
        if (queued & QUEUED_DOWNSTREAM) return;
        queued |= QUEUED_DOWNSTREAM;
        m_downstream.push({m_position[static_cast<size_t>(node)], node});
    };
    auto queue_upstream = [&](int node) {
        char& queued = m_queued[static_cast<size_t>(node)];
        if (queued & QUEUED_UPSTREAM) return;
        queued |= QUEUED_UPSTREAM;
        m_upstream.push({m_position[static_cast<size_t>(node)], node});
    };
    // Edges without slack of the kind carry nothing.
    auto has_slack = [&](int e) { return m_graph.get_edge_value(e).slack[m_kind] != INT_MAX; };
    for (int e : changed_deltas) {
        if (!has_slack(e)) continue;
        m_rewritten.push_back(e);
        queue_downstream(m_graph.get_edge_dst(e));
        queue_upstream(m_graph.get_edge_src(e));
    }
    // A node's g depends only on nodes before it in topo order, its f only on nodes after it: each
    // queued node is refreshed once, after every change it depends on.
    while (!m_downstream.empty()) {
        const int node = m_downstream.top().second;
        m_downstream.pop();
        m_queued[static_cast<size_t>(node)] &= ~QUEUED_DOWNSTREAM;
        const int64_t gain = gain_in(node);
        if (gain == m_in_gain[static_cast<size_t>(node)]) continue;
        m_in_gain[static_cast<size_t>(node)] = gain;
        for (int e = m_graph.first_out_edge(node); e != KGL::INVALID_ID; e = m_graph.next_out_edge(e)) {
            if (!has_slack(e)) continue;
            m_rewritten.push_back(e);
            queue_downstream(m_graph.get_edge_dst(e));
        }
    }
    while (!m_upstream.empty()) {
        const int node = m_upstream.top().second;
        m_upstream.pop();
        m_queued[static_cast<size_t>(node)] &= ~QUEUED_UPSTREAM;
        const int64_t gain = gain_out(node);
        if (gain == m_out_gain[static_cast<size_t>(node)]) continue;
        m_out_gain[static_cast<size_t>(node)] = gain;
        for (int e = m_graph.first_in_edge(node); e != KGL::INVALID_ID; e = m_graph.next_in_edge(e)) {
            if (!has_slack(e)) continue;
            m_rewritten.push_back(e);
            queue_upstream(m_graph.get_edge_src(e));
        }
    }
    for (int e : m_rewritten) write_current(e);
    return m_rewritten;
}
