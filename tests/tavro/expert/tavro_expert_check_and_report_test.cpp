// The final-fit step: the order of the checks and reports, the options that skip or move them,
// the failures that stop the compile and the netlist check that only posts an error.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_msg.h"
#include "comp/comp_khd.h"
#include "db/db_cut_dev.h"
#include "ddb/ddb_dmgr.h"
#include "expert/tavro_expert.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs the final-fit step on a small device and compares the journal, the debug lines and the
// posted messages with what the options, the snapshot and the scripted failures call for. The
// fixture sets up design, device and fitter, then empties the journal and the debug lines, so a
// test sees only what the step itself caused. Expected orders are put together from the lists
// below, with the MAC and LUTRAM checks between them. Options are global, so the loops unset them
// before the next case.
const std::vector<std::string> CHECKS_BEFORE_MAC_AND_LUTRAM = {
    "FITCC_POST_FIT_CHECKER::run_legality_checks", "FSAC_NETLIST_CHECK_OP::netlist_is_ok",
    "HSSI::hssi_legality_checker_are_coreclk_connections_valid"};
const std::vector<std::string> NAME_CHECKS = {"CUT_UTIL::check_duplicate_atom_names",
                                              "CUT_UTIL::check_duplicate_oterm_names"};
// These come after all the checks, so a MAC or LUTRAM check that stops the compile also keeps them
// from being written.
const std::vector<std::string> END_REPORTS = {"FITCC_LUT_RAM_UTILITY::flush_reports",
                                              "FITCC_IGNORED_ASSIGNMENTS_REPORT::flush",
                                              "FITCC_RAPID_RECOMPILE_UTILITY::generate_rapid_recompile_reports",
                                              "KTK_KIC_RPT::flush_kic_report"};
// Kept apart from the lists because the order of these two varies: MAC comes first when the checks
// run one after the other, and LUTRAM first when the MAC check is a parallel job.
constexpr const char* MAC = "FITCC_MAC_LOCATION_CHECK::work";
constexpr const char* LUTRAM = "FITCC_CHECK_LUTRAM_LEGALITY_OP::check";

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct TavroCheckAndReport : testing::Test {
    TEST_CMP_FACADE facade{DEV_FAMILY_OBDANA};

    void SetUp() override {
        // On the "final" snapshot the netlist check runs without any option being set; on
        // "fastforward" it would be skipped.
        create_design_at_snapshot("final");
        make_small_device_current(DEV_FAMILY_OBDANA);
        // printed() looks through the debug lines, so debug messages have to be on.
        cfg_set_on("debug_msg");
        ASSERT_TRUE(tavro_initialize_fitter(&facade));
        // Initialising the fitter leaves entries of its own, and several tests compare the
        // complete journal.
        journal_clear();
        msg_clear_debug_lines();
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }
    static void check_and_report(bool enabled, bool full_check) {
        TAVRO_EXPERT::get()->check_and_report(enabled, full_check);
    }
    // The added newline means that the text must end its line, though other text may stand before
    // it. A caller that passes a newline of its own, as for the parallel message, asks for an
    // empty line after the text.
    static bool printed(const std::string& line) { return debug_text().find(line + "\n") != std::string::npos; }
};

// The quick check leaves out the legality, MAC and LUTRAM checks and adds the I/O rules report;
// the MAC and parallel options then change nothing. The complete journal is compared, so an extra
// operation fails a case just as a missing one does.
TEST_F(TavroCheckAndReport, RunsTheChecksAndReportsInOrderAsTheOptionsSay) {
    const struct {
        const char* name;
        bool full_check;
        std::vector<const char*> options_on;
        std::vector<std::string> operations;
        // True only if the MAC check really runs as a job. With that check skipped,
        // fitcc_parallize_allchecks by itself starts none, and the parallel message must be
        // absent.
        bool parallel_job;
    } cases[] = {
        {"full check", true, {}, joined({CHECKS_BEFORE_MAC_AND_LUTRAM, {MAC, LUTRAM}, NAME_CHECKS, END_REPORTS}), false},
        {"all checks in parallel", true, {"fitcc_parallize_allchecks"},
         joined({CHECKS_BEFORE_MAC_AND_LUTRAM, {LUTRAM, MAC}, NAME_CHECKS, END_REPORTS}), true},
        {"MAC check in parallel", true, {"fitcc_parallize_mac_check"},
         joined({CHECKS_BEFORE_MAC_AND_LUTRAM, {LUTRAM, MAC}, NAME_CHECKS, END_REPORTS}), true},
        {"LUTRAM check skipped", true, {"fitcc_skip_postfit_lutram_check"},
         joined({CHECKS_BEFORE_MAC_AND_LUTRAM, {MAC}, NAME_CHECKS, END_REPORTS}), false},
        {"MAC check skipped", true, {"fitcc_skip_postfit_mac_check", "fitcc_parallize_allchecks"},
         joined({CHECKS_BEFORE_MAC_AND_LUTRAM, {LUTRAM}, NAME_CHECKS, END_REPORTS}), false},
        {"quick check", false, {"fitcc_parallize_allchecks", "fitcc_skip_postfit_mac_check"},
         joined({{"FSAC_NETLIST_CHECK_OP::netlist_is_ok", "HSSI::hssi_legality_checker_are_coreclk_connections_valid"},
                 NAME_CHECKS,
                 {"CIO::report_io_rules"},
                 END_REPORTS}),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* option : c.options_on) cfg_set_on(option);
        journal_clear();
        msg_clear_debug_lines();
        check_and_report(true, c.full_check);
        EXPECT_EQ(journal_operations(), c.operations);
        EXPECT_TRUE(printed("It fits!"));
        EXPECT_EQ(printed("TAVRO Parallel checks running\n"), c.parallel_job);
        // An empty value unsets the option, so the next case starts from the defaults again.
        for (const char* option : c.options_on) cfg_set_value(option, "");
    }
}

