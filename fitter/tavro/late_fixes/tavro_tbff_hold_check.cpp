// The hold check after opening: passes that measure the hold slack of every grouped register,
// lower each group with a new violation by one level and clip its registers' borrow, until a pass
// finds nothing new.
#include "frame/tavro_debug.h"
#include "frame/tavro_module_load.h"
#include "late_fixes/tavro_tbff_autoborrow.h"
#include "late_fixes/tavro_tbff_check.h"
#include "late_fixes/tavro_tbff_fanin.h"

#include <algorithm>
#include <set>

int tbff_tightened_level(int level, bool has_pulse_width_0) {
    if (level == 2) return 1;
    if (level == 1 && has_pulse_width_0) return 0;
    TBFF_CHECK(level == 0 || level == 1, TBFF_TEXT::UNEXPECTED_PULSE_WIDTH);
    TAVRO_COMPONENT_INTERNAL_ERROR(TBFF_TEXT::SOURCE, TBFF_TEXT::CANT_TIGHTEN_FURTHER);
}

bool tbff_new_hold_violation(const TBFF_CORNER_SLACKS& before, const TDB_CORNER* corner, int32_t after) {
    if (after >= 0) return false;
    const auto found = before.find(corner);
    return found == before.end() || found->value >= 0;
}

// Each pass that changes anything lowers a group by one level; a group that cannot go lower stops
// the run, so the loop ends after at most twice the number of groups changing passes.
void TBFF_OPTIMIZATION_HV::check_hold_after_opening() {
    while (hold_check_pass()) {
    }
}

std::vector<TBFF_REGISTER> TBFF_OPTIMIZATION_HV::measure_new_hold_violations() {
    const std::vector<const TDB_CORNER*> corners = model_corners();
    std::vector<TBFF_REGISTER> violations;
    for (auto& group : m_pmux_groups) {
        for (TBFF_REGISTER& reg : group.value) {
            reg.m_hold_slack_after = TBFF_CORNER_SLACKS{};
            measure_hold_slacks(reg.m_node, reg.m_hold_slack_after);
            for (const TDB_CORNER* corner : corners) {
                const auto after = reg.m_hold_slack_after.find(corner);
                if (after != reg.m_hold_slack_after.end() && tbff_new_hold_violation(reg.m_hold_slack_before, corner, after->value))
                    violations.push_back(reg);
            }
        }
    }
    return violations;
}

// The largest pulse (micro delays 3 and 4) over the sources of the node's typed fan-in edges.
TBFF_BORROW TBFF_OPTIMIZATION_HV::largest_source_pulse(const TDB_NODE* node, const TDB_CORNER* corner) const {
    TBFF_BORROW pulse;
    tbff_for_each_typed_fanin(m_netlist, node, [&](const TDB_EDGE* edge) {
        pulse.rise = std::max(pulse.rise, edge->get_src_node()->get_micro_delay(TDB_MICRO_PULSE_RISE, corner));
        pulse.fall = std::max(pulse.fall, edge->get_src_node()->get_micro_delay(TDB_MICRO_PULSE_FALL, corner));
    });
    return pulse;
}

void TBFF_OPTIMIZATION_HV::clip_borrow(const std::vector<TBFF_REGISTER>& registers) {
    const bool debug = tavro_tbff_options().debug;
    for (const TDB_TIMING_MODEL& model : m_timing_models) {
        const TDB_CORNER* corner = m_corner_manager->get_internal_corner(model);
        TDB_BORROW_DB* db = m_corner_manager->get_current_borrow_db(corner);
        for (const TBFF_REGISTER& reg : registers) {
            if (db == nullptr || !db->have_data_for_node(reg.m_node->get_id())) continue;
            const TBFF_BORROW pulse = largest_source_pulse(reg.m_node, corner);
            if (!db->clip_borrow_for_node(reg.m_node->get_id(), {pulse.rise, pulse.fall})) continue;
            TBFF_NODE_BORROWS& borrows = m_node_borrow.insert(reg.m_node, TBFF_NODE_BORROWS{}).first->value;
            borrows.insert(corner, TBFF_BORROW{}).first->value = pulse;
            if (debug) tavro_debug(TBFF_TEXT::CLIPPING_BORROW, pulse.rise, pulse.fall);
        }
    }
}

bool TBFF_OPTIMIZATION_HV::hold_check_pass() {
    const TAVRO_TBFF_OPTIONS& options = tavro_tbff_options();
    select_hold_analysis();
    const std::vector<TBFF_REGISTER> violations = measure_new_hold_violations();
    tavro_debug(TBFF_TEXT::NEW_HOLD_VIOLATIONS, violations.size());
    if (options.assert_on_hold_violations) TBFF_CHECK(violations.empty(), "new_hold_violations.empty()");

    std::set<int32_t> tightened;
    std::vector<TBFF_REGISTER> to_update;
    for (const TBFF_REGISTER& violation : violations) {
        if (!tightened.insert(violation.m_pmux_id).second) continue;
        int32_t& pw = group_level(violation.m_pmux_id);
        pw = tbff_tightened_level(pw, m_has_pulse_width_0);
        if (options.debug) tavro_debug(TBFF_TEXT::PMUX_TIGHTENED, violation.m_pmux_id, pw);
        const std::vector<TBFF_REGISTER>& group =
            m_pmux_groups.insert(violation.m_pmux_id, std::vector<TBFF_REGISTER>{}).first->value;
        to_update.insert(to_update.end(), group.begin(), group.end());
    }
    if (to_update.empty()) return false;
    apply_pulse_widths(to_update);
    clip_borrow(to_update);
    return true;
}
