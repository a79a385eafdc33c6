// The prefit operations of the place stage: everything that changes or checks the atom netlist
// after planning and before the placer runs, and the close of the fitter preparation.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_msg.h"
#include "comp/comp_khd.h"
#include "db/db_cut_checks.h"
#include "db/db_hdb_namespace.h"
#include "expert/tavro_expert.h"
#include "expert/tavro_main.h"
#include "expert/tavro_regression_status.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_prefit_ops.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_dump_files.h"
#include "frame/tavro_messages.h"
#include "frame/tavro_workaround_notes.h"
#include "netlist_ops/tavro_prefit_netlist_check_op.h"
#include "netlist_ops/tavro_retimer.h"
#include "periph/periph_place_steps.h"
#include "rudi/tavro_rudi.h"

#include <algorithm>

namespace {

// Takes the atom netlist through the steps between planning and the placer, then closes the
// preparation. place_pre_vpr carries one ok flag through the steps, and once it is false the
// remaining ones are passed over. end_fitter_preparation is called on success and failure alike,
// so the constraints, dumps and status reports are produced either way, and it has the last word
// on the result. The two check helpers here answer true when their check is switched off, so a
// skipped check counts as a pass.
void load_signal_activity_for_extra_effort() {
    FMAIN_PDC_UTILITY* pdc = FMAIN_ENV::get_fmain_pdc_utility();
    if (pdc && pdc->extra_effort_pdc_is_on()) pdc->load_signal_activity_data();
}

// The ALE legality check, when the prefit legality checks are asked for and it is not skipped.
bool check_lcell_legality(FITCC_ENV* env, bool legality_checks) {
    if (!legality_checks || cfg_is_on("fitcc_skip_prefit_ale_check")) return true;
    tavro_debug("Starting FITCC_CHECK_LCELL_LEGALITY_OP::check_netlist_lcells_prefit at end of pre-fitter");
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "Check ALE Legality", BIN_LEVEL);
    if (FITCC_CHECK_LCELL_LEGALITY_OP(env).check_netlist_lcells_prefit()) return true;
    tavro_debug("FITCC_CHECK_LCELL_LEGALITY_OP operation failed");
    return false;
}

// RUDI is asked about first, so while it is active the ini setting has no effect. Otherwise the
// check stays off until the ini turns it on.
bool check_prefit_netlist(FITCC_ENV* env) {
    if (tavro_rudi_active()) {
        tavro_debug("Skipped PK prefit netlist check because RUDI is active");
        return true;
    }
    if (!cfg_is_on("enable_pk_prefit_netlist_check", false)) {
        tavro_debug("Skipped PK prefit netlist check!! Enable it using ini enable_pk_prefit_netlist_check=on");
        return true;
    }
    tavro_debug("Starting TAVRO_PREFIT_NETLIST_CHECK_OP::work at end of pre-fitter");
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "Check Netlist Legality", BIN_LEVEL);
    if (TAVRO_PREFIT_NETLIST_CHECK_OP(env).work()) return true;
    tavro_debug("TAVRO_PREFIT_NETLIST_CHECK_OP operation failed");
    return false;
}

void apply_wildcard_assignments() {
    // Without a design the step is left out quietly; the caller gets no result to test.
    if (KHD_DESIGN* design = KHD_ROOT::get()->get_design("")) design->get_namespace().post_process_wildcard(false);
}

}  // namespace

