// The final-fit step of the stage driver: the final dumps, the legality checks of a finished fit
// (the MAC location check optionally as a job of the parallel-job library) and the reports that
// belong to the end of fitting.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_put.h"
#include "comp/comp_facade.h"
#include "db/db_cut_checks.h"
#include "db/db_cut_dev.h"
#include "db/db_ktk.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "expert/tavro_current_snapshot.h"
#include "expert/tavro_expert.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_post_fit_checks.h"
#include "fitter/fitcc/fitter_fitcc_rapid_recompile.h"
#include "fitter/fitcc/fitter_fitcc_utilities.h"
#include "fitter/fitcc/fitter_location_checks.h"
#include "fitter/fsac/fitter_fsac_netlist_check.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_messages.h"
#include "frame/tavro_workaround_notes.h"
#include "periph/periph_cio.h"
#include "periph/periph_hssi.h"

#include <vector>

namespace {

// One check to run in the parallel job: the check and the environment it gets.
struct TAVRO_CHECK_JOB {
    void (*check)(FITCC_ENV* env);
    FITCC_ENV* env;
};

// Skipped by default for the fast-forward snapshot and in the retimer's debugging flow; INI
// enable_pk_postfit_netlist_check forces it either way. A failure is posted and the compile goes on.
void tavro_final_postfit_netlist_check(FITCC_ENV* env) {
    // The two conditions below merely lower the default given to cfg_is_on. With the option
    // explicitly on, the check therefore runs even after a skip message has been written.
    bool run_by_default = true;
    if (current_snapshot() == KHD_SNAPSHOT::FASTFORWARD) {
        tavro_debug_text("Final postfit netlist check skipped (fastforward)");
        run_by_default = false;
    }
    if (CUT_DEV_ZIPI_UTIL::is_surge_retimer_debugging_flow_enabled()) {
        tavro_debug_text("Final postfit netlist check skipped (debugging greedy retiming mode)");
        run_by_default = false;
    }
    if (!cfg_is_on("enable_pk_postfit_netlist_check", run_by_default)) return;
    if (FSAC_NETLIST_CHECK_OP(env).netlist_is_ok()) {
        tavro_debug_text("Final postfit netlist check succeeded");
        return;
    }
    tavro_debug_text("Final postfit netlist check failed");
    msg_post_and_delete(ETAVRO_TAVRO_FINAL_POSTFIT_NETLIST_CHECK_FAILED(), nullptr);
}

void tavro_post_fit_mac_check(FITCC_ENV* env) {
    FITCC_MAC_LOCATION_CHECK check(env, "post_check");
    // Unlike the netlist check, which posts an error and returns, a failed MAC check stops the
    // fitter with an internal error.
    if (!check.work(true)) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "Post Fit Check of MAC failed");
}

void tavro_run_check_job(void* item) {
    // The cast relies on run_check_jobs adding nothing but addresses of TAVRO_CHECK_JOB entries as
    // work items.
    const TAVRO_CHECK_JOB* job = static_cast<const TAVRO_CHECK_JOB*>(item);
    job->check(job->env);
}

// Runs the jobs in one parallel job and waits until each has run.
void run_check_jobs(std::vector<TAVRO_CHECK_JOB>& jobs) {
    tavro_debug_text("TAVRO Parallel checks running\n");
    const auto job = PUT_SPMD_JOB_VOID_PTR::create_job(tavro_run_check_job, 4, false, nullptr, nullptr);
    // The work items are pointers into the vector, so it must not grow, shrink or go away before
    // finish returns.
    for (TAVRO_CHECK_JOB& entry : jobs) job->add_work_item(&entry);
    job->run();
    job->finish(true);
}

// Stops with an internal error unless a current device exists and has its basic information; the
// device is tested first because the second test dereferences it.
void check_current_device_is_known() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "device != NULL");
    if (device->get_basic_info() == nullptr) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "basic_info != NULL");
}

}  // namespace

