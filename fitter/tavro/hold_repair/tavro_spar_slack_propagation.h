#pragma once
// The current slacks of one kind on a component's edges. For an edge e with a base slack,
// cur(e) = base(e) + delta(e) + g(source) + f(target): g(v) is what the worst path into v gained
// through the deltas upstream, over a reference slack of v, and f(v) the same for the paths out of
// v; both are 0 at a keeper, where paths are cut. Edges without base slack keep theirs. Sums are
// 64-bit and saturate into the slack range without the two "no slack" sentinels.
//
// The reference (GAIN_REFERENCE): by default g is measured over the smallest base slack into v and
// f over the smallest out of v. Where those two differ (a slack discontinuity: slacks normalised
// per clock domain have them), one path has a different current slack at each end. ONE_PER_NODE
// measures both over the larger of the two, so that each side sees the tighter one: the smallest
// current slack into every node then equals the smallest out of it.
//
// `run` computes every edge. `update` takes the edges whose deltas changed since and refreshes only
// the nodes downstream and upstream of them whose g or f moves, so that a split of a short path
// costs what its cones hold rather than the whole component. Both give the same slacks.
#include "hold_repair/tavro_spar_slack_alloc.h"

#include <cstdint>
#include <queue>
#include <span>
#include <vector>

// Whether the node is a slack discontinuity of the kind: not a keeper, with base slacks into and
// out of it whose smallest values differ.
bool is_slack_discontinuity(const COMPONENT_GRAPH& graph, int node, SLACK_KIND kind);

class SLACK_PROPAGATION {
public:
    SLACK_PROPAGATION(SLACK_COMPONENT& component, SLACK_KIND kind,
                      GAIN_REFERENCE reference = GAIN_REFERENCE::EACH_SIDE);

    void run();
    // The edges whose current slack was rewritten by this update (some may be unchanged).
    const std::vector<int>& update(std::span<const int> changed_deltas);

private:
    // g of the node (DOWNSTREAM, over m_in_gain and m_in_reference) or its f (UPSTREAM, over
    // m_out_gain and m_out_reference).
    template <class DIRECTION>
    int64_t gain(int node, const std::vector<int64_t>& gains, const std::vector<int>& references) const;
    bool has_slack(int edge) const;
    template <class DIRECTION, class QUEUE>
    void enqueue(QUEUE& queue, int node);
    template <class DIRECTION, class QUEUE>
    void refresh(QUEUE& queue, std::vector<int64_t>& gains, const std::vector<int>& references);
    void write_current(int edge);

    COMPONENT_GRAPH& m_graph;
    const std::vector<int>& m_topo_order;
    SLACK_KIND m_kind;
    std::vector<int> m_position;  // of each node in topo_order
    std::vector<char> m_keeper;
    std::vector<int64_t> m_in_gain, m_out_gain;
    std::vector<int> m_in_reference, m_out_reference;  // what g and f are measured over
    std::vector<char> m_queued;
    // Nodes to refresh by topo position: the earliest first downstream, the latest first upstream.
    std::priority_queue<std::pair<int, int>, std::vector<std::pair<int, int>>, std::greater<>> m_downstream;
    std::priority_queue<std::pair<int, int>> m_upstream;
    std::vector<int> m_rewritten;
};
