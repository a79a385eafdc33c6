// Per-corner figures of the latest analysis: worst setup and hold slack, endpoints failing hold,
// Fmax per clock, and the host's closing lines.
#include "tsm/tsm_sta.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace {

STA_CLOCK_FMAX fmax_of(const STA_RESULTS& results, const STA_CORNER_RESULT& corner, const STA_CLOCK& clock,
                       const std::vector<TDB_NODE*>& endpoints) {
    STA_CLOCK_FMAX f{clock.id, clock.name, clock.period_ps, false, 0, clock.period_ps, 0};
    if (!corner.long_path) return f;
    for (const TDB_NODE* node : endpoints) {
        if (!node->is_register()) continue;
        const STA_SLACK s = results.node_slack(corner, true, *node, clock.id);
        if (!s.valid() || s.dst_clock != clock.id) continue;
        f.worst_slack = f.constrained ? std::min(f.worst_slack, s.slack) : s.slack;
        f.constrained = true;
    }
    if (!f.constrained) return f;
    f.achieved_period_ps = static_cast<int32_t>(std::clamp<int64_t>(int64_t(clock.period_ps) - f.worst_slack, 1, INT32_MAX));
    f.fmax_mhz = 1e6 / f.achieved_period_ps;
    return f;
}

std::string slack_text(int32_t slack) { return slack == INT_MAX ? "none" : fmt::format("{} ps", slack); }

}  // namespace

std::vector<STA_CORNER_SUMMARY> sta_get_corner_summaries() {
    std::vector<STA_CORNER_SUMMARY> summaries;
    std::shared_ptr<const STA_RESULTS> results = sta_get_db_mgr()->get_results();
    if (!results) return summaries;
    std::vector<TDB_NODE*> endpoints;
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
                if (!h.valid()) continue;
                summary.worst_hold = std::min(summary.worst_hold, h.slack);
                if (h.slack < 0) ++summary.hold_failing_endpoints;
            }
        }
        for (const STA_CLOCK& clock : results->clocks()) summary.fmax.push_back(fmax_of(*results, corner, clock, endpoints));
        summaries.push_back(std::move(summary));
    }
    // Catalogue order, whatever order the corners were loaded in (a fix-up may reload one).
    std::stable_sort(summaries.begin(), summaries.end(), [](const STA_CORNER_SUMMARY& a, const STA_CORNER_SUMMARY& b) {
        return a.model.get_corner() < b.model.get_corner();
    });
    return summaries;
}

std::optional<double> sta_mean_fmax_mhz(const std::vector<STA_CORNER_SUMMARY>& summaries) {
    for (const STA_CORNER_SUMMARY& summary : summaries) {
        if (!summary.long_path) continue;
        double log_sum = 0;
        int count = 0;
        for (const STA_CLOCK_FMAX& f : summary.fmax) {
            if (!f.constrained) continue;
            log_sum += std::log(f.fmax_mhz);
            ++count;
        }
        if (count == 0) return std::nullopt;
        return std::exp(log_sum / count);
    }
    return std::nullopt;
}

std::vector<std::string> sta_summary_lines() {
    std::vector<std::string> lines;
    for (const STA_CORNER_SUMMARY& s : sta_get_corner_summaries()) {
        lines.push_back(fmt::format("Timing corner {}: worst setup slack {}, worst hold slack {}, {} endpoints failing hold",
                                    s.model.get_debug_string(), s.long_path ? slack_text(s.worst_setup) : "not analysed",
                                    s.short_path ? slack_text(s.worst_hold) : "not analysed", s.hold_failing_endpoints));
        for (const STA_CLOCK_FMAX& f : s.fmax) {
            lines.push_back(f.constrained ? fmt::format("  Fmax of clock {}: {:.2f} MHz (period {} ps)", f.name, f.fmax_mhz, f.period_ps)
                                          : fmt::format("  Fmax of clock {}: no register paths (period {} ps)", f.name, f.period_ps));
        }
    }
    return lines;
}
