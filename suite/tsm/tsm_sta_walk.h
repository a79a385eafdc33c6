#pragma once
// The level walks of one path type of a corner (internal to the analysis engine).
#include "tsm/tsm_sta_engine.h"

#include <algorithm>
#include <atomic>
#include <memory>

// The two walks of one path type: arrival forward and requirement backward over the levelled
// nodes, for every launch clock, each walked on by its own turns, side by side. The slack of a data
// edge needs the arrival at its source and the requirement at its destination, so the slacks of
// the edges out of a level are worked out by whichever walk makes the second of the two final:
// the forward walk once it has the level's arrivals, the backward walk once it has the
// requirements of every level above. Once the backward walk is complete, store_unlevelled_slacks
// gives the edges out of every other node their slacks. Each edge's slack is the worst over the
// launch clocks, kept beside its delay.
// `long_path`: latest arrival and setup requirement over maximum delays; else earliest arrival
// and hold requirement over minimum delays. Expects the unlevelled cells reset, the register
// cells seeded and the delays gathered; both walks must be walked to the end.
class STA_PATH_WALKS {
public:
    STA_PATH_WALKS(const STA_GRAPH& graph, size_t clocks, bool long_path, STA_PATH_RESULT& path);
    // Each walks on by whole levels until those of at least `edges` edges (at least one level) are
    // behind it; false once the walk is complete.
    bool forward(size_t edges);
    bool backward(size_t edges);
    // The slacks of the edges out of the unlevelled nodes of dense indices [begin, end).
    void store_unlevelled_slacks(size_t begin, size_t end);

private:
    // Calls action with the walk of this path type.
    template <class ACTION>
    void run(const ACTION& action);
    template <bool LONG, class ACTION>
    void run(const ACTION& action);

    const STA_GRAPH& m_graph;
    const size_t m_clocks;
    const bool m_long_path;
    STA_PATH_RESULT& m_path;
    std::unique_ptr<std::atomic<uint8_t>[]> m_ready;  // by level: walks done with it
    size_t m_forward_next = 0;                         // the next level of the forward walk
    size_t m_backward_end;                             // the levels the backward walk has left
};

// What sets long paths apart from short ones: which arrival and which requirement a node keeps,
// and the sign of the slack.
template <bool LONG>
struct STA_PATH_RULES {
    static bool arrival_wins(int32_t candidate, int32_t kept) { return LONG ? candidate > kept : candidate < kept; }
    static bool requirement_wins(int32_t candidate, int32_t kept) { return LONG ? candidate < kept : candidate > kept; }
    static int64_t slack(int32_t arrival, int32_t delay, int32_t required) {
        return LONG ? int64_t(required) - arrival - delay : int64_t(arrival) + delay - required;
    }
};

// The worst slack over the launch clocks of an edge of delay `delay`, from the node whose cells
// begin at `from_arrival` to the node whose cells begin at `to_required`; INT64_MAX when no
// launch clock has both an arrival and a requirement.
template <bool LONG>
int64_t sta_arc_slack(const int32_t* from_arrival, const STA_REQUIREMENT* to_required, size_t clocks, int32_t delay) {
    int64_t worst = INT64_MAX;
    for (size_t k = 0; k < clocks; ++k) {
        if (from_arrival[k] != STA_NONE && to_required[k].time != STA_NONE)
            worst = std::min(worst, STA_PATH_RULES<LONG>::slack(from_arrival[k], delay, to_required[k].time));
    }
    return worst;
}

inline int64_t sta_arc_slack(const int32_t* from_arrival, const STA_REQUIREMENT* to_required, size_t clocks, int32_t delay,
                             bool long_path) {
    return long_path ? sta_arc_slack<true>(from_arrival, to_required, clocks, delay)
                     : sta_arc_slack<false>(from_arrival, to_required, clocks, delay);
}

// The edge's maximum (long path) or minimum (short path) delay in a corner's delay table by edge
// id; 0 when the table has no row for it.
inline int32_t sta_edge_delay(const std::vector<TDB_4_DELAYS>& delays, int32_t edge, bool long_path) {
    if (static_cast<size_t>(edge) >= delays.size()) return 0;
    const TDB_4_DELAYS& d = delays[static_cast<size_t>(edge)];
    return long_path ? std::max(d[0], d[1]) : std::min(d[2], d[3]);
}
