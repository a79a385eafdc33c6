// The minimum and maximum delay budgets of the connections in the re-route forest, one pair per
// group of connections that share their routing.
#include "hold_repair/tavro_spar_impl.h"

#include "ccl/ccl_gen.h"
#include "frame/tavro_debug.h"
#include "hold_repair/tavro_spar_collect.h"
#include "hold_repair/tavro_spar_options.h"
#include "fitter/vcm/fitter_vcm_forest.h"
#include "ktl_dense_hash_set.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// A base delay of at most the zero threshold counts as none.
int32_t round_small_delay(int32_t base, const char* line) {
    // A negative base passes through unchanged. With a threshold of 10, a base of 10 becomes 0 and
    // 11 stays 11.
    if (base > 0 && base <= SPAR_INI::tavro_spar_zero_delay_thresh) {
        if (SPAR_INI::tavro_spar_debug) tavro_debug(line);
        return 0;
    }
    return base;
}

}  // namespace

// The per-iteration part starts at the first guardband iteration itself, counting that one as 1.
// If that is iteration 2, iterations 0 and 1 add nothing, 2 adds one step and 4 adds three.
int32_t TAVRO_SPAR_IMPL::hold_guardband() const {
    const int late_iterations = std::max(0, m_iteration - SPAR_INI::tavro_spar_first_guardband_iter + 1);
    return SPAR_INI::tavro_spar_hold_guardband_abs + SPAR_INI::tavro_spar_hold_guardband_abs_per_iter * late_iterations;
}

// The budget is the present delay minus the hold slack, so a failing slack raises it. With a delay
// of 100, a slack of -40, a fraction of 1 and a guardband of 10, the result is 150. INT_MAX means
// the arc asks for no minimum.
int32_t TAVRO_SPAR_IMPL::min_delay_budget_of(const ARC_INFO& arc, const ARC_INFO* previous) const {
    const bool debug = SPAR_INI::tavro_spar_debug;
    // A budget already on the record wins over the slack, with no fraction or guardband applied.
    // set_group_delay_budgets writes its results into this same field, so a second calculation on
    // the record would return them unchanged.
    if (arc.min_delay_budget != INT_MAX) {
        if (debug) tavro_debug("        using fallback minDB %d", arc.min_delay_budget);
        return arc.min_delay_budget;
    }
    int32_t base = arc.min_delay == INT_MAX ? 0 : arc.min_delay;
    // The router reached more than the present delay before: that is the better starting point.
    if (previous != nullptr && arc.hold_slack < 0 && base < previous->min_delay_budget &&
        previous->achieved_min_delay != INT_MAX && SPAR_INI::tavro_spar_adaptive_hold_guardband) {
        base = std::max(base, previous->achieved_min_delay);
        if (debug) tavro_debug("        overriding min delay to %d", base);
    }
    base = round_small_delay(base, "        rounding min delay down to 0");
    const int32_t slack = arc.hold_slack;
    // This has to come before the arithmetic, where the INT_MAX markers would count as huge real
    // slacks.
    if (spar_no_slack(slack)) return INT_MAX;
    const float fraction = SPAR_INI::tavro_spar_hold_guardband_frac;
    // Halving gives away only part of a surplus: a slack of 30 lowers the budget by 15. Failing
    // slacks are used in full.
    const int32_t used = SPAR_INI::tavro_spar_scale_positive_slacks && slack > 0 ? slack / 2 : slack;
    // The subtraction is done in 64 bits because a large negative slack can push the sum past
    // int32_t. A delay of 20 with a slack of 50 stops at 0.
    const int64_t wanted = std::max<int64_t>(0, int64_t{base} - used);
    int64_t budget = static_cast<int64_t>(static_cast<float>(wanted) * fraction);
    if (used < 0) {
        const int32_t guardband = hold_guardband();
        if (guardband > 0 && debug) tavro_debug("        adding %d hold guardband", guardband);
        // Added after the fraction, so the guardband itself is not scaled.
        budget += guardband;
    }
    // The upper bound stays one below INT_MAX so that a huge budget cannot read as no budget.
    return static_cast<int32_t>(std::clamp<int64_t>(budget, 0, INT_MAX - 1));
}

