// Timing criticality of the partitioner's connections and the timing edges it gives: slack-based
// (method 0) or slack-ratio (method 1) criticality, smoothed over the timing updates of one run
// by a history per driver and sink node.
#include "fitter/fit/fit_timing.h"
#include "frame/tavro_debug.h"
#include "partitioner/tavro_part.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// This is 1073741822 ps, or about 1.07 ms. One more than this is the starting worst slack in
// compute_timing, a value that no usable slack can reach.
constexpr int USABLE_SLACK_PS = (1 << 30) - 2;

// A slack in seconds as whole picoseconds, truncated toward zero; none when it is not finite or
// lies outside the usable range (tested before the conversion, which it could overflow).
std::optional<int> usable_slack_ps(float seconds) {
    // Seconds divided by 1e-12 give picoseconds. A result of 250.7 becomes 250 and one of -250.7
    // becomes -250.
    const float ps = seconds / 1e-12f;
    if (!std::isfinite(ps)) return std::nullopt;
    const double whole = std::trunc(double(ps));
    if (whole < -USABLE_SLACK_PS || whole > USABLE_SLACK_PS) return std::nullopt;
    return int(whole);
}

// A criticality within [0, 1]; NaN counts as 0.
double clamp_criticality(double criticality) {
    // NaN is tested first because std::clamp would hand it back unchanged: both of its comparisons
    // are false for NaN.
    return std::isnan(criticality) ? 0.0 : std::clamp(criticality, 0.0, 1.0);
}

}  // namespace

// Runs the timing engine and derives from its slacks what build_netlist_edges_timing needs, so it
// has to run before that method with the same bookkeeping. The defaults are set before the first
// return, which leaves scale and slacks defined even when the result is false.
bool TAVRO_PART::compute_timing(TIMING_BOOKKEEPING& bookkeeping) {
    bookkeeping.crit_scale = 1.0;
    bookkeeping.target_slack = 0;
    bookkeeping.worst_slack = USABLE_SLACK_PS + 1;
    if (!m_opts.use_timing || !m_timing_engine) return false;

    if (m_opts.debug > 0) tavro_debug_text("TAVRO_PART: Computing timing");
    bookkeeping.timing = FIT::timing_run(*m_timing_engine);

    std::vector<int> slacks;
    slacks.reserve(bookkeeping.timing.slack.size());
    for (const auto& entry : bookkeeping.timing.slack)
        if (const std::optional<int> ps = usable_slack_ps(entry.value)) slacks.push_back(*ps);
    // Without one usable slack there is no worst slack to read, and the subscript range further
    // down would be empty. This return applies to method 1 as well, although that method works
    // from slack ratios.
    if (slacks.empty()) return false;

    if (m_opts.timing_crit_method == 0) {
        std::sort(slacks.begin(), slacks.end());
        const auto count = int64_t(slacks.size());
        // Picks the slack at the given fraction of the sorted list. With 1000 slacks and a
        // fraction of 0.05 the index is 50; a fraction of 1.0 would give 1000 and is clamped to
        // 999, the last element.
        const int64_t at = std::clamp(int64_t(double(count) * m_opts.timing_slack_perc), int64_t{0}, count - 1);
        bookkeeping.worst_slack = slacks.front();
        // The scale is chosen so that a slack equal to the target gets exactly the target
        // criticality. With a worst slack of -400, a target slack of -100 and a target criticality
        // of 0.5, it is ln(0.5) * 1000 / -300, or about 2.31.
        bookkeeping.target_slack = slacks[size_t(at)];
        // Equal worst and target slacks leave no scale: criticality is then 1 or 0 (below).
        if (bookkeeping.worst_slack != bookkeeping.target_slack)
            bookkeeping.crit_scale = std::log(m_opts.timing_target_crit) * 1000.0 /
                                     double(bookkeeping.worst_slack - bookkeeping.target_slack);
        if (m_opts.debug > 0) {
            tavro_debug("Timing bookkeeping: #slacks: %d, worst slack: %d, biggest slack: %d", int(count),
                        slacks.front(), slacks.back());
            tavro_debug("Timing bookkeeping: slacks <= %d will have crit >= %.3f\n", bookkeeping.target_slack,
                        m_opts.timing_target_crit);
        }
    }
    return true;
}

