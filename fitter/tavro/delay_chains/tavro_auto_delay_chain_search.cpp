// The optimiser's setting search per group: every element starts at the atom's setting, elements
// that may not change are fixed, every combination of the others is tried (the first element is
// the fastest digit) with the slacks predicted from the delay tables, the best by worst slack
// less the penalty, then by the sum of the elements' worst slacks, is kept, written, and the
// records are left at the predicted slacks of the chosen settings.
#include "ccl/ccl_gen.h"
#include "delay_chains/tavro_auto_delay_chain_records.h"
#include "delay_chains/tavro_auto_delay_chains.h"
#include "delay_chains/tavro_delay_chain_pins.h"
#include "fitter/fsac/fitter_fsac_utilities.h"
#include "frame/tavro_debug.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace {

constexpr int TCO_FAMILY = 56;
constexpr CGA_UINT_DATA_ENUM TCO_CHAIN = 14;

// The "no slack" value is a marker, not a delay. It has to be tested before a slack is compared or
// shifted, or the marker would be taken for a real and very bad slack.
bool known(int32_t slack) { return slack != TAVRO_NO_REQUIREMENT; }

// A slack moved by a delay change, kept inside the int range and off the "no slack" value.
int32_t shifted(int32_t slack, int64_t delta) {
    // The sum is formed in 64 bits so that it cannot wrap before it is clamped. A slack of 500
    // moved by -700 gives -200; a sum beyond either end stays at that end, and a known slack
    // cannot turn into the marker.
    const int64_t moved = int64_t(slack) + delta;
    return int32_t(std::clamp<int64_t>(moved, int64_t(TAVRO_NO_REQUIREMENT) + 1, std::numeric_limits<int32_t>::max()));
}

// The element's worst slack over both kinds; its setup slack alone counts when its hold slack is
// unknown, and the reverse.
int32_t element_worst_slack(const OPTIMIZATION_ELEMENT* element) {
    // With both kinds unknown this returns the hold entry, which is then the marker itself.
    if (!known(element->wc_slack[0])) return element->wc_slack[1];
    if (!known(element->wc_slack[1])) return element->wc_slack[0];
    return std::min(element->wc_slack[0], element->wc_slack[1]);
}

}  // namespace

bool TAVRO_AUTO_DELAY_CHAIN_OP::process_optimization_groups(TAVRO_OPT_ELEMENT_GROUP_TYPE group_type) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "process_optimization_groups", BIN_LEVEL);
    bool result = true;
    for (OPTIMIZATION_GROUP* group : m_optimization_groups) {
        // The first element stands for the direction of the whole group, so a group must not be
        // empty and must not mix directions.
        const OPTIMIZATION_ELEMENT* first = group->elements.front();
        if (first->group_type != group_type) continue;
        if (tavro_debug_enabled(MSG_D_LEVEL_2))
            tavro_debug("Optimizing Group: Atom Id: %s (%d)", tavro_delay_chain_pin_name(first->atom).c_str(),
                        int(first->atom->get_id()));
        const bool done = group_type == TAVRO_OPT_ELEMENT_PLL_PHASE_SHIFT ? process_phase_optimization_group(group)
                                                                         : process_optimization_group(group);
        // The group has already been processed when the results are joined, so one failure does
        // not stop the groups after it.
        result = result && done;
    }
    return result;
}

bool TAVRO_AUTO_DELAY_CHAIN_OP::process_optimization_group(OPTIMIZATION_GROUP* group) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "process_optimization_group", BIN_LEVEL);
    process_optimization_group_initialize(group);
    if (m_use_b_and_b) {
        process_optimization_group_determine_best_settings(group);
    } else {
        // The search starts from the lowest combination, and the loop scores before it steps, so
        // that combination counts too and a fully fixed group is scored once. With ranges 0..2 and
        // 0..1 the order is (0,0), (1,0), (2,0), (0,1), (1,1), (2,1); the next step wraps to (0,0)
        // and ends the loop.
        process_optimization_group_change_setting(group, true, false);
        do {
            process_optimization_group_evaulate_settings(group);
        } while (process_optimization_group_change_setting(group, false, false));
    }
    // Must come between the search and the write: both the written setting and the final predicted
    // slacks are taken from the best setting it may raise.
    process_optimization_group_enforce_restrictions(group);
    const bool written = process_optimization_group_assign_optimized_settings(group);
    // Moves the records from the last combination tried to the chosen one. Records can be shared,
    // so a later group would otherwise start from slacks of a setting that was not kept. It runs
    // even if the write failed.
    process_optimization_group_change_setting(group, false, true);
    return written;
}

