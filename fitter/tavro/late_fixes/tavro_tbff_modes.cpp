// The TBFF entry points: the variant choice, the run and revert wrappers, each variant's run and
// undo, and the models each variant analyses.
#include "atm/atm_cga.h"
#include "ccl/ccl_gen.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_module_load.h"
#include "late_fixes/tavro_tbff_autoborrow.h"
#include "late_fixes/tavro_tbff_texts.h"
#include "pti/tsm_pti.h"

namespace {

// The analyser's corner and path-type selection, saved at the start of a run and restored at its
// end.
class TBFF_SAVED_SELECTION {
public:
    // Construct this before a run selects its own corners, since it reads whatever selection is
    // current at that moment.
    TBFF_SAVED_SELECTION() : m_corners(sta_get_corners()), m_path_types(sta_get_long_or_short_path_types()) {}
    // No destructor calls this, so each run must reach its own restore call; a new early return
    // after the save would leave the analyser on the run's selection.
    void restore() const { sta_set_corners_for_analysis(m_corners, m_path_types); }

private:
    // These are raw pointers, so the saved corners must still exist when restore hands them back.
    KTL_SMALL_VECTOR<TDB_CORNER*> m_corners;
    KTL_SMALL_VECTOR<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS> m_path_types;
};

void tbff_debug_corner_count(size_t count) {
    if (tavro_tbff_options().debug) tavro_debug(TBFF_TEXT::ANALYZING, count);
}

// A null environment counts as not being the full family, so it leads to the analysis-only
// variant.
bool tbff_full_family(const FITCC_ENV* env) {
    return env != nullptr && env->get_internal_family_code() == DEV_FAMILY_HALVIK;
}

bool tbff_borrow_run_allowed(const FITCC_ENV* env) {
    return sta_check_if_allow_bafmax_run(env ? env->get_cmp() : nullptr, false);
}

}  // namespace

// The analyser takes one path type beside each model, so the second vector has the size of the
// first: three models give three STA_LONG_PATH entries.
void tbff_select_setup_analysis(const std::vector<TDB_TIMING_MODEL>& models) {
    sta_set_corners_for_analysis(models, std::vector(models.size(), STA_LONG_PATH));
}

// Permission is tested first. Permitted, family 50 and no analysis-only option give HV; permitted
// with another family gives ANALYSIS_ONLY with a real borrow computation. Not permitted, family 50
// reaches the fix-up only when its option is on, and whatever remains is ANALYSIS_ONLY with
// skip_optimization true, which ends in an empty borrow database.
TBFF_CHOICE tbff_choose_variant(bool allowed, bool family_50, bool analysis_mode_only, bool fix_up_in_low_effort_mode) {
    if (allowed) {
        if (family_50 && !analysis_mode_only) return {TBFF_VARIANT::HV, false};
        return {TBFF_VARIANT::ANALYSIS_ONLY, false};
    }
    if (family_50 && !analysis_mode_only && fix_up_in_low_effort_mode) return {TBFF_VARIANT::HV_LE_FIX_UP_ONLY, false};
    return {TBFF_VARIANT::ANALYSIS_ONLY, true};
}

void tavro_optimize_tbff(FITCC_ENV* env) {
    const TAVRO_TBFF_OPTIONS& options = tavro_tbff_options();
    // Leaves before an object is built, because the constructors already work on the timing
    // netlist when the prerequisites hold.
    if (options.disable_optimal_borrow) return;
    const bool family_50 = tbff_full_family(env);
    const TBFF_CHOICE choice = tbff_choose_variant(tbff_borrow_run_allowed(env), family_50, options.analysis_mode_only,
                                                   options.fix_up_in_low_effort_mode);
    switch (choice.variant) {
        case TBFF_VARIANT::HV: {
            TBFF_OPTIMIZATION_HV optimization(env);
            optimization.optimize();
            break;
        }
        case TBFF_VARIANT::HV_LE_FIX_UP_ONLY: {
            TBFF_OPTIMIZATION_HV_LE_FIX_UP_ONLY optimization(env);
            optimization.optimize();
            break;
        }
        case TBFF_VARIANT::ANALYSIS_ONLY: {
            TBFF_OPTIMIZATION_ANALYSIS_ONLY optimization(env, choice.skip_optimization);
            optimization.optimize();
            break;
        }
    }
}

