/*
 * Turns the current delays of one leaf into delay budgets for the router. The arc's margin over
 * its domain's worst slack sets how much delay it may keep: the worst arc has margin 0 and gets
 * the tightest budget. Sums are formed in 64 bits and saturated when narrowed, and INT_MAX is
 * carried through as no bound. The current delays are read before the same vector is overwritten,
 * so the order of the steps matters.
 */
#include "setup_repair/tavro_irtt_leaf_budget.h"

#include "frame/tavro_component_source.h"
#include "setup_repair/tavro_irtt_arithmetic.h"
#include "setup_repair/tavro_irtt_options.h"
#include "setup_repair/tavro_irtt_texts.h"

#include <algorithm>
#include <cmath>

namespace {

bool is_unset(IRTT_ARC_SLACK arc) { return arc.setup_slack == INT_MAX || arc.wns == INT_MAX; }

int64_t slack_margin(IRTT_ARC_SLACK arc) { return int64_t(arc.setup_slack) - arc.wns; }

// The relaxed or offset maxDB, floored; INT_MAX for an unset slack under relaxation.
int32_t max_db_of(const IRTT_LEAF_BUDGET& leaf, IRTT_ARC_SLACK arc, const IRTT_BUDGET_SETTINGS& settings, int32_t& required) {
    const int64_t floor = settings.use_min_delay_in_max_db ? leaf.d_min : 0;
    if (!settings.relax_max_db) return irtt_saturate(std::max<int64_t>(int64_t(leaf.d0) - settings.max_db_offset, floor));
    if (is_unset(arc)) {
        required = INT_MAX;
        return INT_MAX;
    }
    const int64_t margin = slack_margin(arc);
    // With d0 1000, R 100 and a negative slope, margin 0 gives required 1000 and maxDB 900, margin
    // 150 gives 1150 and 1050, and margin 500 is capped at 200, giving 1200 and 1100. A slope of
    // 0.5 turns margin 150 into 75, without the cap.
    const int64_t relax = settings.slope < 0 ? std::min<int64_t>(margin, 2 * int64_t(settings.relaxation_offset))
                                             : int64_t(std::trunc(settings.slope * float(margin)));
    required = irtt_saturate(int64_t(leaf.d0) + relax);
    return irtt_saturate(std::max<int64_t>(int64_t(required) - settings.relaxation_offset, floor));
}

}  // namespace

IRTT_BUDGET_SETTINGS IRTT_BUDGET_SETTINGS::from_ini() {
    // The values are matched to the fields by position; two swapped neighbours of the same type
    // would still compile.
    return {IRTT_OPTION::mindr_delay_offset.value(),
            IRTT_OPTION::use_cell_delays.value(),
            IRTT_OPTION::use_min_delay_in_max_db_calc.value(),
            IRTT_OPTION::relax_max_db.value(),
            float(IRTT_OPTION::slope_in_max_db_calc.value()),
            IRTT_OPTION::max_db_relaxation_offset.value(),
            IRTT_OPTION::max_db_offset.value(),
            IRTT_OPTION::post_zipi_strict_max_db.value()};
}

int32_t irtt_first_arc_max_db(int32_t delay, IRTT_ARC_SLACK arc, int32_t relaxation_offset) {
    if (is_unset(arc)) return INT_MAX;
    const int64_t relax = std::min<int64_t>(slack_margin(arc), 2 * int64_t(relaxation_offset));
    return irtt_saturate(int64_t(delay) + relax - relaxation_offset);
}

IRTT_LEAF_BUDGET irtt_budget_leaf(std::vector<HYDRA::DELAY_BUDGET>& segments, IRTT_LEAF_ESTIMATE estimate, int32_t cell_delay,
                                  IRTT_ARC_SLACK budgeted, std::optional<IRTT_ARC_SLACK> first_arc,
                                  const IRTT_BUDGET_SETTINGS& settings) {
    const size_t n = segments.size();
    if (n > 3) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, IRTT_TEXT::TOO_MANY_SEGMENTS);
    const size_t k = irtt_budgeted_segment(n);
    const bool with_cell = n == 1 && settings.use_cell_delays;

    IRTT_LEAF_BUDGET leaf;
    leaf.d_min = with_cell ? irtt_saturate(int64_t(estimate.interconnect) + estimate.cell) : estimate.interconnect;
    leaf.d0 = with_cell ? irtt_saturate(int64_t(segments[k].max) + cell_delay) : segments[k].max;
    // For three segments the estimate competes with the first two together. Delays 300 and 500
    // give 800, so with offset 10 a d_min of 780 counts as faster and 790 does not.
    const int64_t compared = int64_t(leaf.d0) + (n == 3 ? segments[0].max : 0);
    leaf.faster_route = int64_t(settings.mindr_delay_offset) + leaf.d_min < compared;

    if (n == 3 && first_arc) {
        leaf.first_arc_max_db = irtt_first_arc_max_db(segments[0].max, *first_arc, settings.relaxation_offset);
        segments[0] = {0, leaf.first_arc_max_db};
    }
    // Without relaxation max_db_of leaves this value alone, so it must be set beforehand.
    leaf.required = leaf.d0;
    leaf.max_db = max_db_of(leaf, budgeted, settings, leaf.required);
    const bool bounded = leaf.max_db != INT_MAX;
    // The cell delay was added to d0 and is taken off again: maxDB 1050 with cell delay 200 leaves
    // 850. INT_MAX is left whole, or it would turn into a finite bound.
    segments[k] = {0, with_cell && bounded ? irtt_saturate(int64_t(leaf.max_db) - cell_delay) : leaf.max_db};
    if (n >= 2) segments[k + 1] = {0, settings.post_zipi_strict_max_db};
    return leaf;
}
