// The timing tamer's delay budgets and criticalities: per path of the re-route forest from its
// reference delay and slacks, copied to the iterms sharing the leaf's routing, and for the
// connections the router tears up on its own.
#include "hold_repair/tavro_spar_impl.h"

#include "ccl/ccl_gen.h"
#include "frame/tavro_debug.h"
#include "hold_repair/tavro_spar_collect.h"
#include "hold_repair/tavro_spar_options.h"
#include "ktl_dense_hash_set.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Smallest gap left between the minimum and maximum budgets of an arc whose hold slack is below
// the setup constant.
constexpr int64_t MIN_OVER_MAX_MARGIN = 10;
// Replaces a maximum that budget_reroute_path computes as exactly 0.
constexpr int32_t ZERO_MAX_BUDGET = 50;
// Used by auto_ripup_callback for arcs without slack. Being ordinary numbers, they enter the
// budget sums and the comparison with the setup constant, whereas budget_reroute_path gives an arc
// without setup slack no maximum.
constexpr int32_t RIPUP_UNSET_SETUP_SLACK = 100;
constexpr int32_t RIPUP_UNSET_HOLD_SLACK = 300;
constexpr float RIPUP_CRITICALITY_WITHOUT_TABLE = 0.6f;

// A computed budget kept a delay: 0 .. INT_MAX - 1 (INT_MAX would read as no bound).
int32_t saturated_budget(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT_MAX - 1)); }

// Drops the fraction toward zero: 12.9 gives 12 and -12.9 gives -12. Clamping to half the 64-bit
// range keeps the cast defined for huge values and leaves room for the additions and subtractions
// that follow.
int64_t tt_truncated(float value) {
    return static_cast<int64_t>(std::clamp<double>(std::trunc(value), double(INT64_MIN) / 2, double(INT64_MAX) / 2));
}

// Reads the options when constructed, so that one path or one callback works with a single set of
// values. Its users divide by hold_coefficient, which therefore must not be zero.
struct TT_BUDGET_SETTINGS {
    bool criticalities = SPAR_INI::tavro_spar_tt_set_criticalities;
    bool debug = SPAR_INI::tavro_spar_tt_debug;
    bool slack_allocation_off = SPAR_INI::tavro_spar_tt_disable_slalloc;
    int64_t setup_constant = SPAR_INI::tavro_spar_tt_setup_constraint_constant;
    int64_t relaxation_limit = SPAR_INI::tavro_spar_tt_setup_relaxation_limit;
    float slack_coefficient = SPAR_INI::tavro_spar_tt_normalized_slack_budget_coef;
    float hold_coefficient = spar_tt_hold_slack_dist_coefficient();
};

// The minimum budget of an arc whose hold slack is below the setup constant: its minimum delay
// plus the size of the negative (scaled) hold slack; 0 otherwise.
int64_t tt_min_budget(int32_t min_delay, int64_t hold, int64_t scaled_hold, int64_t setup_constant) {
    // The test uses the unscaled hold slack, the sum the scaled one. With constant 50, minimum
    // delay 200, hold -30 and scaled hold -60 the result is 260; with both hold values at 20 it is
    // just 200.
    if (hold >= setup_constant) return 0;
    return (min_delay == INT_MAX ? 0 : int64_t{min_delay}) - std::min<int64_t>(scaled_hold, 0);
}

}  // namespace

// Falls from 0.9 at zero or negative slack to 0.4 at the largest slack. The fourth power keeps
// high values for arcs near zero: with a largest slack of 100, a slack of 50 gives 0.4 + 0.5 *
// 0.0625, about 0.43.
float spar_tt_criticality(int32_t largest_slack, int32_t slack) {
    constexpr float LOWEST = 0.4f;
    constexpr float RANGE = 0.5f;
    // Also guards the code below, which divides by the largest slack and clamps to a range that a
    // negative one would turn inside out.
    if (largest_slack <= 0) return LOWEST + RANGE;
    const float most = static_cast<float>(largest_slack);
    const float share = (most - static_cast<float>(std::clamp(slack, 0, largest_slack))) / most;
    return LOWEST + RANGE * std::pow(share, 4.0f);
}

void TAVRO_SPAR_IMPL::calculate_tt_delay_budgets() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "TT - Calculate delay budgets", BIN_LEVEL);
    KTL::DENSE_HASH_SET<CDB_ATOM_ITERM*> done;
    for (const int leaf : m_reroute_forest.leaves()) {
        // This leaf already holds budgets copied from an earlier leaf; running its own path would
        // overwrite them.
        if (done.contains(m_reroute_forest.nodes[leaf].value)) continue;
        std::vector<CDB_ATOM_ITERM*> path;
        for (int node = leaf; node != -1; node = m_reroute_forest.nodes[node].parent) path.push_back(m_reroute_forest.nodes[node].value);
        // The walk up the parents yields leaf to root, but budget_reroute_path carries criticality
        // from the root down.
        std::reverse(path.begin(), path.end());
        for (CDB_ATOM_ITERM* shared : budget_reroute_path(std::move(path))) done.insert(shared);
    }
}