// There is no fix-up revert: without the permission to run, nothing is reverted.
void tavro_revert_tbff(FITCC_ENV* env) {
    const TAVRO_TBFF_OPTIONS& options = tavro_tbff_options();
    if (options.disable_optimal_borrow || !tbff_borrow_run_allowed(env)) return;
    // The same family and option test as in tbff_choose_variant, so with unchanged options the
    // class that reverts is the class that a permitted optimize ran.
    if (tbff_full_family(env) && !options.analysis_mode_only) {
        // This object is new and knows nothing of the earlier run; its undo has to find the groups
        // and levels again from the netlist and the atoms.
        TBFF_OPTIMIZATION_HV optimization(env);
        optimization.revert();
    } else {
        // The skip flag has no effect here, as undo does not read it.
        TBFF_OPTIMIZATION_ANALYSIS_ONLY optimization(env, false);
        optimization.revert();
    }
}

// ---- Wrappers ----------------------------------------------------------------------------------

void TBFF_OPTIMIZATION_BASE::optimize() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, TBFF_TEXT::OPTIMIZE_BIN, BIN_LEVEL);
    if (m_already_ran) TAVRO_COMPONENT_INTERNAL_ERROR(TBFF_TEXT::SOURCE, TBFF_TEXT::ALREADY_RAN);
    // Set before the prerequisites are tested, so a second optimize is an internal error even when
    // the first one was skipped.
    m_already_ran = true;
    if (!m_prerequisites_met) {
        tavro_debug(TBFF_TEXT::SKIPPING_PREREQUISITES);
        return;
    }
    tavro_debug(TBFF_TEXT::STARTING);
    run();
}

void TBFF_OPTIMIZATION_BASE::revert() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, TBFF_TEXT::REVERT_BIN, BIN_LEVEL);
    if (m_prerequisites_met) undo();
    // Cleared even when the prerequisites are missing and nothing was undone, so that optimize may
    // be called again.
    m_already_ran = false;
}

// Callers can rely on a corner for each returned model: the missing ones are looked for first,
// then annotated, then checked again.
std::vector<TDB_TIMING_MODEL> TBFF_OPTIMIZATION_BASE::load_timing_models() {
    const std::vector<TDB_TIMING_MODEL> models = get_timing_models();
    bool missing = false;
    for (const TDB_TIMING_MODEL& model : models) {
        if (m_corner_manager->has_corner(model)) continue;
        missing = true;
        if (tavro_tbff_options().debug) tavro_debug(TBFF_TEXT::CORNER_NOT_FOUND, model.get_debug_string().c_str());
    }
    if (missing) {
        // Gets the whole list and not just the gaps: with one corner missing out of four, all four
        // models are annotated together.
        m_delay_annotator->build_multicorner(models);
        for (const TDB_TIMING_MODEL& model : models)
            if (!m_corner_manager->has_corner(model))
                TAVRO_COMPONENT_INTERNAL_ERROR(TBFF_TEXT::SOURCE, TBFF_TEXT::CORNER_STILL_MISSING);
    }
    return models;
}

// ---- Analysis only ------------------------------------------------------------------------------

std::vector<TDB_TIMING_MODEL> TBFF_OPTIMIZATION_ANALYSIS_ONLY::get_timing_models() {
    return sta_get_default_timing_models(false, m_cmp_facade);
}

// Mode 1 is set before the models are loaded and mode 2 after the selection is restored, so the
// work in between runs in mode 1. The selection is saved after loading, just before it is
// replaced.
void TBFF_OPTIMIZATION_ANALYSIS_ONLY::run() {
    tavro_debug(TBFF_TEXT::ANALYSIS_ONLY_MODE);
    m_db_mgr->set_mode(1);
    const std::vector<TDB_TIMING_MODEL> models = load_timing_models();
    tbff_debug_corner_count(models.size());
    const TBFF_SAVED_SELECTION saved;
    tbff_select_setup_analysis(models);
    if (m_skip_optimization) {
        tavro_debug(TBFF_TEXT::SKIPPING_INI);
        // An empty database leaves no register borrowing, which is the result wanted when the
        // computation is skipped.
        sta_create_empty_borrow_db();
    } else {
        sta_compute_optimal_time_borrowing(false);
    }
    saved.restore();
    m_db_mgr->set_mode(2);
}

