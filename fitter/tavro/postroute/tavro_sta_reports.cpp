/*
 * Fills the compile's fit report with the timing analyser's panels and writes the result as the
 * fit timing report. The report is locked, loaded and given its "Timing Analyzer" link first; then
 * the timing netlist is put at the default corner and the panel commands run through Tcl between
 * prepare_for_reports and close_reports. Writing comes last, once the panels have been made and
 * closed.
 */
#include "postroute/tavro_sta_reports.h"

#include "boost_outcome_sys.h"
#include "ccl/ccl_atcl.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_facade.h"
#include "db/db_rdb.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_workaround_notes.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdb_model.h"
#include "tsm/tsm_tdc.h"

#include <memory>
#include <string>

namespace {

// The timing analyser's standard panels, in the order they are made.
constexpr const char* REPORT_COMMANDS[] = {
    "report_clocks -panel_name \"Clocks\"",
    "report_clock_fmax_summary -panel_name \"Fmax Summary\"",
    "create_timing_summary -setup -panel_name \"Setup Summary\" -stdout",
    "create_timing_summary -hold -panel_name \"Hold Summary\" -stdout",
    "create_timing_summary -recovery -panel_name \"Recovery Summary\" -stdout",
    "create_timing_summary -removal -panel_name \"Removal Summary\" -stdout",
    "create_timing_summary -mpw -panel_name \"Minimum Pulse Width Summary\" -stdout",
};

// The report types used here all carry the NONE snapshot and differ only in their label.
RDB_REPORT_TYPE report_type(RDB_REPORT_TYPE_LABELS label) { return {label, KHD_SNAPSHOT(KHD_SNAPSHOT::NONE)}; }

// The caller passes its own line, since __LINE__ taken in here would give the same place for every
// failure.
void check(const DCL_RESULT<void>& result, int line) {
    KTL::OUTCOME_IE_POLICY::check(result, TAVRO_MODULE_TAG, TAVRO_EXPERT_SOURCE, line);
}

// Points the timing netlist at the default corner when it has that corner loaded.
void change_to_default_corner(CMP_FACADE* cmp, TDB_NETLIST* netlist) {
    // Without the default corner loaded the netlist stays at its current corner, and the panels
    // are made for that one.
    const TDB_TIMING_MODEL model = TDB_TIMING_MODEL::create_default_timing_model(cmp, 0, false);
    TDB_CORNER_MANAGER* corners = netlist->get_corner_manager();
    if (corners->has_corner(model)) corners->change_corner(model);
}

}  // namespace

void tavro_create_sta_reports() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "tavro_finalize_create_sta_reports", 0x7fffffff);
    TDC_ACCESSORIES* accessories = tdc_get_accessories();
    TDB_NETLIST* netlist = accessories->get_tdb_netlist();
    // Leaves before the report is locked, so a run without a timing netlist does not touch the
    // report.
    if (netlist == nullptr) return;
    const FITCC_ENV* env = FITCC_ENV::get_env();
    if (env == nullptr) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "env");
    CMP_FACADE* cmp = env->get_cmp();
    const std::string report_name = cmp->get_report_name();

    RDB_CONCURRENT_ACCESS access;
    check(access.lock_nothrow(report_name, report_type(RDB_REPORT_TYPE_LABEL_FIT), true), __LINE__);
    check(access.load(), __LINE__);
    // Locking the weak reference keeps the report alive until the write at the end; an expired one
    // is an internal error.
    const std::shared_ptr<RDB_REPORT> report = access.get_report().lock();
    if (!report) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "report");
    RDB_LINK_RPT_OBJECT* link = rdb_get_link_rpt_obj_by_name(&report->get_main_folder_r(), "Timing Analyzer", true);
    rdb_create_link_report(link, report_name, rdb_report_type_to_string(report_type(RDB_REPORT_TYPE_LABEL_TIMING_ANALYZER)));
    report->set_current_folder(nullptr);

    accessories->prepare_for_reports(cmp);
    change_to_default_corner(cmp, netlist);
    Tcl_Interp* interp = atcl_get_interpreter();
    // The result of each command is dropped, so a panel that fails does not keep the later ones
    // from being tried.
    for (const char* command : REPORT_COMMANDS) atcl_tcl_eval(interp, command, false);
    accessories->close_reports(cmp);
    cmp->notify_timing_netlist_rebuilt(false);

    tavro_workaround_note_once<TAVRO_WORKAROUND_NOTE::REPORT_LINKING>("fit_sta", 471638,
                                                                    "Report linking should not infer ownership rules");
    // Loaded under the fit label, the report is written under the fit timing label with the same
    // name.
    report->write_report(report_name, report_type(RDB_REPORT_TYPE_LABEL_FIT_TIMING));
}