// Expects the path root first and sets budgets on each of its arcs, then copies the leaf's to the
// iterms sharing its routing. Returns those iterms so that the caller can skip them; the result is
// empty for an empty path or one whose first arc is filtered.
std::vector<CDB_ATOM_ITERM*> TAVRO_SPAR_IMPL::budget_reroute_path(std::vector<CDB_ATOM_ITERM*> path) {
    if (path.empty()) return {};
    std::vector<CDB_ATOM_ITERM*> shared = shared_tlp_iterms(path.back());
    const ARC_INFO* first = get_arc_info(path.front());
    if (first == nullptr) SPAR_INTERNAL_ERROR("get_arc_info(first_arc)");
    // Only the first arc may be filtered, and then the whole path is left alone; a filtered arc
    // further down is an internal error.
    if (first->is_filtered()) return {};
    const TT_BUDGET_SETTINGS settings;
    tavro_debug("Creating delay budgets for connection %s",
                TAVRO_IR_UTILS::oterm_to_string(path.front()->get_source(CDB_TRAVERSE_HIERARCHY)).c_str());
    float running = 0.0f;
    for (CDB_ATOM_ITERM* iterm : path) {
        ARC_INFO* arc = get_arc_info(iterm);
        if (arc == nullptr) SPAR_INTERNAL_ERROR("arc");
        if (arc->is_filtered()) {
            tavro_debug("Please mark this arc for rerouting if you're gonna budget it");
            SPAR_INTERNAL_ERROR("false");
        }
        const ARC_INFO* past = get_latest_historical_arc_info(iterm, true, nullptr);
        // A past record counts only if it was selected and has an achieved delay. Otherwise the
        // arc's own maximum delay is the reference, or 0 when it has none.
        const bool from_history = past != nullptr && past->is_selected() && past->achieved_max_delay != INT_MAX;
        int64_t reference = arc->max_delay == INT_MAX ? 0 : arc->max_delay;
        if (from_history) {
            reference = past->achieved_max_delay;
            // The recorded criticality replaces the one carried from the root, and the arcs below
            // continue from it.
            running = past->criticality;
        }
        if (settings.criticalities) {
            // The maximum keeps an arc from dropping below the value carried to it: 0.7 carried
            // and 0.5 of its own gives 0.7.
            running = std::max(running, spar_tt_criticality(m_max_tt_setup_slack, arc->norm_setup_slack));
            arc->criticality = running;
        }
        int64_t max_budget = INT_MAX;
        if (!spar_no_slack(arc->setup_slack)) {
            // The limit caps loosening but not tightening. With coefficient 0.5, constant 50,
            // limit 100 and reference 900, a normalised slack of 400 gives min(150, 100) and a
            // maximum of 1000; a slack of 0 gives -50 and 850.
            const int64_t relaxation =
                std::min(tt_truncated(static_cast<float>(arc->norm_setup_slack) * settings.slack_coefficient) - settings.setup_constant,
                         settings.relaxation_limit);
            max_budget = std::max<int64_t>(reference + relaxation, 0);
        }
        // No hold slack needs no minimum.
        const int64_t hold = spar_no_slack(arc->hold_slack) ? INT_MAX : arc->hold_slack;
        const int64_t scaled_hold =
            settings.slack_allocation_off ? tt_truncated(static_cast<float>(hold) / settings.hold_coefficient) : hold;
        const int64_t min_budget = tt_min_budget(arc->min_delay, hold, scaled_hold, settings.setup_constant);
        // Hold takes precedence where the two bounds collide: a minimum of 480 lifts a maximum of
        // 450 to 490. An unbounded maximum stays unbounded.
        if (hold < settings.setup_constant && max_budget != INT_MAX) max_budget = std::max(min_budget + MIN_OVER_MAX_MARGIN, max_budget);
        arc->min_delay_budget = saturated_budget(min_budget);
        // INT_MAX passes through as "no bound"; saturation keeps computed maxima below it, so the
        // two cannot be confused.
        arc->max_delay_budget = max_budget == INT_MAX ? INT_MAX : max_budget == 0 ? ZERO_MAX_BUDGET : saturated_budget(max_budget);
        if (settings.debug) {
            tavro_debug("\tIRSPAR-TT: Setting up iterm %s", TAVRO_IR_UTILS::iterm_to_string(iterm).c_str());
            tavro_debug("\t\tSetup slack (Norm): %d (%d) ; Hold slack: %d", arc->setup_slack, arc->norm_setup_slack, arc->hold_slack);
            tavro_debug("\t\tSetting DBs to: %d:%d", arc->min_delay_budget, arc->max_delay_budget);
            tavro_debug("\t\tPrevious delay: %d STA: %d", static_cast<int>(reference), from_history ? 0 : 1);
            if (settings.criticalities) tavro_debug("\t\tSetting arc criticality %f", static_cast<double>(running));
        }
    }
    if (shared.empty()) return shared;
    // Taken after the loop, when the leaf's budgets are final; the loop has also established that
    // its arc exists.
    const ARC_INFO leaf = *get_arc_info(path.back());
    for (CDB_ATOM_ITERM* iterm : shared) {
        ARC_INFO* arc = get_arc_info(iterm);
        if (arc == nullptr) SPAR_INTERNAL_ERROR("arc");
        if (arc->is_filtered()) {
            tavro_debug("Please mark a shared TLP term for rerouting");
            SPAR_INTERNAL_ERROR("false");
        }
        tavro_debug("\tCopying Delay Budgets to shared-Iterms %s, crit %f", TAVRO_IR_UTILS::iterm_to_string(iterm).c_str(),
                    static_cast<double>(leaf.criticality));
        arc->min_delay_budget = leaf.min_delay_budget;
        arc->max_delay_budget = leaf.max_delay_budget;
        if (settings.criticalities) arc->criticality = leaf.criticality;
    }
    return shared;
}