TEST_F(TavroCheckAndReport, PassesItsFlagsAndTheStageNameOn) {
    check_and_report(true, false);
    EXPECT_EQ(journal_entries_starting_with("FITCC_IGNORED_ASSIGNMENTS_REPORT::flush"),
              (std::vector<JOURNAL_ENTRY>{{"FITCC_IGNORED_ASSIGNMENTS_REPORT::flush", "true"}}));
    EXPECT_EQ(journal_entries_starting_with("FITCC_RAPID_RECOMPILE_UTILITY"),
              (std::vector<JOURNAL_ENTRY>{{"FITCC_RAPID_RECOMPILE_UTILITY::generate_rapid_recompile_reports", "true, false"}}));
    // The MAC check belongs to the full check only, so its arguments need a second call with
    // full_check set.
    journal_clear();
    check_and_report(true, true);
    EXPECT_EQ(journal_entries_starting_with(MAC), (std::vector<JOURNAL_ENTRY>{{MAC, "post_check, true"}}));
}

// A disabled step leaves no trace at all. The testing option stops it later: after the netlist
// dumps but before the first check.
TEST_F(TavroCheckAndReport, DisabledOrTestingWithIllegalLabsStopsEarly) {
    check_and_report(false, true);
    EXPECT_TRUE(journal_entries().empty());
    EXPECT_EQ(debug_text(), "");

    cfg_set_on("kormund_testing_illegal_labs");
    // Marks where the stop lies, because the two dumps are the only operations that still run.
    cfg_set_on("fitcc_dump_netlist_before_fitter_post_check");
    check_and_report(true, true);
    EXPECT_EQ(journal_operations(), (std::vector<std::string>{"CUT_ATOM_DUMPER::dump_current_atom_netlist",
                                                              "FITCC_DESIGN::dump_current_atom_netlist_to_atm_file"}));
    EXPECT_TRUE(printed("Doing testing, so skipping final fit check."));
    EXPECT_FALSE(printed("It fits!"));
}

// Both checks must end the compile with an internal error, whether they run in sequence or with a
// parallel option, so a failure inside a job must not get lost.
TEST_F(TavroCheckAndReport, AFailedMacOrLutramCheckStopsTheCompile) {
    const struct {
        const char* failing;
        const char* parallel_option;  // "" for none
        const char* condition;
    } cases[] = {
        {MAC, "", "Post Fit Check of MAC failed"},
        {MAC, "fitcc_parallize_mac_check", "Post Fit Check of MAC failed"},
        {LUTRAM, "", "FITCC_CHECK_LUTRAM_LEGALITY_OP postfit operation failed, check debug messages for details"},
        {LUTRAM, "fitcc_parallize_allchecks", "FITCC_CHECK_LUTRAM_LEGALITY_OP postfit operation failed, check debug messages for details"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.failing) + " " + c.parallel_option);
        // An empty string means that the case has no option, which is why its first character is
        // tested.
        if (*c.parallel_option) cfg_set_on(c.parallel_option);
        journal_clear();
        journal_script_failure(c.failing);
        // Drops the report of the previous case, so that the count of one below belongs to this
        // case.
        MSG_INTERNAL_ERROR::clear_reports();
        EXPECT_INTERNAL_ERROR(check_and_report(true, true), c.condition);
        ASSERT_EQ(MSG_INTERNAL_ERROR::reports().size(), 1u);
        EXPECT_EQ(MSG_INTERNAL_ERROR::reports()[0].file, "fitter/tavro/tavro_expert");
        // This is the last of the closing reports; its absence shows that the step did not carry
        // on after the failure.
        EXPECT_TRUE(journal_entries_starting_with("KTK_KIC_RPT").empty());
        if (*c.parallel_option) cfg_set_value(c.parallel_option, "");
    }
}

