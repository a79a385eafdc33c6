// The timing reports at finalize: the report-database steps around the seven report commands,
// the default corner, and the failures that stop the compile or are ignored.
#include "ccl/ccl_atcl.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_msg.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_rdb.h"
#include "postroute/tavro_sta_reports.h"
#include "pti/tsm_pti.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"
#include "tsm/tsm_design.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_sta_constraints.h"
#include "tsm/tsm_sta_report_commands.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdb_model.h"
#include "tsm/tsm_tdbg.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The seven report calls come from these three commands, because create_timing_summary runs five
// times, for setup, hold, recovery, removal and mpw.
const char* const REPORT_COMMAND_NAMES[] = {"report_clocks", "report_clock_fmax_summary", "create_timing_summary"};

// Runs tavro_create_sta_reports with the report commands replaced by Tcl procs that append their
// words to ::report_calls. Database steps show up in the journal and command calls in that Tcl
// list, so a test can check the two independently.
struct TavroStaReports : testing::Test {
    TEST_CMP_FACADE facade{DEV_FAMILY_OBDANA};
    Tcl_Interp* interp = nullptr;

    void SetUp() override {
        make_small_device_current(DEV_FAMILY_OBDANA);
        facade.set_report_name("chip");
        ASSERT_TRUE(tavro_initialize_fitter(&facade));
        rdb_reset();
        // The interpreter is fetched only after the fitter is initialized, and the procs are then
        // defined in it.
        interp = atcl_get_interpreter();
        // Each report command records its words; report_clocks fails, which must not stop the rest.
        for (const char* name : REPORT_COMMAND_NAMES)
            eval(std::string("proc ") + name + " args { lappend ::report_calls [list " + name + " {*}$args]" +
                 (std::string(name) == "report_clocks" ? "; error broken" : "") + " }");
        // The list has to exist before a test reads it, since llength on an unset variable is a
        // Tcl error and a run without report calls must read as 0.
        eval("set ::report_calls {}");
        // Clearing comes last, so that the journal a test compares holds nothing from the set-up.
        journal_clear();
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }
    // Returns a copy of the interpreter's result, which the next script overwrites. The status of
    // the evaluation is not looked at, so a script that fails shows up only as an unexpected
    // string.
    std::string eval(const std::string& script) {
        atcl_tcl_eval(interp, script.c_str(), true);
        return Tcl_GetStringResult(interp);
    }
    // A timing netlist with every fixture corner loaded and the last one current.
    TDB_NETLIST& timing_netlist() {
        TDB_MANAGER::get()->set_tdb_netlist(tdbg_build_netlist(&facade.netlist));
        TDB_NETLIST& netlist = *TDB_MANAGER::get()->get_tdb_netlist();
        for (const TDB_TIMING_MODEL& model : TDB_TIMING_MODEL::get_list_of_timing_models(0))
            netlist.get_corner_manager()->load_corner(model);
        // Leaving the last corner current, not the default one, lets a test see that the report
        // step changes the corner itself.
        netlist.get_corner_manager()->change_corner(TDB_TIMING_MODEL::get_list_of_timing_models(0).back());
        return netlist;
    }
};

TEST_F(TavroStaReports, WithoutATimingNetlistNothingIsTouched) {
    // Drops the profile events of the set-up, so that the count of two below belongs to the one
    // call.
    GEN_PROFILE_BINS::reset();
    tavro_create_sta_reports();
    EXPECT_TRUE(journal_entries().empty());
    EXPECT_EQ(eval("llength $::report_calls"), "0");
    const std::vector<GEN_PROFILE_EVENT> events = GEN_PROFILE_BINS::events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "tavro_finalize_create_sta_reports");
    EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
}

