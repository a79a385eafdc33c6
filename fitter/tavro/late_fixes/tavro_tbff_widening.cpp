// Hold slacks before widening, the widening of each pulse-mux group as far as hold slack allows,
// and the application of new levels to the atoms, U2B2 and the timing netlist.
#include "atm/atm_cga.h"
#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_atom.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_module_load.h"
#include "late_fixes/tavro_tbff_autoborrow.h"
#include "late_fixes/tavro_tbff_check.h"
#include "late_fixes/tavro_tbff_fanin.h"
#include "late_fixes/tavro_tbff_texts.h"
#include "pti/tsm_pti.h"

#include <algorithm>
#include <set>

// Returns a reference into m_pmux_to_pw, so assigning through it changes the group's level for
// later readers. A pmux that has no level yet fails the check instead of getting a default.
int32_t& TBFF_OPTIMIZATION_HV::group_level(int32_t pmux) {
    const auto pw = m_pmux_to_pw.find(pmux);
    TBFF_CHECK(pw != m_pmux_to_pw.end(), "find_pw != m_pmux_to_pw.end()");
    return pw->value;
}

// Several models can share an internal corner; each corner is listed once, in the order of its
// first model.
std::vector<const TDB_CORNER*> TBFF_OPTIMIZATION_HV::model_corners() const {
    std::vector<const TDB_CORNER*> corners;
    for (const TDB_TIMING_MODEL& model : m_timing_models) {
        const TDB_CORNER* corner = m_corner_manager->get_internal_corner(model);
        if (std::find(corners.begin(), corners.end(), corner) == corners.end()) corners.push_back(corner);
    }
    return corners;
}

// The corner must have been stored by init_pulse_values. A kind that is missing is not an error:
// it gets an empty entry.
TBFF_LEVEL_RANGES& TBFF_OPTIMIZATION_HV::level_ranges(const TDB_CORNER* corner, int32_t pmux_kind) {
    const auto found = m_pulse_values.find(corner);
    TBFF_CHECK(found != m_pulse_values.end(), "find != m_pulse_values.end()");
    return found->value.insert(unsigned(pmux_kind), TBFF_LEVEL_RANGES{}).first->value;
}

void TBFF_OPTIMIZATION_HV::select_hold_analysis() {
    // The second list runs parallel to the models, one short-path entry for each, so its length
    // has to follow theirs.
    sta_set_corners_for_analysis(m_timing_models, std::vector(m_timing_models.size(), STA_SHORT_PATH));
    m_timer_engine->update_timing();
    m_slack_calculator->set_analysis_types(STA_SHORT_PATH, m_timing_models, true);
}

// The helper writes through the pointer it is given, so the slacks of all typed fan-in edges end
// up in the caller's map.
void TBFF_OPTIMIZATION_HV::measure_hold_slacks(const TDB_NODE* node, TBFF_CORNER_SLACKS& slacks) {
    HOLD_SLACK_PER_CORNER_HELPER helper(&slacks);
    tbff_for_each_typed_fanin(m_netlist, node, [&](const TDB_EDGE* edge) {
        m_slack_calculator->iterate_over_node_or_edge_slacks(helper, edge, true);
    });
}

// Has to run before widening is applied: widest_level_for compares these slacks with the growth
// from the present level, and slacks taken afterwards would already include it.
void TBFF_OPTIMIZATION_HV::collect_hold_slacks() {
    m_db_mgr->set_mode(0);
    select_hold_analysis();
    for (auto& group : m_pmux_groups)
        for (TBFF_REGISTER& reg : group.value) measure_hold_slacks(reg.m_node, reg.m_hold_slack_before);
}

// The widest level a register allows its group at the present level: a corner whose hold slack
// cannot take the growth of the pulse's upper bound holds it back; a register that already
// violates hold keeps the present level.
int TBFF_OPTIMIZATION_HV::widest_level_for(const TBFF_REGISTER& reg, int cur,
                                           const std::vector<const TDB_CORNER*>& corners) {
    // With upper bounds 149, 182 and 197, a register at level 0 needs a slack of 33 for level 1
    // and 48 for level 2, so a slack of 40 gives 1. At level 1 the growth to 2 is 15. At level 2
    // the growth is 0, and any positive slack keeps it.
    int widest = 2;
    for (const TDB_CORNER* corner : corners) {
        const auto slack = reg.m_hold_slack_before.find(corner);
        // A corner without a measured slack sets no limit.
        if (slack == reg.m_hold_slack_before.end()) continue;
        // A slack of exactly 0 counts as a violation here.
        if (slack->value <= 0) {
            if (tavro_tbff_options().debug) tavro_debug(TBFF_TEXT::HOLD_VIOLATION_SKIP_WIDENING);
            return cur;
        }
        TBFF_LEVEL_RANGES& ranges = level_ranges(corner, reg.m_pmux_kind);
        const auto upper = [&ranges](unsigned level) { return ranges.insert(level, TBFF_PULSE_RANGE{}).first->value.upper; };
        // Nothing is lower than 0, so the remaining corners cannot change the answer.
        if (cur == 0 && slack->value < upper(1) - upper(0)) return 0;
        if (slack->value < upper(2) - upper(unsigned(cur))) widest = 1;
    }
    return widest;
}