// Turns one connection into a criticality, blends it with the history, adds a timing edge if the
// result is high enough, and records the result for the next update.
void TAVRO_PART::build_netlist_edges_timing(const TIMING_BOOKKEEPING& bookkeeping, uint32_t driver, uint32_t sink,
                                            const FIT::OTERM& /*driver_term*/, const FIT::ITERM& sink_term) {
    const FIT::TIMING& timing = bookkeeping.timing;
    double criticality = 0.0;
    switch (m_opts.timing_crit_method) {
        case 0: {
            const auto slack = timing.slack.find(sink_term);
            // A sink with no slack entry, or with an unusable one, keeps criticality 0; its
            // history can still raise it below.
            if (slack == timing.slack.end()) break;
            const std::optional<int> ps = usable_slack_ps(slack->value);
            if (!ps) break;
            // Criticality falls exponentially from 1 at the worst slack. With the worst slack -400
            // and a scale of 2.31, a slack of -100 gives exp(-0.693) = 0.5 and a slack of 200
            // gives 0.25. When worst and target slacks are equal, every larger slack stays at 0.
            if (*ps <= bookkeeping.worst_slack) criticality = 1.0;
            else if (bookkeeping.worst_slack != bookkeeping.target_slack)
                criticality = std::exp(double(bookkeeping.worst_slack - *ps) * bookkeeping.crit_scale * 0.001);
            break;
        }
        case 1: {
            // A ratio of 0.2 with an exponent of 2 gives 0.8 * 0.8 = 0.64. Results outside [0, 1]
            // are cut by the clamp after the switch.
            const auto ratio = timing.slack_ratio.find(sink_term);
            if (ratio != timing.slack_ratio.end())
                criticality = std::pow(1.0 - double(ratio->value), m_opts.timing_sr_exp);
            break;
        }
        default: TAVRO_INTERNAL_ERROR("false");
    }
    criticality = clamp_criticality(criticality);

    const double history_weight = m_opts.timing_history_wt;
    // The pointer leads into the history map and is written through at the end; nothing is
    // inserted into that map in between. With a history weight of 0 or less the history is not
    // touched at all.
    double* stored = history_weight > 0 ? timing_crit_history_find(driver, sink) : nullptr;
    // The history weight is the share of the old value: with 0.25, a new criticality of 0.4 and a
    // stored one of 0.8 give 0.3 + 0.2 = 0.5.
    if (stored) criticality = clamp_criticality((1.0 - history_weight) * criticality + history_weight * *stored);

    // The threshold is applied to the blended value, so a connection whose own criticality has
    // dropped can keep its edge for some updates.
    if (criticality >= m_opts.timing_target_crit) {
        double weight = double(m_net_weights[EDGE_TIMING]);
        const int method = m_opts.timing_wt_method;
        if (method < 0 || method > 2) TAVRO_INTERNAL_ERROR("false");
        const auto magnitude = timing.magnitude.find(sink_term);
        if (method != 0 && magnitude != timing.magnitude.end()) {
            // The magnitude is limited to 0 through 10, which keeps the term between about 1.0 (ln
            // 2.72) and 2.54 (ln 12.72). Method 1 adds the term to the base weight and method 2
            // multiplies by it.
            const double x = std::isnan(magnitude->value) ? 0.0 : std::clamp(double(magnitude->value), 0.0, 10.0);
            const double term = std::log(x + 2.72);
            weight = method == 1 ? weight + term : weight * term;
        }
        // The product is truncated, and a result of 0 gives no edge. A weight of 10 with
        // criticality 0.75 gives 7, while a weight of 1 with criticality 0.9 gives 0.
        const auto edge_weight = int64_t(std::trunc(weight * criticality));
        if (edge_weight > 0) {
            auto edge = std::make_unique<PART_EDGE>();
            edge->type = EDGE_TIMING;
            edge->driver = int(driver);
            edge->sinks = {sink};
            edge->weight = edge_weight;
            m_edges.push_back(std::move(edge));
        }
    }

    if (history_weight <= 0) return;
    // A known pair is updated even when it falls below the threshold, so its history can decay. A
    // new pair enters the history once it reaches the threshold, which keeps the maps small.
    if (stored) *stored = criticality;
    else if (criticality >= m_opts.timing_target_crit) timing_crit_history_add(driver, sink, criticality);
}

// The pair must not be stored yet, as a second insertion is an internal error; the caller adds one
// only after a search has found nothing.
void TAVRO_PART::timing_crit_history_add(uint32_t driver, uint32_t sink, double criticality) {
    if (!(driver < m_timing_crit_history.size())) TAVRO_INTERNAL_ERROR("driver_nd < (int) m_timing_crit_history.size()");
    const auto ret = m_timing_crit_history[driver].emplace(sink, criticality);
    if (!ret.second) TAVRO_INTERNAL_ERROR("ret.second");
}

// Returns a pointer to the stored value itself, so that the caller can update it in place, or null
// when the pair has no history.
double* TAVRO_PART::timing_crit_history_find(uint32_t driver, uint32_t sink) {
    if (!(driver < m_timing_crit_history.size())) TAVRO_INTERNAL_ERROR("driver_nd < (int) m_timing_crit_history.size()");
    const auto found = m_timing_crit_history[driver].find(sink);
    return found == m_timing_crit_history[driver].end() ? nullptr : &found->second;
}