// Mirror of the minimum: a failing setup slack lowers the budget, so a delay of 200 with a slack
// of -30 gives 170. Neither a fraction nor a guardband applies here.
int32_t TAVRO_SPAR_IMPL::max_delay_budget_of(const ARC_INFO& arc, const ARC_INFO* previous) const {
    const bool debug = SPAR_INI::tavro_spar_debug;
    if (arc.max_delay_budget != INT_MAX) {
        if (debug) tavro_debug("        using fallback maxDB %d", arc.max_delay_budget);
        return arc.max_delay_budget;
    }
    int32_t base = arc.max_delay == INT_MAX ? 0 : arc.max_delay;
    if (previous != nullptr && arc.setup_slack < 0 && base > previous->max_delay_budget &&
        previous->achieved_max_delay != INT_MAX) {
        base = std::min(base, previous->achieved_max_delay);
        if (debug) tavro_debug("        overriding max delay to %d", base);
    }
    base = round_small_delay(base, "        rounding max delay down to 0");
    int32_t slack = arc.setup_slack;
    if (spar_no_slack(slack)) return INT_MAX;
    if (SPAR_INI::tavro_spar_scale_positive_slacks && slack > 0) slack /= 2;
    // A negative maximum is no delay a router can meet: the budget stops at 0.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{base} + slack, 0, INT_MAX - 1));
}

// The members share one routing, so one pair must suit them all: the largest minimum and the
// smallest maximum. Minimums of 80 and 120 with maximums of 300 and 250 give 120:250.
void TAVRO_SPAR_IMPL::set_group_delay_budgets(const std::vector<CDB_ATOM_ITERM*>& group) {
    std::vector<ARC_INFO*> arcs;
    arcs.reserve(group.size());
    for (CDB_ATOM_ITERM* iterm : group) {
        ARC_INFO* arc = get_arc_info(iterm);
        if (arc == nullptr) SPAR_INTERNAL_ERROR("arc");
        arcs.push_back(arc);
    }
    int32_t group_min = INT_MAX;
    int32_t group_max = INT_MAX;
    size_t unfiltered = 0;
    for (size_t i = 0; i < arcs.size(); ++i) {
        const ARC_INFO& arc = *arcs[i];
        if (arc.is_filtered()) continue;
        ++unfiltered;
        if (SPAR_INI::tavro_spar_debug)
            tavro_debug("IRSPAR: iterm %s with allocated slacks hold=%d setup=%d",
                        TAVRO_IR_UTILS::iterm_to_string(group[i]).c_str(), arc.hold_slack, arc.setup_slack);
        const ARC_INFO* previous = get_latest_historical_arc_info(group[i], true, nullptr);
        const int32_t min_budget = min_delay_budget_of(arc, previous);
        const int32_t max_budget = max_delay_budget_of(arc, previous);
        // An arc without a minimum budget does not lift the group's minimum set by the others.
        if (min_budget != INT_MAX) group_min = group_min == INT_MAX ? min_budget : std::max(group_min, min_budget);
        // No special case is needed for the first value, since INT_MAX is above any real budget.
        if (max_budget != INT_MAX) group_max = std::min(group_max, max_budget);
    }
    if (unfiltered != 0 && unfiltered != arcs.size())
        SPAR_INTERNAL_ERROR("Inconsistent arc filtering on shared-TLP iterm group");
    // A fully filtered group keeps the budgets its records already have.
    if (unfiltered == 0) return;
    if (group_min != INT_MAX && group_max != INT_MAX) {
        // The maximum may not fall below the minimum over the hold-to-setup delay ratio.
        if (m_hold_setup_delay_ratio > 0.0f) {
            // With a minimum of 90 and a ratio of 0.5 the floor is 180, so a maximum of 150 is
            // raised to 180. The hold requirement thus wins over a tighter setup limit.
            const float raised = static_cast<float>(group_min) / m_hold_setup_delay_ratio;
            group_max = std::max(group_max, static_cast<int32_t>(std::min(raised, float(INT_MAX - 1))));
        }
        // This applies only when both budgets exist; a group with a maximum alone can keep 0.
        if (group_max == 0) group_max = 50;
    }
    if (SPAR_INI::tavro_spar_debug) tavro_debug("        setting DBs to: %d:%d", group_min, group_max);
    for (ARC_INFO* arc : arcs) {
        arc->min_delay_budget = group_min;
        arc->max_delay_budget = group_max;
    }
}