// Covers the two early returns, the way out by exception and the normal end. Whichever is taken,
// the bin must be opened once and closed once.
TEST_F(TavroCheckAndReport, ItsProfileBinIsClosedOnEveryWayOut) {
    const std::vector<std::pair<std::string, std::function<void()>>> ways = {
        {"disabled", [] { check_and_report(false, true); }},
        {"testing illegal LABs", [] {
             cfg_set_on("kormund_testing_illegal_labs");
             check_and_report(true, true);
             // Unset at once, or the ways that follow would stop early too and not reach the
             // checks.
             cfg_set_value("kormund_testing_illegal_labs", "");
         }},
        {"failed LUTRAM check", [] {
             journal_script_failure(LUTRAM);
             // The exception leaves the step in the middle, so the bin has to be closed while the
             // stack unwinds.
             EXPECT_ANY_THROW(check_and_report(true, true));
         }},
        {"fits", [] { check_and_report(true, true); }},
    };
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        GEN_PROFILE_BINS::reset();
        journal_clear();
        way();
        const std::vector<GEN_PROFILE_EVENT> events = GEN_PROFILE_BINS::events();
        // One opening and one closing event. The test has to stop here on another count, because
        // the next lines read the first event by index.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].kind, GEN_PROFILE_EVENT::OPEN);
        EXPECT_EQ(events[0].name, "check_and_report");
        EXPECT_EQ(events[0].module, "TAVRO");
        EXPECT_EQ(events[0].category, "");
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
    }
}

// The device is removed only after the fitter was initialised with it, so it is the step's own
// check that reports it.
TEST_F(TavroCheckAndReport, AMissingDeviceStopsTheCompile) {
    DMGR_UTILITY::set_current_device(nullptr);
    EXPECT_INTERNAL_ERROR(check_and_report(true, true), "device != NULL");
}

// Without the option the check runs on "final" and is skipped on "fastforward" or in the debugging
// flow. A value that is set decides by itself: "on" runs the check even with both reasons to skip
// it, and "off" stops it on "final".
TEST_F(TavroCheckAndReport, TheNetlistCheckRunsAsSnapshotFlowAndOptionSay) {
    const struct {
        const char* snapshot;
        bool debugging_flow;
        const char* option;  // enable_pk_postfit_netlist_check; "" unset
        bool runs;
    } cases[] = {
        {"final", false, "", true},         {"fastforward", false, "", false}, {"final", true, "", false},
        {"fastforward", true, "on", true},  {"final", false, "off", false},    {"fastforward", false, "on", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.snapshot) + (c.debugging_flow ? " debugging " : " ") + c.option);
        // Renames the current snapshot in place, so one design can serve all the cases.
        KHD_ROOT::get()->get_design("")->get_state()->get_kdb_state().get_current_snapshot().m_name = c.snapshot;
        cut_dev_zipi_settings().debugging_flow = c.debugging_flow;
        cfg_set_value("enable_pk_postfit_netlist_check", c.option);
        journal_clear();
        msg_clear_debug_lines();
        check_and_report(true, true);
        EXPECT_EQ(journal_entries_starting_with("FSAC_NETLIST_CHECK_OP").size(), c.runs ? 1u : 0u);
        // The two lines follow the snapshot and the flow, not the option. With "fastforward" and
        // "on" the line is printed and the check runs; with "final" and "off" neither happens.
        EXPECT_EQ(printed("Final postfit netlist check skipped (fastforward)"), std::string(c.snapshot) == "fastforward");
        EXPECT_EQ(printed("Final postfit netlist check skipped (debugging greedy retiming mode)"), c.debugging_flow);
    }
    // The setting lives outside the fixture, so it is put back for the tests that run later.
    cut_dev_zipi_settings().debugging_flow = false;
}

// Unlike a failed MAC or LUTRAM check, this failure raises no internal error: the step goes on to
// its end and still reports a fit, with one more error in the report.
TEST_F(TavroCheckAndReport, AFailedNetlistCheckPostsAnErrorAndTheFitStillPasses) {
    // Only the difference counts, so errors posted during set-up do no harm.
    const int32_t errors_before = msg_get_default_report()->get_error_count();
    journal_script_failure("FSAC_NETLIST_CHECK_OP::netlist_is_ok");
    check_and_report(true, true);
    EXPECT_EQ(msg_get_default_report()->get_error_count(), errors_before + 1);
    EXPECT_TRUE(printed("Final postfit netlist check failed"));
    EXPECT_TRUE(printed("It fits!"));
}

// With both options on, the post-place netlist is dumped once and then the post-fit netlist twice
// under the same name. The comparison fixes the number, the order and the arguments of the dumps.
TEST_F(TavroCheckAndReport, EchoFilesWriteThePostFitNetlistOnceMore) {
    cfg_set_on("fitcc_dump_post_fit_netlist");
    cfg_set_on("vpr_print_placement_echo_files");
    check_and_report(true, true);
    const std::string post_fit = facade.get_dump_path_base() + ".post_fit_netlist";
    EXPECT_EQ(journal_entries_starting_with("CUT_ATOM_DUMPER::dump_current_atom_netlist"),
              (std::vector<JOURNAL_ENTRY>{{"CUT_ATOM_DUMPER::dump_current_atom_netlist", facade.get_dump_path_base() + ".post_place, true, true"},
                                          {"CUT_ATOM_DUMPER::dump_current_atom_netlist", post_fit + ", true, true"},
                                          {"CUT_ATOM_DUMPER::dump_current_atom_netlist", post_fit + ", true, true"}}));
}

}  // namespace
