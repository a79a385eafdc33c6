// The gate of timing-driven resynthesis: whether it runs, in which mode, and the placement state
// before and after.
#include "netlist_ops/tavro_resyn.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_acf.h"
#include "db/db_cdb_atom.h"
#include "db/db_hdb_option.h"
#include "fitter/fit/fit_trace.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "netlist_ops/tavro_resyn_texts.h"
#include "tavro_internal_error.h"
#include "tsm/tsm_tdc.h"

#include <optional>

namespace {

// The project setting that enables resynthesis.
constexpr ACF_VARIABLE_TYPE_ENUM RESYN_SETTING = 1233;

// Whether the project setting and the mode ask for resynthesis, with the reason when they do not.
bool project_enables_resynthesis(CMP_FACADE* cmp, const FITCC_ENV* env, bool physical) {
    const auto* setting = cmp && acf_variable_includes_family(RESYN_SETTING, cmp->get_device_family())
                              ? HDB_DERIVED_OPTION<ACF_VALUE_TYPE_BOOLEAN, 0>::get_single_option(
                                    cmp->get_option_interface(), RESYN_SETTING, true)
                              : nullptr;
    if (!setting || !setting->get_bool_value()) {
        tavro_debug_text(RESYN_TEXT::NOT_RUNNING_ACF_OFF);
        return false;
    }
    // The option has to match the pass: on admits the physical pass, off the non-physical one.
    // With it on, a non-physical pass needs FORCE_NON_PHYSICAL, and with it off a physical pass is
    // refused. A mismatch returns false without printing a reason.
    const bool enable = physical == cfg_is_on(RESYN_TEXT::WATM_RESYN_PHYSICAL) ||
                        (!physical && cfg_is_on(RESYN_TEXT::FORCE_NON_PHYSICAL));
    if (enable && !env->tdc_is_on()) {
        tavro_debug_text(RESYN_TEXT::NOT_RUNNING_TDC_OFF);
        return false;
    }
    return enable;
}

void report_final_stats(CDB_ATOM_NETLIST* netlist) {
    WATM_ENV(nullptr, netlist, nullptr, nullptr).report_stats(RESYN_TEXT::STATS_AFTER);
}

bool is_cell_or_register(const CDB_ATOM_NODE* atom) { return atom->is_lcell() || atom->is_ff(); }

}  // namespace

// Returns false only when the resynthesis or the analysis-only run fails, and then neither the
// retiming utility nor the placement is handled below. A skipped run returns true after reporting
// the final statistics.
bool TAVRO_RESYN_WRAPPER::run(CMP_FACADE* cmp, FITCC_ENV* env, bool physical) {
    CDB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    const bool placed = is_netlist_placed(netlist);
    FIT::get_trace_singleton()->phase(RESYN_TEXT::TRACE_PHASE);
    if (!physical && placed) {
        tavro_debug_text(RESYN_TEXT::NOT_RUNNING_PLACED);
        report_final_stats(netlist);
        return true;
    }
    const bool enable = project_enables_resynthesis(cmp, env, physical);
    TDC_ACCESSORIES* tdc = tdc_get_accessories();
    const bool had_rtm = tdc->get_rtm_utility() != nullptr;

    bool ran_physical = false;
    // WATM_RESYN starts the run even when the project check refused it.
    if (enable || cfg_is_on(RESYN_TEXT::WATM_RESYN)) {
        ran_physical = physical && !cfg_is_on(RESYN_TEXT::NO_PHYS_DATA);
        tavro_debug(RESYN_TEXT::RUNNING, ran_physical ? RESYN_TEXT::PHYSICAL_MODE : "");
        GEN_PROFILER bin(TAVRO_MODULE_TAG, RESYN_TEXT::BIN_RESYNTHESIS, BIN_LEVEL, RESYN_TEXT::BIN_RESYNTHESIS_GROUP);
        if (!TAVRO_RESYN(cmp, env, ran_physical).resynthesize_netlist()) return false;
    } else if (cfg_is_on(RESYN_TEXT::TIMING_ANALYSIS_ONLY)) {
        // NO_PHYS_DATA is not consulted here, so an analysis-only run in the physical pass also
        // clears the placement at the end.
        ran_physical = physical;
        GEN_PROFILER bin(TAVRO_MODULE_TAG, RESYN_TEXT::BIN_RESYNTHESIS, BIN_LEVEL, RESYN_TEXT::BIN_RESYNTHESIS_GROUP);
        if (!TAVRO_RESYN(cmp, env, physical).run_timing_analysis_only()) return false;
    } else {
        report_final_stats(netlist);
    }

    // The run can release the retiming utility, for example through remove_racad_timing. It is set
    // up again only if it existed before, so later steps find the same state as they left.
    if (had_rtm && !tdc->get_rtm_utility()) {
        tavro_debug_text(RESYN_TEXT::RTM_SET_UP_AGAIN);
        tdc->setup_rtm_utility();
        if (!tdc->get_rtm_utility()) TAVRO_INTERNAL_ERROR(RESYN_TEXT::RTM_MISSING);
    }
    if (ran_physical) clear_placement(netlist);
    return true;
}

bool TAVRO_RESYN_WRAPPER::is_netlist_placed(CDB_ATOM_NETLIST* netlist) {
    int total = 0;
    int placed = 0;
    int fixed = 0;
    if (netlist)
        for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
            if (!is_cell_or_register(atom)) continue;
            ++total;
            placed += atom->get_eplace_location(nullptr, nullptr);
            fixed += !atom->is_modifiable();
        }
    // With FORCE_NETLIST_NOT_PLACED at its default, only the fixed count decides: 4 placed and 2
    // fixed of 10 is not placed, 10 fixed of 10 is placed. With no cells or no netlist, 0 == 0
    // also counts as placed.
    const bool result = (placed > 0 && !cfg_is_on(RESYN_TEXT::FORCE_NETLIST_NOT_PLACED, true)) || fixed == total;
    tavro_debug(RESYN_TEXT::PLACED_COUNTS, placed, fixed, total, result ? "placed" : "not placed");
    return result;
}

// Visits every atom, not just the cells and registers that is_netlist_placed counts. With
// KEEP_PLACEMENT on, nothing is touched and the line reports 0.
void TAVRO_RESYN_WRAPPER::clear_placement(CDB_ATOM_NETLIST* netlist) {
    int cleared = 0;
    if (netlist && !cfg_is_on(RESYN_TEXT::KEEP_PLACEMENT))
        for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
            // -1 marks a missing coordinate, and one such coordinate is enough to skip the atom,
            // so the count covers only atoms that had a full location.
            float x = -1, y = -1;
            atom->get_eplace_coordinates(x, y);
            if (x == -1 || y == -1) continue;
            atom->set_eplace_coordinates(-1, -1);
            ++cleared;
        }
    tavro_debug(RESYN_TEXT::CLEARED_LOCATIONS, cleared);
}
