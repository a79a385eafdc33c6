// The read side of an analysis result: slacks of nodes and edges per corner and launch clock,
// borrows. Safe from many threads.
#include "tsm/tsm_sta_engine.h"
#include "tsm/tsm_sta_parallel.h"
#include "tsm/tsm_sta_walk.h"

#include <algorithm>

// Matches by the corner's address, not its contents. The returned pointer refers to an element of
// m_corners, so it lives no longer than these results; a corner without a result gives null.
const STA_CORNER_RESULT* STA_RESULTS::find(const TDB_CORNER* corner) const {
    for (const STA_CORNER_RESULT& result : m_corners)
        if (result.corner == corner) return &result;
    return nullptr;
}

// Goes from node id to register index to the corner's borrow entry. An id outside the graph, a
// node that is no register and a corner without an entry for the register all give 0, so a zero
// alone does not tell these cases apart.
int32_t STA_RESULTS::borrow_of(const STA_CORNER_RESULT& corner, int32_t node_id) const {
    const int32_t r = node_id >= 0 && static_cast<size_t>(node_id) < m_graph->reg_index.size()
                          ? m_graph->reg_index[static_cast<size_t>(node_id)]
                          : -1;
    return r >= 0 && static_cast<size_t>(r) < corner.borrow.size() ? corner.borrow[static_cast<size_t>(r)] : 0;
}

// The first test is the one the graph build uses to pick its data arcs.
bool STA_RESULTS::is_timed(const TDB_EDGE& edge) const {
    if (edge.is_excluded() || edge.is_clock_edge()) return false;
    const int32_t src = edge.get_src_node()->get_id(), dst = edge.get_dst_node()->get_id();
    // One comparison of the larger id covers both ends. It keeps the unchecked dense lookups in
    // timed_edge_slack within bounds when a node's id lies past the graph's arrays.
    return src >= 0 && dst >= 0 && static_cast<size_t>(std::max(src, dst)) < m_graph->role.size();
}

STA_SLACK STA_RESULTS::edge_slack(const STA_CORNER_RESULT& corner, bool setup, const TDB_EDGE& edge, int launch) const {
    return is_timed(edge) ? timed_edge_slack(corner, setup, edge, launch) : STA_SLACK{};
}

// The caller must have checked is_timed first. Node ids become dense indices here, while the delay
// is still looked up by edge id.
STA_SLACK STA_RESULTS::timed_edge_slack(const STA_CORNER_RESULT& corner, bool setup, const TDB_EDGE& edge, int launch) const {
    const std::vector<int32_t>& dense = m_graph->dense;
    return arc_slack(setup ? corner.setup : corner.hold, setup, dense[static_cast<size_t>(edge.get_src_node()->get_id())],
                     dense[static_cast<size_t>(edge.get_dst_node()->get_id())],
                     sta_edge_delay(delays_of(corner), edge.get_id(), setup), launch);
}

// `from` and `to` are dense indices, not node ids. The arrival at the source and the requirement
// at the destination are read for the same launch clock.
STA_SLACK STA_RESULTS::arc_slack(const STA_PATH_RESULT& path, bool setup, int32_t from, int32_t to, int32_t delay,
                                 int launch) const {
    STA_SLACK slack;
    const size_t at = cell(from, launch), here = cell(to, launch);
    const int64_t worst = sta_arc_slack(&path.arrival[at], &path.required[here], 1, delay, setup);
    // INT64_MAX means no slack for this launch clock. It has to be tested before the clamp to 32
    // bits, which would turn it into an ordinary large slack.
    if (worst == INT64_MAX) return slack;
    slack.slack = sta_clamp_slack(worst);
    slack.src_clock = launch;
    slack.dst_clock = path.required[here].latch;
    slack.relation = setup ? setup_relation(launch, slack.dst_clock) : hold_relation(launch, slack.dst_clock);
    return slack;
}