bool TAVRO_EXPERT::place_pre_vpr() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "TAVRO_EXPERT::place_pre_vpr", BIN_LEVEL, "Prefit - Other",
                     "Place Pre-Processing");
    m_env->report_fitter_status(60, 0);
    bool ok = PCC_PERIPH_FLOW::early_place_load() && constrain_to_compiler_placed_regions();
    // The activity data is loaded only after both steps above succeed, and before the delay chains
    // are processed. The load gives no result, so it cannot change ok.
    if (ok) {
        load_signal_activity_for_extra_effort();
        ok = process_delay_chains();
    }
    const bool legality_checks = cfg_is_on("enable_prefit_legality_checks");
    // The order decides what each check sees: the ALE check looks at the netlist before the MAC
    // and RAM steps, check_prefit_netlist after the MAC operations but before the RAM ports are
    // adjusted. count_lcells_after_prefit can also end the chain on purpose, through its debugging
    // stop.
    ok = ok && check_lcell_legality(m_env, legality_checks) && run_mac_operations() && check_prefit_netlist(m_env) &&
         prepare_kic() && adjust_ram_ports() && count_lcells_after_prefit() &&
         CUT_UTIL::validate_location_assignments(m_env->get_chip_db_entry());

    // With a different translation order the port translation is passed over here, but the raw
    // IOPLL check still runs.
    const bool translate_now = get_port_translation_order() == PORT_TRANSLATION_BEFORE_PLACEMENT;
    ok = ok && (!translate_now || perform_port_translation()) && check_raw_iopll();

    // Depopulation needs two settings: early retiming on and skip_early_depop explicitly off,
    // because the latter defaults to on. Turning on early retiming alone therefore runs just the
    // first of the two.
    if (cfg_is_on("early_retiming_in_place_pre_vpr", false)) {
        ok = ok && TAVRO_RETIMER::run_prefit_early_retiming_flow(m_env);
        if (!cfg_is_on("skip_early_depop", true))
            ok = ok && TAVRO_RETIMER::depopulate_netlist_for_retiming_flow(m_cmp, m_env);
    }
    ok = ok && run_resyn() && fix_up_lutroms() && run_dnc_flow_stage("post_watm");
    return end_fitter_preparation(ok);
}

bool TAVRO_EXPERT::end_fitter_preparation(bool prepared) {
    tavro_record_regression_status("KFIT_PREP_STATUS", prepared);
    m_design->write_user_location_constraints_to_db();
    m_env->get_atom_mod_drc()->write_cached_atom_mod_info(nullptr);
    apply_wildcard_assignments();

    const uint64_t cookie = m_design->get_cookie();
    tavro_debug_braces("Final fitcc prefit netlist cookie: {}", cookie);
    gen_log_cookie("Atom Netlist (Post Pre-Fitter)", cookie);

    dump_netlist("fitcc_dump_post_fit_prep_netlist", "post_fit_prep");
    if (cfg_is_on("fitcc_dump_pre_fit_user_location_constraints")) {
        tavro_debug("Dumping pre-fit user location constraints...");
        m_design->dump_user_location_constraints(tavro_dump_file_path("fitcc_pre_fit_user_location_constraints.echo"));
    }
    m_env->report_fitter_status(100, 0);
    tavro_debug("Finished fitter preparation.");

    // A start time of 0 means that none is recorded, so no end message is posted; setting it back
    // to 0 keeps a second call from posting again. The lower bound covers a clock that was set
    // back: a start of 100 and a present time of 97 give 0, not -3.
    if (m_stage_start_time != 0) {
        const int64_t elapsed = std::max<int64_t>(0, gen_get_current_time_seconds() - m_stage_start_time);
        msg_post_and_delete(ITAVRO_FITTER_PREPARATION_END(gen_format_elapsed_time(elapsed)), msg_get_default_report());
        m_stage_start_time = 0;
    }
    if (!prepared) return false;
    // Errors already counted at the start are tolerated, new ones are not. With an initial count
    // of 2, a present count of 2 returns true, while 3 returns false although every step reported
    // success.
    if (tavro_query_default_report() <= m_initial_error_count) return true;
    tavro_debug("BAD: error messages were issued but fitter flow control was not updated!");
    tavro_workaround_note_once<TAVRO_WORKAROUND_NOTE::TDB_READ_SDC_ERRORS>("fit_tdb", 1409593180,
                                                                           "TDB netlist builds catch read_sdc errors");
    return false;
}
