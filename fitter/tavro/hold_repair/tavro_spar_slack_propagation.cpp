#include "hold_repair/tavro_spar_slack_propagation.h"

#include "tsm/tsm_tdb.h"

#include <algorithm>
#include <climits>
#include <ranges>

namespace {

// The two directions gains flow in. g flows downstream: a node's g reads its in-edges and their
// sources, and a change of it reaches the targets of its out-edges. f is the mirror image.
struct DOWNSTREAM {
    static constexpr char QUEUED = 1;
    static int first_read(const COMPONENT_GRAPH& g, int node) { return g.first_in_edge(node); }
    static int next_read(const COMPONENT_GRAPH& g, int e) { return g.next_in_edge(e); }
    static int read_end(const COMPONENT_GRAPH& g, int e) { return g.get_edge_src(e); }
    static int first_fed(const COMPONENT_GRAPH& g, int node) { return g.first_out_edge(node); }
    static int next_fed(const COMPONENT_GRAPH& g, int e) { return g.next_out_edge(e); }
    static int fed_end(const COMPONENT_GRAPH& g, int e) { return g.get_edge_dst(e); }
};
struct UPSTREAM {
    static constexpr char QUEUED = 2;
    static int first_read(const COMPONENT_GRAPH& g, int node) { return g.first_out_edge(node); }
    static int next_read(const COMPONENT_GRAPH& g, int e) { return g.next_out_edge(e); }
    static int read_end(const COMPONENT_GRAPH& g, int e) { return g.get_edge_dst(e); }
    static int first_fed(const COMPONENT_GRAPH& g, int node) { return g.first_in_edge(node); }
    static int next_fed(const COMPONENT_GRAPH& g, int e) { return g.next_in_edge(e); }
    static int fed_end(const COMPONENT_GRAPH& g, int e) { return g.get_edge_src(e); }
};

// The smallest base slacks of the kind into and out of the node; INT_MAX for a side without.
std::pair<int, int> smallest_base_slacks(const COMPONENT_GRAPH& graph, int node, SLACK_KIND kind) {
    int in = INT_MAX, out = INT_MAX;
    for (int e = graph.first_in_edge(node); e != KGL::INVALID_ID; e = graph.next_in_edge(e))
        in = std::min(in, graph.get_edge_value(e).slack[kind]);
    for (int e = graph.first_out_edge(node); e != KGL::INVALID_ID; e = graph.next_out_edge(e))
        out = std::min(out, graph.get_edge_value(e).slack[kind]);
    return {in, out};
}

}  // namespace

bool is_slack_discontinuity(const COMPONENT_GRAPH& graph, int node, SLACK_KIND kind) {
    if (graph.get_node_value(node)->is_keeper()) return false;
    const auto [in, out] = smallest_base_slacks(graph, node, kind);
    return in != INT_MAX && out != INT_MAX && in != out;
}

SLACK_PROPAGATION::SLACK_PROPAGATION(SLACK_COMPONENT& component, SLACK_KIND kind, GAIN_REFERENCE reference)
    : m_graph(component.graph), m_topo_order(component.topo_order), m_kind(kind) {
    const auto nodes = static_cast<size_t>(m_graph.get_num_node_ids());
    m_position.resize(nodes);
    for (size_t i = 0; i < m_topo_order.size(); ++i)
        m_position[static_cast<size_t>(m_topo_order[i])] = static_cast<int>(i);
    m_keeper.resize(nodes);
    m_in_reference.resize(nodes);
    m_out_reference.resize(nodes);
    for (int node : m_graph.node_ids()) {
        const auto index = static_cast<size_t>(node);
        m_keeper[index] = m_graph.get_node_value(node)->is_keeper();
        auto [in, out] = smallest_base_slacks(m_graph, node, kind);
        // A side without slack has no gain to measure; the other side's reference stays its own.
        if (reference == GAIN_REFERENCE::ONE_PER_NODE && in != INT_MAX && out != INT_MAX) in = out = std::max(in, out);
        m_in_reference[index] = in;
        m_out_reference[index] = out;
    }
    m_in_gain.resize(nodes);
    m_out_gain.resize(nodes);
    m_queued.resize(nodes);
}