STA_SLACK STA_RESULTS::node_slack(const STA_CORNER_RESULT& corner, bool setup, const TDB_NODE& node, int launch) const {
    STA_SLACK slack;
    int32_t id = node.get_id();
    if (id < 0 || static_cast<size_t>(id) >= m_graph->role.size()) return slack;
    // The register as an endpoint: the capture at its data input.
    if (m_graph->role[static_cast<size_t>(id)] == STA_GRAPH::REGISTER)
        id = m_graph->reg_data_pin[static_cast<size_t>(m_graph->reg_index[static_cast<size_t>(id)])];
    // A register whose data input was not found has -1 here, and so no slack.
    if (id < 0) return slack;
    const STA_PATH_RESULT& path = setup ? corner.setup : corner.hold;
    const auto at = static_cast<size_t>(m_graph->dense[static_cast<size_t>(id)]);
    const size_t here = cell(static_cast<int32_t>(at), launch);
    // Read after the id was replaced: a register now shows the role of its data input and takes
    // the CAPTURE branch.
    const uint8_t role = m_graph->role[static_cast<size_t>(id)];
    if (role == STA_GRAPH::COMBINATIONAL) {
        // Both times belong to the same node, so there is no edge delay to add.
        const int64_t worst = sta_arc_slack(&path.arrival[here], &path.required[here], 1, 0, setup);
        if (worst == INT64_MAX) return slack;
        slack.slack = sta_clamp_slack(worst);
    } else if (role == STA_GRAPH::CAPTURE) {
        // A register's data input: its worst data input edge against its capture requirement.
        const std::vector<TDB_4_DELAYS>& delays = delays_of(corner);
        // Stays INT64_MAX when no fan-in edge has a slack; edges at 120, none and 35 give 35.
        int64_t worst = INT64_MAX;
        for (uint32_t f = m_graph->in_offsets[at]; f < m_graph->in_offsets[at + 1]; ++f) {
            const size_t from = cell(m_graph->in_src[f], launch);
            worst = std::min(worst, sta_arc_slack(&path.arrival[from], &path.required[here], 1,
                                                  sta_edge_delay(delays, m_graph->in_edge[f], setup), setup));
        }
        if (worst == INT64_MAX) return slack;
        slack.slack = sta_clamp_slack(worst);
    } else {
        // Ports and dead nodes have no slack of their own.
        return slack;
    }
    slack.src_clock = launch;
    slack.dst_clock = path.required[here].latch;
    slack.relation = setup ? setup_relation(launch, slack.dst_clock) : hold_relation(launch, slack.dst_clock);
    return slack;
}

namespace {

// The smallest valid slack over the launch clocks.
template <class SLACK_OF>
STA_SLACK worst_over_clocks(const std::vector<STA_CLOCK>& clocks, const SLACK_OF& slack_of) {
    STA_SLACK worst;
    for (const STA_CLOCK& clock : clocks) {
        const STA_SLACK s = slack_of(clock.id);
        // The strict comparison keeps the earlier clock on a tie: with 40, invalid, -15 and -15,
        // the third clock's result is returned.
        if (s.valid() && (!worst.valid() || s.slack < worst.slack)) worst = s;
    }
    return worst;
}

}  // namespace

STA_SLACK STA_RESULTS::worst_node_slack(const STA_CORNER_RESULT& corner, bool setup, const TDB_NODE& node) const {
    return worst_over_clocks(m_clocks, [&](int clock) { return node_slack(corner, setup, node, clock); });
}

STA_SLACK STA_RESULTS::worst_edge_slack(const STA_CORNER_RESULT& corner, bool setup, const TDB_EDGE& edge) const {
    if (!is_timed(edge)) return {};  // asked once for all the clocks
    return worst_over_clocks(m_clocks, [&](int clock) { return timed_edge_slack(corner, setup, edge, clock); });
}

// The timed edges are the graph's data edges: each destination's fan-in in turn, with the delays
// gathered where the walks read them.
void STA_RESULTS::worst_edge_slacks(const STA_CORNER_RESULT& corner, bool setup, std::span<STA_SLACK> slacks) const {
    // `slacks` is indexed by edge id and must reach the highest data edge id. Entries of untimed
    // edges are left as the caller had them.
    const STA_GRAPH& g = *m_graph;
    const STA_PATH_RESULT& path = setup ? corner.setup : corner.hold;
    // An edge is in the fan-in of one destination only, so parallel tasks write different elements
    // and need no lock.
    sta_for_range(0, g.role.size(), [&](size_t to) {
        for (uint32_t f = g.in_offsets[to]; f < g.in_offsets[to + 1]; ++f) {
            // in_src is one flat array, so looking ahead may run into later destinations' edges: f
            // = 100 asks for the arrival of the source at 116. The test stops this at the array's
            // end.
            if (f + STA_PREFETCH_DISTANCE < g.in_src.size())
                prefetch_line(path.arrival.data() + cell(g.in_src[f + STA_PREFETCH_DISTANCE], 0));
            STA_SLACK& slack = slacks[static_cast<size_t>(g.in_edge[f])];
            // path.edges is indexed by fan-in position f, unlike `slacks`; mixing the two would
            // pair an edge with another's delay.
            const STA_EDGE_TIMING& timing = path.edges[f];
            if (timing.slack == INT_MAX) {  // the worst over the launch clocks: none has a slack
                slack = {};
                continue;
            }
            const int32_t from = g.in_src[f];
            slack = worst_over_clocks(
                m_clocks, [&](int clock) { return arc_slack(path, setup, from, static_cast<int32_t>(to), timing.delay, clock); });
        }
    });
}