// Runs in a fixed order: dumps, checks, then reports. Without full_check the legality run and the
// LUTRAM and MAC checks drop out, while the device, netlist, clock connection and duplicate name
// checks remain.
void TAVRO_EXPERT::check_and_report(bool enabled, bool full_check) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "check_and_report", 0x7fffffff);
    if (!enabled) return;
    dump_final_placement();
    dump_netlist("fitcc_dump_netlist_before_fitter_post_check", "before_fitter_post_check");
    // This exit comes after the dumps but before the checks and reports, so a testing run still
    // leaves its netlist files and flushes no report.
    if (cfg_is_on("kormund_testing_illegal_labs")) {
        tavro_debug_text("Doing testing, so skipping final fit check.");
        return;
    }
    tavro_debug_text("Checking the final fit...");
    if (full_check) FITCC_POST_FIT_CHECKER(m_env).run_legality_checks();
    check_current_device_is_known();
    tavro_workaround_note_once<TAVRO_WORKAROUND_NOTE::POSTFIT_LUTRAM_MAC_CHECKS>(
        "fit_postfit", 67241, "Enable post-fit LUTRAM/MAC checks for PK");
    tavro_debug_text("TAVRO_EXPERT::check_and_report()");
    tavro_final_postfit_netlist_check(m_env);
    HSSI::hssi_legality_checker_are_coreclk_connections_valid();

    // A false full_check skips both checks whatever the options say; with full_check true, each
    // check has its own option to turn it off.
    const bool skip_lutram = !full_check || cfg_is_on("fitcc_skip_postfit_lutram_check");
    const bool skip_mac = !full_check || cfg_is_on("fitcc_skip_postfit_mac_check");
    const bool parallel_all_checks = cfg_is_on("fitcc_parallize_allchecks");
    const bool parallel_mac_check = cfg_is_on("fitcc_parallize_mac_check");
    tavro_debug_text("TAVRO_EXPERT::fitter_post_check()");
    tavro_debug_text("TODO Stub: ...::check_rams_are_legal()");
    std::vector<TAVRO_CHECK_JOB> jobs;
    if (!skip_mac) {
        // Either option moves the MAC check into the job list; with neither, it runs here at once.
        // With just fitcc_parallize_mac_check on, jobs holds one entry, and that entry waits until
        // the LUTRAM check below has finished.
        if (parallel_all_checks || parallel_mac_check)
            jobs.push_back({tavro_post_fit_mac_check, m_env});
        else
            tavro_post_fit_mac_check(m_env);
    }
    if (!skip_lutram) {
        tavro_debug_text("Starting FITCC_CHECK_LUTRAM_LEGALITY_OP::check() during fitter post-check");
        // The LUTRAM check runs on the calling thread in every configuration, and a failure ends
        // the fit before the queued jobs start.
        if (!FITCC_CHECK_LUTRAM_LEGALITY_OP(m_env).check())
            TAVRO_COMPONENT_INTERNAL_ERROR(
                TAVRO_EXPERT_SOURCE,
                "FITCC_CHECK_LUTRAM_LEGALITY_OP postfit operation failed, check debug messages for details");
    }
    // An empty list means the MAC check was skipped or has already run, so no parallel job is
    // created.
    if (!jobs.empty()) run_check_jobs(jobs);

    const CDB_ATOM_NETLIST* netlist = m_env->get_atom_netlist();
    tavro_debug("Last atom netlist %p", static_cast<const void*>(netlist));
    // Names are checked for duplicates after the queued jobs are done and before the pass message
    // is written.
    CUT_UTIL::check_duplicate_atom_names(netlist);
    CUT_UTIL::check_duplicate_oterm_names(netlist);
    tavro_debug_text("Final-fit check passed.");
    dump_netlist("fitcc_dump_post_fit_netlist", "post_fit_netlist");
    // The empty option name makes dump_netlist write without asking an option, so the placement
    // echo setting alone is enough to get this dump.
    if (cfg_is_on("vpr_print_placement_echo_files")) dump_netlist("", "post_fit_netlist");

    if (!full_check) CIO::report_io_rules();
    // The utility may not exist, in which case there are no LUT RAM reports to flush.
    if (FITCC_LUT_RAM_UTILITY* lut_ram = FITCC_LUT_RAM_UTILITY::get_utility()) lut_ram->flush_reports();
    // enabled is true from here on, because a false value returned at the top of the method.
    m_design->get_ignored_assignments_report()->flush(enabled);
    FITCC_RAPID_RECOMPILE_UTILITY::generate_rapid_recompile_reports(enabled, full_check);
    KTK_KIC_RPT::flush_kic_report();
    m_cmp->get_hdb_namespace()->post_process_wildcard(false);
    tavro_debug_text("It fits!");
}