// Clearing the best score to "no slack" makes the first scored combination be accepted without a
// comparison. The records must match the atoms' present settings at this point, because later
// moves are computed as differences from them.
void TAVRO_AUTO_DELAY_CHAIN_OP::process_optimization_group_initialize(OPTIMIZATION_GROUP* group) {
    group->current_best_score1_wc_slack = group->tmp_score1_wc_slack = TAVRO_NO_REQUIREMENT;
    group->current_best_score2_sum_of_wc_slack = group->tmp_score2_sum_of_wc_slack = 0;
    const bool restrict_all = group->is_high_fanout_input_pin && m_high_fanout_input_pin_mode == 0;
    for (OPTIMIZATION_ELEMENT* element : group->elements) {
        const int setting = int(get_delay_chain_setting(element->atom, element->type));
        element->initial_setting = element->current_best_setting = element->tmp_setting = setting;
        // The worst slacks are loaded before the restriction, which fixes an element that has
        // none.
        load_worse_case_slack_for_optimization_element(element);
        restrict_optimization_element(element, restrict_all);
    }
}

// Takes the minimum per kind over both edge lists and the corners in use, passing over unknown
// slacks: setup values 120, unknown and -40 give -40. The result is a cached copy and has to be
// reloaded whenever one of the element's records changes.
void TAVRO_AUTO_DELAY_CHAIN_OP::load_worse_case_slack_for_optimization_element(OPTIMIZATION_ELEMENT* element) const {
    element->wc_slack[0] = element->wc_slack[1] = TAVRO_NO_REQUIREMENT;
    for (const auto* edges : {&element->pos_edges, &element->neg_edges}) {
        for (const TDB_EDGE_SLACK_INFO* record : *edges) {
            for (int kind = 0; kind < 2; ++kind) {
                for (int corner = 0; corner < m_num_timing_corners; ++corner) {
                    const int32_t slack = record->slack[kind][corner];
                    int32_t& worst = element->wc_slack[kind];
                    if (known(slack) && (!known(worst) || slack < worst)) worst = slack;
                }
            }
        }
    }
}

// An element is fixed by drawing its range together at the initial setting; the search recognises
// it by equal minimum and maximum. User settings are not looked up for fake PLL types. Other
// elements keep the range they came with.
void TAVRO_AUTO_DELAY_CHAIN_OP::restrict_optimization_element(OPTIMIZATION_ELEMENT* element, bool restrict_all) const {
    const bool user_set = !FSAC_DELAY_CHAIN_UTIL_BODY::is_fake_pll_enum(element->type) &&
                          m_delay_chain_util_body->has_user_uint_setting(element->atom, element->type);
    // An element without any slack stays too, output-enable offset atoms included: nothing could
    // score its settings.
    const bool has_slack = known(element->wc_slack[0]) || known(element->wc_slack[1]);
    if (!restrict_all && !user_set && has_slack) return;
    element->min_setting = element->max_setting = element->tmp_setting = element->initial_setting;
}