template <class DIRECTION>
int64_t SLACK_PROPAGATION::gain(int node, const std::vector<int64_t>& gains, const std::vector<int>& references) const {
    if (m_keeper[static_cast<size_t>(node)]) return 0;
    int64_t worst = INT64_MAX;
    for (int e = DIRECTION::first_read(m_graph, node); e != KGL::INVALID_ID; e = DIRECTION::next_read(m_graph, e)) {
        if (!has_slack(e)) continue;
        const COMPONENT_EDGE& edge = m_graph.get_edge_value(e);
        worst = std::min(worst, int64_t{edge.slack[m_kind]} + edge.delta[m_kind] +
                                    gains[static_cast<size_t>(DIRECTION::read_end(m_graph, e))]);
    }
    return worst == INT64_MAX ? 0 : worst - references[static_cast<size_t>(node)];
}

bool SLACK_PROPAGATION::has_slack(int e) const { return m_graph.get_edge_value(e).slack[m_kind] != INT_MAX; }

void SLACK_PROPAGATION::run() {
    for (int node : m_topo_order)
        m_in_gain[static_cast<size_t>(node)] = gain<DOWNSTREAM>(node, m_in_gain, m_in_reference);
    for (int node : std::views::reverse(m_topo_order))
        m_out_gain[static_cast<size_t>(node)] = gain<UPSTREAM>(node, m_out_gain, m_out_reference);
    for (int e : m_graph.edge_ids()) write_current(e);
}

template <class DIRECTION, class QUEUE>
void SLACK_PROPAGATION::enqueue(QUEUE& queue, int node) {
    char& queued = m_queued[static_cast<size_t>(node)];
    if (queued & DIRECTION::QUEUED) return;
    queued |= DIRECTION::QUEUED;
    queue.push({m_position[static_cast<size_t>(node)], node});
}

// Refreshes the queued nodes' gains; a gain that moves rewrites the edges it feeds and queues
// their far ends.
template <class DIRECTION, class QUEUE>
void SLACK_PROPAGATION::refresh(QUEUE& queue, std::vector<int64_t>& gains, const std::vector<int>& references) {
    while (!queue.empty()) {
        const int node = queue.top().second;
        queue.pop();
        m_queued[static_cast<size_t>(node)] &= ~DIRECTION::QUEUED;
        const int64_t moved = gain<DIRECTION>(node, gains, references);
        if (moved == gains[static_cast<size_t>(node)]) continue;
        gains[static_cast<size_t>(node)] = moved;
        for (int e = DIRECTION::first_fed(m_graph, node); e != KGL::INVALID_ID; e = DIRECTION::next_fed(m_graph, e)) {
            if (!has_slack(e)) continue;
            m_rewritten.push_back(e);
            enqueue<DIRECTION>(queue, DIRECTION::fed_end(m_graph, e));
        }
    }
}

const std::vector<int>& SLACK_PROPAGATION::update(std::span<const int> changed_deltas) {
    m_rewritten.clear();
    for (int e : changed_deltas) {
        if (!has_slack(e)) continue;  // edges without slack of the kind carry nothing
        m_rewritten.push_back(e);
        enqueue<DOWNSTREAM>(m_downstream, m_graph.get_edge_dst(e));
        enqueue<UPSTREAM>(m_upstream, m_graph.get_edge_src(e));
    }
    // A node's g depends only on nodes before it in topo order, its f only on nodes after it: each
    // queued node is refreshed once, after every change it depends on.
    refresh<DOWNSTREAM>(m_downstream, m_in_gain, m_in_reference);
    refresh<UPSTREAM>(m_upstream, m_out_gain, m_out_reference);
    for (int e : m_rewritten) write_current(e);
    return m_rewritten;
}

void SLACK_PROPAGATION::write_current(int e) {
    if (!has_slack(e)) return;
    COMPONENT_EDGE& edge = m_graph.get_edge_value(e);
    edge.cur_slack[m_kind] = saturated_slack(int64_t{edge.slack[m_kind]} + edge.delta[m_kind] +
                                       m_in_gain[static_cast<size_t>(m_graph.get_edge_src(e))] +
                                       m_out_gain[static_cast<size_t>(m_graph.get_edge_dst(e))]);
}