// Nodes with children are budgeted alone, while a leaf is budgeted together with the iterms that
// share its routing.
void TAVRO_SPAR_IMPL::calculate_delay_budgets() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "Calculate delay budgets", BIN_LEVEL);
    KTL::DENSE_HASH_SET<CDB_ATOM_ITERM*> done;
    for (const int node : m_reroute_forest.live_nodes()) {
        CDB_ATOM_ITERM* iterm = m_reroute_forest.nodes[node].value;
        if (done.contains(iterm)) continue;
        if (m_reroute_forest.nodes[node].first_child != -1) {
            set_group_delay_budgets({iterm});
            continue;
        }
        std::vector<CDB_ATOM_ITERM*> group = shared_tlp_iterms(iterm);
        // Adding the iterm itself keeps the group from being empty when the lookup finds no
        // others.
        group.push_back(iterm);
        set_group_delay_budgets(group);
        // Later nodes holding one of these iterms are skipped, so their budgets are not calculated
        // again.
        for (CDB_ATOM_ITERM* member : group) done.insert(member);
    }
}

std::vector<CDB_ATOM_ITERM*> TAVRO_SPAR_IMPL::shared_tlp_iterms(CDB_ATOM_ITERM* iterm) const {
    return VCM_UTIL::get_shared_tlp_iterms(iterm, *m_routing, m_route_info);
}

// Each leaf gets the budgets along its path, root at index 0 and leaf last. A leaf two levels
// below its root has three entries. The budgets are read from the arc records, so
// calculate_delay_budgets has to run first.
SPAR_DELAY_TABLE TAVRO_SPAR_IMPL::collect_forest_delay_budgets() {
    SPAR_DELAY_TABLE table;
    for (const int leaf : m_reroute_forest.leaves()) {
        int depth = 0;
        for (int up = m_reroute_forest.nodes[leaf].parent; up != -1; up = m_reroute_forest.nodes[up].parent) ++depth;
        CDB_ATOM_ITERM* iterm = m_reroute_forest.nodes[leaf].value;
        const auto [entry, inserted] = table.insert(
            iterm, std::vector<HYDRA::DELAY_BUDGET>(static_cast<size_t>(depth) + 1, {INT_MAX, INT_MAX}));
        if (!inserted) {
            const std::string text = tavro_format("Duplicate ITERM %s", TAVRO_IR_UTILS::iterm_to_string(iterm).c_str());
            SPAR_INTERNAL_ERROR(text.c_str());
        }
        std::vector<HYDRA::DELAY_BUDGET>& budgets = entry->value;
        int node = leaf;
        // The path is climbed from the leaf, so the vector is filled from the back.
        for (int level = depth; level >= 0; --level, node = m_reroute_forest.nodes[node].parent) {
            if (!m_reroute_forest.is_valid_node_id(node)) SPAR_INTERNAL_ERROR("m_reroute_forest.is_valid_node_id(node_id)");
            const ARC_INFO* arc = get_arc_info(m_reroute_forest.nodes[node].value);
            if (arc == nullptr) SPAR_INTERNAL_ERROR("arc");
            budgets[static_cast<size_t>(level)] = {arc->min_delay_budget, arc->max_delay_budget};
        }
    }
    return table;
}

// The slot index equals the iteration number, which is how later lookups address it.
void TAVRO_SPAR_IMPL::save_iteration_history() {
    const auto size = static_cast<size_t>(m_iteration) + 1;
    m_historical_arcs.resize(size);
    SPAR_HISTORY_TABLE& saved = m_historical_arcs.back();
    // An arc that was not selected leaves no record in this slot.
    for (const auto& entry : m_affected_arcs)
        if (entry.value.is_selected()) saved[TAVRO_IR_UTILS::logical_port_of(entry.key)] = entry.value;
    m_historical_reroute_forests.resize(size);
    m_historical_reroute_forests.back().convert_copy(
        m_reroute_forest, [](CDB_ATOM_ITERM* iterm) { return TAVRO_IR_UTILS::logical_port_of(iterm); });
}