// Applies the delay difference of one chain to its records instead of running timing analysis
// again. If the setup delay goes from 300 to 450 and the hold delay from 200 to 280, a positive
// edge loses 150 of setup slack and gains 80 of hold slack; a negative edge gains 150 and loses
// 80. Unknown slacks stay unknown.
void TAVRO_AUTO_DELAY_CHAIN_OP::update_slack_info_for_optimization_group(OPTIMIZATION_ELEMENT* element, int old_setting,
                                                                         int new_setting) {
    if (element->atom == nullptr) TAVRO_INTERNAL_ERROR("atom is NULL!");
    int64_t setup_change[3] = {};
    int64_t hold_change[3] = {};
    for (int corner = 0; corner < m_num_timing_corners; ++corner) {
        const auto delay = [&](int setting, bool hold) {
            return int64_t(get_dmf_value(element->type, unsigned(setting), element->atom, hold, corner));
        };
        setup_change[corner] = delay(new_setting, false) - delay(old_setting, false);
        hold_change[corner] = delay(old_setting, true) - delay(new_setting, true);
    }
    // Each element on a changed record reloads its worst slacks once, after every record moved.
    std::vector<OPTIMIZATION_ELEMENT*> affected;
    std::unordered_set<OPTIMIZATION_ELEMENT*> seen;
    for (const int sign : {-1, 1}) {
        for (TDB_EDGE_SLACK_INFO* record : sign < 0 ? element->pos_edges : element->neg_edges) {
            for (int corner = 0; corner < m_num_timing_corners; ++corner) {
                int32_t& setup = record->slack[0][corner];
                int32_t& hold = record->slack[1][corner];
                if (known(setup)) setup = shifted(setup, sign * setup_change[corner]);
                if (known(hold)) hold = shifted(hold, sign * hold_change[corner]);
            }
            // The elements on a record may belong to other groups, and their cached worst slacks
            // are refreshed too. The moved element is refreshed by the same route, so it has to be
            // listed on its own records.
            for (const auto& [other, relationship] : record->elements)
                if (seen.insert(other).second) affected.push_back(other);
        }
    }
    for (OPTIMIZATION_ELEMENT* other : affected) load_worse_case_slack_for_optimization_element(other);
}

// The penalty of the whole group is taken once from the worst slack, but from each free element in
// the sum. Free elements at -50 and 30 with a penalty of 40 score -90 as the worst and -90 + -10 =
// -100 as the sum.
void TAVRO_AUTO_DELAY_CHAIN_OP::process_optimization_group_evaulate_settings(OPTIMIZATION_GROUP* group) {
    const int64_t penalty = convert_temp_setting_to_penalty(group);
    int64_t worst = TAVRO_NO_REQUIREMENT;
    int64_t sum = 0;
    for (const OPTIMIZATION_ELEMENT* opt_element : group->elements) {
        if (opt_element->min_setting == opt_element->max_setting) continue;
        // Holds because elements without a slack were fixed during initialisation, and a shift
        // keeps a known slack known.
        if (opt_element->wc_slack[0] == TAVRO_NO_REQUIREMENT && opt_element->wc_slack[1] == TAVRO_NO_REQUIREMENT)
            TAVRO_INTERNAL_ERROR(
                "!(opt_element->wc_slack[0] == CDB_ILLEGAL_TSM_DELAY && opt_element->wc_slack[1] == CDB_ILLEGAL_TSM_DELAY )");
        const int64_t slack = element_worst_slack(opt_element);
        sum += slack - penalty;
        if (worst == TAVRO_NO_REQUIREMENT || slack < worst) worst = slack;
    }
    // A group without a free element keeps "no slack" whatever its fixed settings cost.
    group->tmp_score1_wc_slack = worst == TAVRO_NO_REQUIREMENT ? TAVRO_NO_REQUIREMENT : shifted(int32_t(worst), -penalty);
    group->tmp_score2_sum_of_wc_slack = sum;
    const int32_t best = group->current_best_score1_wc_slack;
    const int32_t score = group->tmp_score1_wc_slack;
    // Both comparisons are strict, so on a full tie the combination tried first is kept.
    if (best == TAVRO_NO_REQUIREMENT || best < score ||
        (best == score && group->current_best_score2_sum_of_wc_slack < group->tmp_score2_sum_of_wc_slack))
        process_optimization_group_accept_new_setting(group);
}