TEST_F(TavroStaReports, LinksTheAnalyserReportRunsTheSevenCommandsAndWritesTheTimingReport) {
    TDB_NETLIST& netlist = timing_netlist();
    tavro_create_sta_reports();
    // The comparison is exact and ordered: the fit report is locked before it is loaded, and
    // written only after the reports are closed and the rebuilt netlist is announced. An extra
    // journalled call fails the test as well.
    const std::vector<JOURNAL_ENTRY> expected = {
        {"RDB_CONCURRENT_ACCESS::lock_nothrow", "chip fit"},
        {"RDB_CONCURRENT_ACCESS::load", "chip"},
        {"TDC_ACCESSORIES::prepare_for_reports", ""},
        {"TDC_ACCESSORIES::close_reports", ""},
        {"CMP_FACADE::notify_timing_netlist_rebuilt", "false"},
        {"RDB_REPORT::write_report", "chip fit_sta"},
    };
    EXPECT_EQ(journal_entries(), expected);
    // The stub builds a Tcl list, and Tcl puts braces around an element with a space, hence {Fmax
    // Summary} but plain Clocks. report_clocks records its words before it raises its error, so it
    // counts among the seven, and the six after it show that the run went on.
    const std::vector<std::string> calls = {
        "report_clocks -panel_name Clocks",
        "report_clock_fmax_summary -panel_name {Fmax Summary}",
        "create_timing_summary -setup -panel_name {Setup Summary} -stdout",
        "create_timing_summary -hold -panel_name {Hold Summary} -stdout",
        "create_timing_summary -recovery -panel_name {Recovery Summary} -stdout",
        "create_timing_summary -removal -panel_name {Removal Summary} -stdout",
        "create_timing_summary -mpw -panel_name {Minimum Pulse Width Summary} -stdout",
    };
    ASSERT_EQ(eval("llength $::report_calls"), std::to_string(calls.size()));
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(eval("lindex $::report_calls " + std::to_string(i)), calls[i]);

    const TDB_TIMING_MODEL default_model = TDB_TIMING_MODEL::create_default_timing_model(&facade, 0);
    EXPECT_EQ(netlist.get_corner_manager()->get_current_corner()->get_model(), default_model);
    const RDB_OBJECT* link = rdb_get_or_create_report("chip", "fit")->get_main_folder_r().find_object("Timing Analyzer");
    // The cast below is unchecked, so the object must be known to exist first.
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(static_cast<const RDB_LINK_RPT_OBJECT*>(link)->get_report_type_text(), "sta");
    // The run must not leave a folder of the report selected, or later panels could land in it.
    EXPECT_EQ(rdb_get_or_create_report("chip", "fit")->get_current_folder(), nullptr);
}

TEST_F(TavroStaReports, AMissingDefaultCornerIsLeftAloneAndTheCommandsStillRun) {
    TDB_MANAGER::get()->set_tdb_netlist(tdbg_build_netlist(&facade.netlist));
    TDB_NETLIST& netlist = *TDB_MANAGER::get()->get_tdb_netlist();
    const TDB_TIMING_MODEL other = TDB_TIMING_MODEL::get_list_of_timing_models(0).back();
    // Only this one corner gets loaded, so the default is missing from the netlist. If the two
    // models were equal, the case would prove nothing.
    ASSERT_NE(other, TDB_TIMING_MODEL::create_default_timing_model(&facade, 0));
    netlist.get_corner_manager()->load_corner(other);
    tavro_create_sta_reports();
    EXPECT_EQ(netlist.get_corner_manager()->get_current_corner()->get_model(), other);
    EXPECT_EQ(eval("llength $::report_calls"), "7");
}

TEST_F(TavroStaReports, AReportThatCannotBeLockedOrLoadedStopsTheCompile) {
    timing_netlist();
    // Each pass lets one of the two opening steps fail. The journal and the error reports are
    // cleared per pass, so at(0) below is the report of the current failure.
    for (const char* failing : {"RDB_CONCURRENT_ACCESS::lock_nothrow", "RDB_CONCURRENT_ACCESS::load"}) {
        SCOPED_TRACE(failing);
        journal_clear();
        journal_script_failure(failing);
        MSG_INTERNAL_ERROR::clear_reports();
        bool stopped = false;
        try {
            tavro_create_sta_reports();
        } catch (const MSG_INTERNAL_ERROR_ABORT& abort) {
            stopped = true;
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            EXPECT_EQ(abort.condition.rfind("UNHANDLED ERROR: ", 0), 0u) << abort.condition;
        }
        EXPECT_TRUE(stopped);
        EXPECT_EQ(MSG_INTERNAL_ERROR::reports().at(0).file, "fitter/tavro/tavro_expert");
        // The call list is not reset between the passes, so 0 in the second pass also covers the
        // first.
        EXPECT_EQ(eval("llength $::report_calls"), "0");
        EXPECT_TRUE(journal_entries_starting_with("RDB_REPORT::write_report").empty());
    }
}

