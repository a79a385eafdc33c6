// The retime stage's steps: the retiming engine's run through a retiming utility, the retimer's
// timing models, the retimed view written into the fast-forward snapshot, and the debugging
// RACAD runs that may stand in for retiming.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_khd.h"
#include "expert/tavro_current_snapshot.h"
#include "expert/tavro_expert.h"
#include "expert/tavro_expert_rtm_env.h"
#include "expert/tavro_ini_scope_guard.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_messages.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdc.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

// Runs the retiming engine for TAVRO_EXPERT::retime and stores or reports what it leaves behind.
// The timing models are asked for first, through a retiming utility that lives only for that
// question; do_retime later creates another with its own options. Beyond that the methods meet
// only in shared state: the design, the timing netlist held by TDB_MANAGER and the current
// snapshot. Writing the retimed view moves that snapshot several times, so the order of its steps
// decides where the data ends up.
constexpr const char* TIMING_NETLIST_MODEL = "timing_netlist";

void log_cookie(const FITCC_DESIGN* design, const char* debug_format, const char* label) {
    // A missing design is logged as cookie 0 and not passed over, so the entries before and after
    // a run still come in pairs.
    const uint64_t cookie = design ? design->get_cookie() : 0;
    tavro_debug_braces(debug_format, cookie);
    gen_log_cookie(label, cookie);
}

std::string elapsed_since(int64_t start) { return gen_format_elapsed_time(gen_get_current_time_seconds() - start); }

// The first model of the design's state named "timing_netlist" moves to the fast-forward snapshot.
void move_timing_netlist_model_to_fastforward(KHD_DESIGN* design) {
    for (KDB_MODEL* model : design->get_state()->get_kdb_state().models()) {
        if (model->get_name() != TIMING_NETLIST_MODEL) continue;
        // The snapshot is replaced in a local copy of the path, and the model changes only through
        // set_path. If no model has the name, the loop ends without a change or a message.
        KDB_PATH path = model->get_path();
        path.set_component(KDB_PATH::SNAPSHOT, std::string(KHD_SNAPSHOT(KHD_SNAPSHOT::FASTFORWARD).to_string()));
        model->set_path(path);
        tavro_debug("Update TDB_MODEL path: %s", model->get_path().to_string().c_str());
        return;
    }
}

// One RACAD run of the debugging flow, closed when it is the last, and its named report.
void run_debug_racad_pass(TDC_ACCESSORIES* accessories, const TDC_RACAD_OPTIONS& options, bool last,
                          const std::string& name) {
    accessories->run_racad(options, true);
    // The run is closed before the report is made, so the report of the last pass describes the
    // finished state.
    if (last) accessories->finish_racad();
    accessories->report_phase(name, true);
}

}  // namespace

bool TAVRO_EXPERT::do_retime() {
    const int64_t start = gen_get_current_time_seconds();
    log_cookie(m_design, "before do_retime cookie: {}", "Atom Netlist (Before Retimer)");
    TAVRO_RTM_ENV rtm_env;
    rtm_env.set_option(0, cfg_is_on("fitcc_tdc_util_expand_labs_for_retimer", true));
    // Outside this flow options 1 and 2 are not set at all. Within it at most one is true: retimed
    // gives true and false, final gives false and true, and fast-forward gives false for both.
    if (m_finalize_spar_flow) {
        const KHD_SNAPSHOT snapshot = current_snapshot();
        rtm_env.set_option(1, snapshot == KHD_SNAPSHOT::RETIMED);
        rtm_env.set_option(2, snapshot == KHD_SNAPSHOT::FINAL);
    }
    // The options are filled in before this call because the utility is created from them.
    std::unique_ptr<RTM_UTILITY> utility = tavro_create_rtm_utility(rtm_env);
    const bool result = utility->retime();
    // The end message is posted after a failed run too; success or failure travels only in the
    // return value.
    msg_post_and_delete(ITAVRO_FITTER_SURGE_RETIMER_END(elapsed_since(start)), nullptr);
    log_cookie(m_design, "after do_retime cookie: {}", "Atom Netlist (After Retimer)");
    return result;
}