void TBFF_OPTIMIZATION_ANALYSIS_ONLY::undo() {
    tavro_debug(TBFF_TEXT::UNDOING_ANALYSIS_ONLY);
    // Emptying the database is enough, since this variant writes no pulse width into an atom.
    sta_create_empty_borrow_db();
}

// ---- Family 50 ---------------------------------------------------------------------------------

std::vector<TDB_TIMING_MODEL> TBFF_OPTIMIZATION_HV::get_timing_models() {
    return sta_get_default_timing_models(true, m_cmp_facade);
}

// The order matters. Groups come first because the later steps loop over them; the hold slacks are
// taken before widening because they limit it and are the baseline for the check after opening;
// tightening needs the borrow computed on the widened pulses.
void TBFF_OPTIMIZATION_HV::run() {
    const TBFF_SAVED_SELECTION saved;
    find_pmux_groups();
    collect_hold_slacks();
    widen_pulse_widths();
    const TAVRO_TBFF_OPTIONS& options = tavro_tbff_options();
    // With open_pulse_only the groups keep their widened level and no borrow is computed, but the
    // hold check below can still lower them.
    if (!options.open_pulse_only) {
        compute_optimal_borrow();
        if (!options.skip_tightening_pulse) {
            // Must precede tightening, which picks the narrowest level that covers the borrow
            // gathered here.
            collect_borrow_values();
            tighten_pulse_widths();
        }
    }
    // The option's sense is inverted: on skips the check.
    if (!options.check_hold_violation) check_hold_after_opening();
    saved.restore();
}

// Sets every register of the present pmux groups back to level 0. Level 1 on a part that does not
// tell levels 0 and 1 apart is the same pulse: it is rewritten without a timing refresh.
void TBFF_OPTIMIZATION_HV::undo() {
    find_pmux_groups();
    std::vector<TBFF_REGISTER> reset;
    for (auto& group : m_pmux_groups) {
        for (const TBFF_REGISTER& reg : group.value) {
            int level = 0;
            // Registers without a stored level, or already at 0, are left out, so they cause no
            // timing refresh.
            if (!m_cga->get_enum_data(reg.m_atom, TBFF_PULSE_WIDTH_PARAMETER, &level) || level == 0) continue;
            if (level == 1 && !m_has_pulse_width_0) {
                m_cga->set_enum_data(reg.m_atom, TBFF_PULSE_WIDTH_PARAMETER, 0);
                continue;
            }
            reset.push_back(reg);
            // insert keeps an entry that already exists, hence the assignment after it. A group
            // found at level 2 must read 0 here before apply_pulse_widths, which writes the
            // group's level into each atom.
            m_pmux_to_pw.insert(reg.m_pmux_id, 0).first->value = 0;
        }
    }
    if (!reset.empty()) apply_pulse_widths(reset);
    sta_create_empty_borrow_db();
}

// ---- Fix-up only -------------------------------------------------------------------------------

std::vector<TDB_TIMING_MODEL> TBFF_OPTIMIZATION_HV_LE_FIX_UP_ONLY::get_timing_models() {
    return sta_get_default_timing_models(false, m_cmp_facade);
}

void TBFF_OPTIMIZATION_HV_LE_FIX_UP_ONLY::run() {
    tavro_debug(TBFF_TEXT::FIX_UP_MODE);
    m_db_mgr->set_mode(1);
    const std::vector<TDB_TIMING_MODEL> models = load_timing_models();
    tbff_debug_corner_count(models.size());
    const TBFF_SAVED_SELECTION saved;
    tbff_select_setup_analysis(models);
    find_pmux_groups();
    // With the option off the groups are still searched, but no atom changes and the run only
    // empties the borrow database.
    if (!m_fix_up_registers.empty() && tavro_tbff_options().fix_up_routing_pulse_width) {
        tavro_debug(TBFF_TEXT::CHANGING_FIX_UP_REGISTERS, m_fix_up_registers.size());
        // Each register takes the level that find_pmux_groups left in m_pmux_to_pw for its pmux,
        // which for these registers is the unmodifiable level of their block.
        apply_pulse_widths(m_fix_up_registers);
    }
    sta_create_empty_borrow_db();
    saved.restore();
    m_db_mgr->set_mode(2);
}