// The registers of a group share one pulse, so the most restrictive register decides for all.
// Since widest_level_for does not go below the present level, a group is never narrowed here.
void TBFF_OPTIMIZATION_HV::widen_pulse_widths() {
    const TAVRO_TBFF_OPTIONS& options = tavro_tbff_options();
    const std::vector<const TDB_CORNER*> corners = model_corners();
    std::vector<TBFF_REGISTER> changes;
    for (auto& [pmux, registers] : m_pmux_groups) {
        int32_t& pw = group_level(pmux);
        const int cur = pw;
        int level = 2;
        for (const TBFF_REGISTER& reg : registers) {
            level = std::min(level, widest_level_for(reg, cur, corners));
            if (level == 0) {
                // When level 0 is not available the group is put at 1 even though the slack did
                // not allow the growth.
                level = m_has_pulse_width_0 ? 0 : 1;
                break;
            }
        }
        if (options.debug && tavro_debug_enabled(MSG_D_LEVEL_2))
            tavro_debug(TBFF_TEXT::GROUP_LEVEL_SET, pmux, get_block_name(pmux).c_str(), level);
        if (level == cur) continue;
        // Written first, because apply_pulse_widths takes the level from the map and not from the
        // register.
        pw = level;
        changes.insert(changes.end(), registers.begin(), registers.end());
    }
    // These registers are applied even if no group changed. Their pmux needs an entry in
    // m_pmux_to_pw too, or group_level fails during the application.
    if (!m_fix_up_registers.empty() && options.fix_up_routing_pulse_width) {
        changes.insert(changes.end(), m_fix_up_registers.begin(), m_fix_up_registers.end());
        tavro_debug(TBFF_TEXT::CHANGING_FIX_UP_REGISTERS, m_fix_up_registers.size());
    }
    if (!changes.empty()) apply_pulse_widths(changes);
}

// Works in three stages that must stay in order: set the parameter on every atom, bring the
// configuration model up to date, then rebuild the timing netlist for the same atoms. The callers
// write the new levels to the map beforehand and skip the call when nothing changed.
void TBFF_OPTIMIZATION_HV::apply_pulse_widths(const std::vector<TBFF_REGISTER>& registers) {
    static const bool use_incr_u2b2 = cfg_is_on("tavro_tbff_use_incr_u2b2", true);
    static const bool use_global_taint = cfg_is_on("tavro_tbff_use_global_taint", false);
    const bool debug = tavro_tbff_options().debug && tavro_debug_enabled(MSG_D_LEVEL_2);
    std::vector<CDB_ATOM_NODE*> atoms;
    std::set<int> locations;
    for (const TBFF_REGISTER& reg : registers) {
        m_cga->set_enum_data(reg.m_atom, TBFF_PULSE_WIDTH_PARAMETER, group_level(reg.m_pmux_id));
        if (debug) tavro_debug(TBFF_TEXT::ADDING_ATOM, int(reg.m_atom->get_id()), get_block_name(reg.m_pmux_id).c_str());
        atoms.push_back(reg.m_atom);
        // The set keeps one entry for atoms that share a location.
        if (use_incr_u2b2) locations.insert(reg.m_atom->get_location_index());
    }
    if (tavro_tbff_options().debug) tavro_debug(TBFF_TEXT::CHANGING_ATOMS, atoms.size());
    // Set ahead of both kinds of run and not reset in this function.
    m_env->set_zipi_netlist(true);
    bool u2b2_ok = false;
    if (use_incr_u2b2) {
        u2b2_ok = m_env->run_u2b2(true, locations, {}, nullptr, nullptr, nullptr);
    } else {
        // The taint setting has an effect only when the incremental run is switched off.
        if (use_global_taint) m_env->indicate_that_atom_netlist_is_modified();
        u2b2_ok = m_env->run_u2b2(false, {}, {}, nullptr, nullptr, nullptr);
    }
    // The atoms already carry the new levels: a configuration model that missed them must not
    // pass unnoticed.
    TBFF_CHECK(u2b2_ok, "run_u2b2");
    m_delay_annotator->rebuild_netlist_for_atoms(atoms);
}