void TAVRO_AUTO_DELAY_CHAIN_OP::process_optimization_group_accept_new_setting(OPTIMIZATION_GROUP* group) {
    group->current_best_score1_wc_slack = group->tmp_score1_wc_slack;
    group->current_best_score2_sum_of_wc_slack = group->tmp_score2_sum_of_wc_slack;
    for (OPTIMIZATION_ELEMENT* element : group->elements) element->current_best_setting = element->tmp_setting;
    append_to_opt_element_file("Best Setting Found\n");
}

// Has three modes: reset to the minimum, which wins if both flags are set, go to the best setting,
// or step to the next combination. When stepping, true means a new combination is in place and
// false that each free element has wrapped round. In the other two modes it tells whether a
// setting moved.
bool TAVRO_AUTO_DELAY_CHAIN_OP::process_optimization_group_change_setting(OPTIMIZATION_GROUP* group, bool reset_to_min,
                                                                          bool set_to_best) {
    bool changed = false;
    if (reset_to_min || set_to_best) {
        for (OPTIMIZATION_ELEMENT* element : group->elements) {
            // The move stands on the left so that it is carried out even when an earlier element
            // has already set the flag.
            changed = move_tmp_setting(element, reset_to_min ? element->min_setting : element->current_best_setting) || changed;
            if (m_verbose) dump_optimization_timing_info_for_opt_element(element);
        }
    } else {
        for (OPTIMIZATION_ELEMENT* element : group->elements) {
            if (element->min_setting == element->max_setting) continue;
            const bool raise = element->tmp_setting < element->max_setting;
            // Works like a counter with carry: an element below its maximum goes up by one and
            // ends the step, while one at its maximum returns to its minimum and passes the step
            // on to the next free element.
            move_tmp_setting(element, raise ? element->tmp_setting + 1 : element->min_setting);
            if (m_verbose) dump_optimization_timing_info_for_opt_element(element);
            if (raise) {
                changed = true;
                break;
            }
        }
    }
    append_to_opt_element_file("\n\nNEXT SETTING\n\n");
    return changed;
}

// Keeps the trial setting and the slack records in step. The records are shifted while the old
// setting is still stored, since the shift is the difference between the two; changing the trial
// setting elsewhere during a search would leave the slacks wrong.
bool TAVRO_AUTO_DELAY_CHAIN_OP::move_tmp_setting(OPTIMIZATION_ELEMENT* element, int setting) {
    if (element->tmp_setting == setting) return false;
    update_slack_info_for_optimization_group(element, element->tmp_setting, setting);
    element->tmp_setting = setting;
    return true;
}

// On family 56 a best setting of 0 for chain type 14 becomes 1. The search itself may still score
// 0, as only its outcome is adjusted.
void TAVRO_AUTO_DELAY_CHAIN_OP::process_optimization_group_enforce_restrictions(OPTIMIZATION_GROUP* group) const {
    if (m_family_enum != TCO_FAMILY) return;
    for (OPTIMIZATION_ELEMENT* element : group->elements)
        if (element->type == TCO_CHAIN && element->current_best_setting == 0) element->current_best_setting = 1;
}

// The cost is in the unit of the slacks: setting 3 costs 120 for type 414 and 6 for type 416. The
// tree search counts a penalty as a weight times the setting, so the two agree only while the cost
// stays proportional.
int TAVRO_AUTO_DELAY_CHAIN_OP::get_penalty_for_opt_element_setting(CGA_UINT_DATA_ENUM type, int setting) {
    switch (type) {
        case 414:
        case 415: return 40 * setting;
        case 416:
        case 417: return 2 * setting;
        default: return 0;
    }
}

// Fixed elements are included. Their share is the same for each combination, so it shifts the
// scores without changing their order.
int TAVRO_AUTO_DELAY_CHAIN_OP::convert_temp_setting_to_penalty(const OPTIMIZATION_GROUP* group) const {
    int penalty = 0;
    for (const OPTIMIZATION_ELEMENT* element : group->elements)
        penalty += get_penalty_for_opt_element_setting(element->type, element->tmp_setting);
    return penalty;
}