// Fills in each connection from its arcs' current slacks, without the history or relaxation used
// for forest paths. Each arc adds one delay budget, while the connection gets a single
// criticality, the highest among its arcs.
bool TAVRO_SPAR_IMPL::auto_ripup_callback(std::vector<HYDRA::HYDRA_ITERM_INFO>& infos) {
    const TT_BUDGET_SETTINGS settings;
    for (HYDRA::HYDRA_ITERM_INFO& info : infos) {
        // Starting from 0 lets the arcs' own values decide the maximum; with criticalities off,
        // the constant stays as the final value.
        info.criticality = settings.criticalities ? 0.0f : RIPUP_CRITICALITY_WITHOUT_TABLE;
        tavro_debug("IRSPAR-TT - Auto Ripup: Setting up connection %s", TAVRO_IR_UTILS::iterm_to_string(info.iterm).c_str());
        for (const HYDRA::CONNECTION_ARC& connection_arc : info.arcs) {
            CDB_ATOM_ITERM* dest = connection_arc.dest_iterm;
            const ARC_INFO* arc = get_arc_info(dest);
            if (arc == nullptr) SPAR_INTERNAL_ERROR("m_affected_arcs.exists(dest)");
            const int32_t setup = spar_no_slack(arc->norm_setup_slack) ? RIPUP_UNSET_SETUP_SLACK : arc->norm_setup_slack;
            const int32_t hold = spar_no_slack(arc->hold_slack) ? RIPUP_UNSET_HOLD_SLACK : arc->hold_slack;
            // Without a maximum delay the connection has no upper bound.
            int64_t max_budget = arc->max_delay == INT_MAX ? INT_MAX : int64_t{arc->max_delay} - settings.setup_constant + setup;
            // Divides by the coefficient whether or not slack allocation is off, unlike
            // budget_reroute_path.
            const int64_t scaled_hold = tt_truncated(static_cast<float>(hold) / settings.hold_coefficient);
            const int64_t min_budget = tt_min_budget(arc->min_delay, hold, scaled_hold, settings.setup_constant);
            if (hold < settings.setup_constant && max_budget != INT_MAX) max_budget = std::max(min_budget + MIN_OVER_MAX_MARGIN, max_budget);
            if (settings.criticalities)
                info.criticality = std::max(info.criticality, spar_tt_criticality(m_max_tt_setup_slack, setup));
            // A negative maximum becomes 0 here: delay 100, constant 50 and setup slack -80 give
            // -30, which saturates to 0 unless the hold margin raised it first.
            const HYDRA::DELAY_BUDGET budget{saturated_budget(min_budget), max_budget == INT_MAX ? INT_MAX : saturated_budget(max_budget)};
            // Appends in the order of info.arcs, so budgets and arcs line up by index only if the
            // list was empty on entry.
            info.delay_budgets.push_back(budget);
            tavro_debug("\tSetting up iterm %s", TAVRO_IR_UTILS::iterm_to_string(dest).c_str());
            tavro_debug("\t\tSetup slack (Norm): %d (%d) ; Hold slack: %d", arc->setup_slack, setup, hold);
            tavro_debug("\t\tSetting DBs to: %d:%d", budget.min, budget.max);
            tavro_debug("\t\tPrevious delay: %d", arc->max_delay);
        }
        if (settings.criticalities) tavro_debug("\tSetting connection crit to %f", static_cast<double>(info.criticality));
    }
    return true;
}
