// Per-corner figures of the latest analysis: worst setup and hold slack, endpoints failing hold,
// Fmax per clock, and the host's closing lines.
#include "tsm/tsm_sta.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Finds how fast one clock could run, from the worst setup slack among register paths it both
// launches and latches. The achieved period is the constraint less that slack: 10000 ps with slack
// 2000 gives 8000 ps and 125 MHz, while slack -2500 gives 12500 ps and 80 MHz.
STA_CLOCK_FMAX fmax_of(const STA_RESULTS& results, const STA_CORNER_RESULT& corner, const STA_CLOCK& clock,
                       const std::vector<TDB_NODE*>& endpoints) {
    // Returned as it is, marked not constrained, when the corner has no long-path data or the
    // clock has no such path.
    STA_CLOCK_FMAX f{clock.id, clock.name, clock.period_ps, false, 0, clock.period_ps, 0};
    if (!corner.long_path) return f;
    for (const TDB_NODE* node : endpoints) {
        // Port end points are left out, so I/O delays do not limit the register Fmax;
        // summarise_io_paths() covers the ports.
        if (node->get_flags() & TDB_NODE_PORT) continue;
        const STA_SLACK s = results.node_slack(corner, true, *node, clock.id);
        // A path latched by another clock depends on how the two clocks relate, so it says nothing
        // about this clock's own period.
        if (!s.valid() || s.dst_clock != clock.id) continue;
        // The first slack replaces the initial value instead of being compared with it; otherwise
        // a clock with only positive slacks would stay at 0.
        f.worst_slack = f.constrained ? std::min(f.worst_slack, s.slack) : s.slack;
        f.constrained = true;
    }
    if (!f.constrained) return f;
    // Subtracts in 64 bits because a large negative slack could overflow 32. The lower bound of 1
    // protects the division below: a slack equal to the period would otherwise give a period of 0.
    f.achieved_period_ps = static_cast<int32_t>(std::clamp<int64_t>(int64_t(clock.period_ps) - f.worst_slack, 1, INT32_MAX));
    f.fmax_mhz = 1e6 / f.achieved_period_ps;
    return f;
}

// The worst slacks of the port edges: out of input ports and into output ports.
void summarise_io_paths(const STA_RESULTS& results, const STA_CORNER_RESULT& corner, STA_CORNER_SUMMARY& summary) {
    const TDB_NETLIST& netlist = results.netlist();
    // Folds one edge into the summary, once for setup and once for hold, skipping the kind this
    // corner was not analysed for.
    const auto take = [&](const TDB_EDGE* edge) {
        for (const bool setup : {true, false}) {
            if (!(setup ? corner.long_path : corner.short_path)) continue;
            const STA_SLACK s = results.worst_edge_slack(corner, setup, *edge);
            if (!s.valid()) continue;
            int32_t& worst = setup ? summary.io_worst_setup : summary.io_worst_hold;
            worst = std::min(worst, s.slack);
            summary.io_constrained = true;
        }
    };
    for (const TDB_NODE* node : tdb_live_range(netlist.m_nodes)) {
        if ((node->get_flags() & TDB_NODE_PORT) == 0) continue;
        // Fanout edges cover paths that start at the port and data fanin edges those that end
        // there. An edge between two ports is visited from both sides, which does not alter a
        // minimum.
        for (auto it = node->begin_fanout(&netlist); it != node->end_fanout(); ++it) take(*it);
        for (auto it = node->TDB_FANIN_EDGE_GROUP::begin(&netlist, TDB_FANIN_DATA); it != node->TDB_FANIN_EDGE_GROUP::end(); ++it)
            take(*it);
    }
}

// INT_MAX stands for no slack found, whereas delays use STA_NONE, so the two helpers are not
// interchangeable.
std::string slack_text(int32_t slack) { return slack == INT_MAX ? "none" : fmt::format("{} ps", slack); }
std::string delay_text(int32_t delay) { return delay == STA_NONE ? "none" : fmt::format("{} ps", delay); }

// The unconstrained pin paths and their critical path: a delay of its own and the frequency it
// allows.
void add_pin_path_lines(const STA_CORNER_SUMMARY& s, std::vector<std::string>& lines) {
    const STA_PIN_PATHS& p = s.pin_paths;
    lines.push_back(fmt::format("  Pin paths without I/O delays: input to register {}, register to output {}, input to output {}",
                                delay_text(p.input_to_register), delay_text(p.register_to_output),
                                delay_text(p.input_to_output)));
    const int32_t critical = s.unconstrained_critical_path;
    // A frequency is given only for a delay above zero, since 1e6 / critical would divide by zero
    // or turn negative. A delay of 4000 ps prints 250.00 MHz.
    lines.push_back(critical == STA_NONE ? std::string("  Unconstrained paths: none")
                    : critical <= 0      ? fmt::format("  Unconstrained paths: critical path delay {} ps", critical)
                                         : fmt::format("  Unconstrained paths: critical path delay {} ps, Fmax {:.2f} MHz",
                                                       critical, 1e6 / critical));
}

}  // namespace