// With the analyser's own commands the written timing report holds the panels with the figures
// of the analysis.
TEST_F(TavroStaReports, TheWrittenTimingReportHoldsThePanelsOfTheAnalysis) {
    CDB_ATOM_NODE* clock = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_CLKBUF, true);
    clock->set_instance_name("clk");
    facade.netlist.add_node(clock);
    // The two registers feed each other, 0 to 1 and 1 to 0, on the same clock, so both data inputs
    // end a register-to-register path that the analysis can report.
    CDB_ATOM_NODE* regs[2];
    for (CDB_ATOM_NODE*& reg : regs) {
        reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, true);
        facade.netlist.add_node(reg);
        facade.netlist.connect(reg->get_input_term_by_type(DB_PORT_CLK), clock->get_output_term_by_type(DB_OPORT_COMBOUT));
    }
    facade.netlist.connect(regs[1]->get_input_term_by_type(DB_PORT_D), regs[0]->get_output_term_by_type(DB_OPORT_REGOUT));
    facade.netlist.connect(regs[0]->get_input_term_by_type(DB_PORT_D), regs[1]->get_output_term_by_type(DB_OPORT_REGOUT));
    TSM_DESIGN::set(&facade.netlist, nullptr);
    // The period of 2000 is printed as 2.000, and 1000 / 2.000 gives the 500.00 in the same row of
    // the clock panel. Constraints and delays have to be in place before the full timing update.
    ASSERT_TRUE(sta_set_clock_constraints({{"clk", clock->get_id(), 2000}}));
    ASSERT_TRUE(PTI_DELAY_ANNOTATOR(nullptr, true).build_multicorner(TDB_TIMING_MODEL::get_list_of_timing_models(0)));
    ASSERT_TRUE(sta_full_update_timing());
    // Renaming a Tcl command to the empty name deletes it, which clears the recording stubs away
    // before the real commands are registered.
    for (const char* name : REPORT_COMMAND_NAMES) eval(std::string("rename ") + name + " {}");
    sta_register_report_commands();
    // The process id keeps test processes that run at the same time out of each other's folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tavro_sta_reports_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    rdb_set_output_directory(folder.string());

    tavro_create_sta_reports();
    std::ostringstream written;
    // The temporary stream closes at the end of this statement, before the folder is removed. If
    // the report was not written, the text stays empty and the searches below fail.
    written << std::ifstream(folder / "chip.fit_sta.rpt").rdbuf();
    std::filesystem::remove_all(folder);
    const std::string text = written.str();
    EXPECT_NE(text.find("link Timing Analyzer -> chip (sta)\n"), std::string::npos) << text;
    for (const char* panel : {"Clocks", "Fmax Summary", "Setup Summary", "Hold Summary", "Recovery Summary",
                              "Removal Summary", "Minimum Pulse Width Summary"})
        EXPECT_NE(text.find(std::string("table ") + panel + "\n"), std::string::npos) << panel << "\n" << text;
    EXPECT_NE(text.find("clk | 2.000 | 500.00 | clk\n"), std::string::npos) << text;
    const STA_CORNER_SUMMARY slow = sta_get_corner_summaries().at(0);
    // The row searched for next is built from this figure, so it has to be a real slack and not
    // the INT_MAX limit.
    ASSERT_NE(slow.worst_setup, INT_MAX);
    EXPECT_NE(text.find(fmt::format("{} | clk | {} | ", slow.model.get_debug_string(), slow.worst_setup)), std::string::npos)
        << text;
    for (const char* name : REPORT_COMMAND_NAMES) eval(std::string("proc ") + name + " args {}");  // for the tear-down
    // The analysis design refers to the fixture's netlist, which is destroyed after the test, so
    // the reference must not stay behind.
    TSM_DESIGN::clear();
}

}  // namespace
