// The preparation before a device is chosen: opens the fitter preparation phase, logs and checks
// the initial netlist, then makes the device-independent netlist changes.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_cut.h"
#include "db/db_cut_checks.h"
#include "expert/tavro_expert.h"
#include "expert/tavro_main.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "tavro_internal_error.h"

// Runs the device-independent preparation as one short-circuiting chain: the error count, the
// checks, then the netlist changes. The checks begin by logging and dumping the netlist, so that
// record shows it before this stage changes anything. The preserved-register check comes last and
// runs even after a failure, because the chain's result is saved first.
bool TAVRO_EXPERT::process_design_without_device() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "TAVRO_EXPORT::process_design_without_device", 0x7fffffff, "Prefit - Other");
    m_env->report_fitter_status(0, 0);
    m_stage_start_time = gen_get_current_time_seconds();
    // Errors already counted at the start are tolerated: with an initial count of 2, a report of 2
    // goes on and 3 stops before any check or change.
    const bool ok = tavro_query_default_report() <= m_initial_error_count && check_design_without_device() &&
                    modify_design_without_device();
    CUT_ATOM_UTIL::check_preserved_ffs_from_rtl(m_env->get_atom_netlist(), "Beginning of Fitter");
    return ok;
}

void TAVRO_EXPERT::log_initial_netlist() {
    const uint64_t cookie = m_design->get_cookie();
    tavro_debug_braces("Initial fitcc netlist cookie: {}", cookie);
    gen_log_cookie("Atom Netlist (Initial fitcc)", cookie);
    dump_netlist("fitcc_dump_pre_fit_netlist", "pre_fit_netlist");
}

bool TAVRO_EXPERT::check_design_without_device() {
    log_initial_netlist();
    if (!cut_sanity_check_latch_info(m_env->get_atom_netlist(), true))
        TAVRO_INTERNAL_ERROR("Circuit has insane latches at the beginning of the fitter");
    CUT_UTIL::report_migration_io_info();
    // From here on true means only that preparation may continue, since it is also returned when
    // the post-fit checker is not set up.
    if (!cfg_is_on("amm_run_post_fit_check")) return true;
    if (!m_env->tdc_is_on()) {
        tavro_debug("The AMM post-fit checker will not run because TDC is off.");
        return true;
    }
    FITCC_TDC_UTILITY* utility = m_env->get_tdc_utility_or_create_if_necessary(
        FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 2, 5, false, false, false, false, nullptr, false, false);
    if (!utility) TAVRO_INTERNAL_ERROR("tdc_utility");
    FITCC_ATOM_MOD_DRC* drc = m_env->get_atom_mod_drc();
    // The checker is refreshed from the timing utility before its don't-touch sets are built, so
    // the sets come after the refresh.
    drc->refresh_if_necessary(utility);
    drc->build_dont_touch_verification_sets();
    return true;
}