std::vector<STA_CORNER_SUMMARY> sta_get_corner_summaries() {
    std::vector<STA_CORNER_SUMMARY> summaries;
    std::shared_ptr<const STA_RESULTS> results = sta_get_db_mgr()->get_results();
    if (!results) return summaries;
    std::vector<TDB_NODE*> endpoints;
    // Collected once and used for every corner.
    sta_get_timing_endpoints(endpoints);
    for (const STA_CORNER_RESULT& corner : results->corners()) {
        STA_CORNER_SUMMARY summary;
        summary.model = corner.model;
        summary.long_path = corner.long_path;
        summary.short_path = corner.short_path;
        for (const TDB_NODE* node : endpoints) {
            if (corner.long_path) {
                const STA_SLACK s = results->worst_node_slack(corner, true, *node);
                if (s.valid()) summary.worst_setup = std::min(summary.worst_setup, s.slack);
            }
            if (corner.short_path) {
                const STA_SLACK h = results->worst_node_slack(corner, false, *node);
                // Leaving the iteration here is right only while hold is the last step of the loop
                // body; a step added below would be skipped for end points without a hold slack.
                if (!h.valid()) continue;
                summary.worst_hold = std::min(summary.worst_hold, h.slack);
                // Uses the end point's worst slack, so it is counted once however many of its
                // paths fail.
                if (h.slack < 0) ++summary.hold_failing_endpoints;
            }
        }
        // Every clock gets an entry, constrained or not, so readers must test the flag before
        // using the frequency.
        for (const STA_CLOCK& clock : results->clocks()) summary.fmax.push_back(fmax_of(*results, corner, clock, endpoints));
        summarise_io_paths(*results, corner, summary);
        summary.pin_paths = results->pin_paths(corner);
        // STA_NONE marks a missing path kind and is kept out of the maximum: 3200, none and 4100
        // give 4100.
        for (int32_t delay : {summary.pin_paths.input_to_register, summary.pin_paths.register_to_output,
                              summary.pin_paths.input_to_output})
            if (delay != STA_NONE) summary.unconstrained_critical_path = std::max(summary.unconstrained_critical_path, delay);
        summaries.push_back(std::move(summary));
    }
    // Catalogue order, whatever order the corners were loaded in (a fix-up may reload one).
    std::stable_sort(summaries.begin(), summaries.end(), [](const STA_CORNER_SUMMARY& a, const STA_CORNER_SUMMARY& b) {
        // sta_mean_fmax_mhz() relies on this order, as it takes its figure from the first corner
        // with long-path data. Corners that compare equal keep their loaded order.
        return a.model.get_corner() < b.model.get_corner();
    });
    return summaries;
}

// Empty when there is no analysis or no corner has a constrained setup path, which callers can
// tell from a slack of 0. Every call rebuilds all the summaries.
std::optional<int32_t> sta_worst_setup_slack() {
    std::optional<int32_t> worst;
    for (const STA_CORNER_SUMMARY& corner : sta_get_corner_summaries())
        if (corner.long_path && corner.worst_setup != INT_MAX) worst = std::min(worst.value_or(INT_MAX), corner.worst_setup);
    return worst;
}

// The geometric mean over the constrained clocks of a single corner, computed through logarithms:
// 100 and 400 MHz give 200, not 250.
std::optional<double> sta_mean_fmax_mhz(const std::vector<STA_CORNER_SUMMARY>& summaries) {
    for (const STA_CORNER_SUMMARY& summary : summaries) {
        if (!summary.long_path) continue;
        double log_sum = 0;
        int count = 0;
        for (const STA_CLOCK_FMAX& f : summary.fmax) {
            // An unconstrained clock has a frequency of 0, whose logarithm would drag the sum to
            // minus infinity.
            if (!f.constrained) continue;
            log_sum += std::log(f.fmax_mhz);
            ++count;
        }
        // The first corner with long-path data decides alone; later corners are not tried when it
        // has no constrained clock.
        if (count == 0) return std::nullopt;
        return std::exp(log_sum / count);
    }
    return std::nullopt;
}

// Each corner gives a headline, an I/O line, two pin-path lines and one line per clock, so a
// corner with two clocks takes six lines. The list is empty before any analysis.
std::vector<std::string> sta_summary_lines() {
    std::vector<std::string> lines;
    for (const STA_CORNER_SUMMARY& s : sta_get_corner_summaries()) {
        // "not analysed" means the corner lacks that kind of data, while "none" means it was
        // analysed but no constrained path was found.
        lines.push_back(fmt::format("Timing corner {}: worst setup slack {}, worst hold slack {}, {} endpoints failing hold",
                                    s.model.get_debug_string(), s.long_path ? slack_text(s.worst_setup) : "not analysed",
                                    s.short_path ? slack_text(s.worst_hold) : "not analysed", s.hold_failing_endpoints));
        lines.push_back(s.io_constrained
                            ? fmt::format("  I/O paths: worst setup slack {}, worst hold slack {}",
                                          s.long_path ? slack_text(s.io_worst_setup) : "not analysed",
                                          s.short_path ? slack_text(s.io_worst_hold) : "not analysed")
                            : "  I/O paths: none constrained");
        add_pin_path_lines(s, lines);
        for (const STA_CLOCK_FMAX& f : s.fmax) {
            // The period shown is the one asked for by the constraint, not the achieved period
            // behind the Fmax.
            lines.push_back(f.constrained ? fmt::format("  Fmax of clock {}: {:.2f} MHz (period {} ps)", f.name, f.fmax_mhz, f.period_ps)
                                          : fmt::format("  Fmax of clock {}: no register paths (period {} ps)", f.name, f.period_ps));
        }
    }
    return lines;
}