std::vector<TDB_TIMING_MODEL> TAVRO_EXPERT::get_retimer_timing_models() {
    // No option is set here, unlike in do_retime, so the utility answers from the environment's
    // initial settings.
    TAVRO_RTM_ENV rtm_env;
    const std::unique_ptr<RTM_UTILITY> utility = tavro_create_rtm_utility(rtm_env);
    std::vector<TDB_TIMING_MODEL> models;
    utility->get_retimer_timing_models(models);
    if (models.empty()) tavro_debug_text("No retimer timing models defined");
    else tavro_debug_text("Retimer timing models:");
    for (const TDB_TIMING_MODEL& model : models) tavro_debug("    %s", model.get_debug_string().c_str());
    return models;
}

void TAVRO_EXPERT::write_rtm_view_to_disk() {
    KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    if (!design) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "design");
    KHD_DATABASE_UTILS db_utils(design);
    // The user's own setting of the option comes back when the view is written.
    const TAVRO_INI_SCOPE_GUARD skip_cached_model_copy("khd_skip_cached_model_copy", "on");
    // The partitions are handled while the snapshot that was current on entry still is; the
    // switches to routed and fast-forward follow.
    for (const KHD_PARTITION* partition : design->partitions()) design->snapshot_partition(partition, KHD_SNAPSHOT::SYNTHESIZED);
    db_utils.set_current_snapshot(KHD_SNAPSHOT::ROUTED, false, true);
    // Fast-forward has to be current, and the model's path moved, before the timing netlist is
    // written and the design committed. The check after the write confirms that the snapshot has
    // not changed before the commit.
    db_utils.set_current_snapshot(KHD_SNAPSHOT::FASTFORWARD, false, false);
    move_timing_netlist_model_to_fastforward(design);
    TDB_MANAGER::get()->write_tdb_netlist_to_disk();
    if (db_utils.get_current_snapshot() != KHD_SNAPSHOT::FASTFORWARD)
        TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "db_utils.get_current_snapshot() == KHD_SNAPSHOT::FASTFORWARD");
    design->commit_design(true);
    db_utils.set_current_snapshot(KHD_SNAPSHOT::ROUTED, false, true);
    // The method ends in the retimed snapshot whichever one was current on entry, so a caller that
    // needs another must set it again.
    db_utils.set_current_snapshot(KHD_SNAPSHOT::RETIMED, false, true);
}

void TAVRO_EXPERT::do_debug_racad() {
    const int64_t start = gen_get_current_time_seconds();
    tavro_debug_braces("before do_debug_racad cookie: {}", m_design ? m_design->get_cookie() : 0);
    TDC_ACCESSORIES* accessories = tdc_get_accessories();
    TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist();
    // A timing netlist must already be in memory, since this method does not read or build one.
    // retime calls it after requesting the utility.
    if (!netlist) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "tdb_netlist");
    TDB_CORNER_MANAGER* corners = netlist->get_corner_manager();
    const TDB_CORNER* slow = corners->load_corner(TDB_TIMING_MODEL::create_default_timing_model(m_cmp, 0, false));
    // The corner is changed only when the slow one is not current yet, and before the first
    // report, so that all the reports start from the same corner.
    if (corners->get_current_corner() != slow) corners->change_corner(slow);

    accessories->report_phase("Pre-DEBUG-RACAD", true);
    accessories->setup_rtm_utility();
    // The options are a local copy, so the settings below reach the passes through the argument
    // and do not alter what the accessories hold.
    TDC_RACAD_OPTIONS options = accessories->get_racad_options();
    options.update_clock_skews = true;
    options.report_results = true;
    options.router_mode = cfg_is_on("tavro_debug_run_racad_router_mode", false);
    const int additional = cfg_get_int_value("tavro_debug_run_additional_racad_calls", 0);
    // The first pass always runs, and closes the run itself if no more are asked for. With 2
    // additional calls there are three passes, DEBUG-RACAD, DEBUG-RACAD-1 and DEBUG-RACAD-2, and
    // only the last one closes; a negative number acts like 0.
    run_debug_racad_pass(accessories, options, additional <= 0, "DEBUG-RACAD");
    tavro_debug("DEBUG-RACAD elapsed time = %s", elapsed_since(start).c_str());
    for (int i = 1; i <= additional; ++i) {
        const int64_t pass_start = gen_get_current_time_seconds();
        const std::string name = "DEBUG-RACAD-" + std::to_string(i);
        run_debug_racad_pass(accessories, options, i == additional, name);
        tavro_debug("%s elapsed time = %s", name.c_str(), elapsed_since(pass_start).c_str());
    }
    tavro_debug_braces("after do_debug_racad cookie: {}", m_design ? m_design->get_cookie() : 0);
}
