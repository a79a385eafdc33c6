// Early retiming before placement: the prefit gate, the flow's steps per switch, the rebuild of
// the timing utility, the design-rule checker's rebuild and the auto-tainter option around the
// timing request.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "comp/comp_khd.h"
#include "comp/comp_rapid.h"
#include "da/da_drc.h"
#include "db/db_acf.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_rtm_env.h"
#include "netlist_ops/tavro_retimer.h"
#include "netlist_ops/tavro_retimer_texts.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_small_device_run.h"
#include "test_support.h"
#include "tsm/tsm_rtm.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Both settings are given by number and cast, so the compiler can't notice if the enum is
// renumbered: the tests would then switch a different setting.
constexpr ACF_VARIABLE_TYPE_ENUM DRC_ENABLED = ACF_VARIABLE_TYPE_ENUM(186);
constexpr ACF_VARIABLE_TYPE_ENUM FORMAL_VERIFICATION = ACF_VARIABLE_TYPE_ENUM(657);

// The suite calls whose order the flow fixes.
const std::vector<std::string> FLOW_CALLS = {
    "FITCC_RDB_TABLE::push_reason",
    "A2C_INTERFACE::get_or_create_instance",
    "FITCC_ENV::get_tdc_utility_or_create_if_necessary",
    "FITCC_TDC_UTILITY::prepare_for_retiming",
    "tdc_update_tdb_netlist_after_read_sdc",
    "rtm_utility_factory",
    "FITCC_DESIGN::reset_new_atom_list",
    "VLGO_NETLIST_WRITER::write",
    "FITTER_SUBSTAGE_VERIFIER::open",
    "RTM_UTILITY::early_retime",
    "FITCC_DESIGN::update_atom_info_for_early_retime",
    "FITTER_SUBSTAGE_VERIFIER::close",
    "FITCC_ENV::indicate_that_atom_netlist_is_modified",
    "TDC_ACCESSORIES::delete_tan_utility_nodes_and_assignments",
    "FITCC_ENV::delete_tdc_utility_completely",
    "FITCC_RDB_TABLE::pop_reason",
};

// The return value and the by-reference output are kept side by side because they vary
// independently: when the engine fails, the result is false while the timing utility may still
// have been rebuilt.
struct FLOW_OUTCOME {
    bool result;
    bool timing_rebuilt;
};

// The tests set options, call either the prefit entry point or the flow beneath it, and judge the
// run by the journal of suite calls and the debug text. Both gather over a run, so a test with
// several cases reopens the run between them, which also brings the options back to their
// defaults.
struct TavroEarlyRetiming : TAVRO_SMALL_DEVICE_RUN {
    void SetUp() override { open(DEV_FAMILY_OBDANA); }
    // Takes the family because one test needs a device without a retiming environment.
    void open(DEV_FAMILY_ENUM family) {
        open_run(family);
        cfg_set_on("debug_msg");
        msg_clear_debug_lines();
    }
    static FITCC_ENV* env() { return FITCC_ENV::get_env(); }

    // Calls the inner flow directly, past the prefit gate, so the three switches are exactly what
    // the test passes. Both terminal sets are empty, which the engine's journal entry later shows
    // as 0, 0.
    static FLOW_OUTCOME flow(bool run_retime, bool workaround, bool dup_regs) {
        const RTM_ITERM_SET first;
        const RTM_ITERM_SET second;
        // Starts as true so that a flow which returns early without writing it is noticed: the
        // test with timing-driven compile off expects false.
        bool rebuilt = true;
        const bool result =
            TAVRO_RETIMER::run_early_retiming_flow(env(), first, second, rebuilt, run_retime, workaround, dup_regs);
        return {result, rebuilt};
    }
    // Keeps the order and the repeats of the journal but drops calls not named in FLOW_CALLS. A
    // new step in the flow stays invisible to the order checks until it is added there.
    static std::vector<std::string> flow_calls() {
        std::vector<std::string> found;
        for (const std::string& operation : journal_operations())
            if (std::find(FLOW_CALLS.begin(), FLOW_CALLS.end(), operation) != FLOW_CALLS.end()) found.push_back(operation);
        return found;
    }
    // Searches the whole journal, so it also works for operations that FLOW_CALLS leaves out.
    static size_t count(const std::string& operation) {
        const std::vector<std::string> operations = journal_operations();
        return size_t(std::count(operations.begin(), operations.end(), operation));
    }
    // One entry per call, in call order, so a list of two strings also proves that the call was
    // made exactly twice.
    static std::vector<std::string> arguments_of(const std::string& operation) {
        std::vector<std::string> found;
        for (const JOURNAL_ENTRY& entry : journal_entries())
            if (entry.operation == operation) found.push_back(entry.arguments);
        return found;
    }
    // Matches any part of the debug text, so the prefix "Info: Removed " is found whatever counts
    // follow it.
    static bool printed(const std::string& line) { return debug_text().find(line) != std::string::npos; }
    // A design of three partitions, the second of them partial-reconfiguration.
    static void design_with_pr_partition() {
        KHD_DESIGN* design = create_design_at_snapshot("planned");
        // Only the root partition is given a netlist; the two children are created with null in
        // its place.
        KHD_PARTITION* top = design->create_partition("root", nullptr, nullptr, new CDB_ATOM_NETLIST("root"));
        design->create_partition("pr", top, nullptr, nullptr)->set_pr_partition(true);
        design->create_partition("static", top, nullptr, nullptr);
    }
    void set_project(ACF_VARIABLE_TYPE_ENUM variable, const char* value) {
        // A failed ASSERT leaves only this helper. The test is marked as failed, but its body goes
        // on.
        ASSERT_TRUE(facade->project_options.set_option(variable, value));
    }
};

// The run's gate and the switches passed on with it.
TEST_F(TavroEarlyRetiming, PrefitGate) {
    // The last two fields are expectations and the others are inputs, except that side_steps is
    // both: it switches the two steps on and says that their traces must be seen.
    struct CASE {
        const char* what;
        bool enabled;
        bool rapid_recompile;
        bool allow_with_rapid_recompile;
        bool skip_pr;
        bool side_steps;  // the workaround and the duplication switched on
        bool engine;
        const char* line;  // the skip line expected, "" for none
    };
    const CASE cases[] = {
        {"not enabled", false, false, false, false, false, false, ""},
        {"enabled", true, false, false, false, false, true, ""},
        {"Duzez Evareviro", true, true, false, false, true, false, RETIMER_TEXT::EARLY_RETIME_SKIPPED_RR},
        {"Duzez Evareviro allowed", true, true, true, false, false, true, ""},
        {"partial reconfiguration", true, false, false, true, true, false, RETIMER_TEXT::EARLY_RETIME_SKIPPED_PR},
        {"partial reconfiguration, not skipped", true, false, false, false, false, true, ""},
        {"not enabled, side steps", false, false, false, false, true, false, ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        // Settings are only ever switched on here, so each case needs the run reopened at the end
        // of the loop to begin from the defaults.
        if (c.enabled) set_project(ACF_ZIPI_EARLY_RETIMING, "on");
        rapid_recompile_settings().user_flow = c.rapid_recompile;
        if (c.allow_with_rapid_recompile) cfg_set_on(RETIMER_TEXT::ALLOW_EARLY_RETIMER_WITH_RR);
        if (c.skip_pr) cfg_set_on(RETIMER_TEXT::SKIP_EARLY_RETIMER_PR);
        // Every case has the partial-reconfiguration partition. The rows that still expect the
        // engine show that the partition alone skips nothing; the skip option must be on as well.
        design_with_pr_partition();
        if (c.side_steps) {
            cfg_set_on(RETIMER_TEXT::CE_ACLR_WORKAROUND);
            cfg_set_on(RETIMER_TEXT::EARLY_DUP_REGS);
        }
        // A skipped run counts as a success too, so the return value can't tell the cases apart
        // and the journal has to.
        EXPECT_TRUE(TAVRO_RETIMER::run_prefit_early_retiming_flow(env()));
        EXPECT_EQ(count("RTM_UTILITY::early_retime"), c.engine ? 1u : 0u);
        // This call is the trace of the register duplication, and the "Removed" line that of the
        // workaround. Both are expected even in the rows with a skip line, because the gate holds
        // back the engine only.
        EXPECT_EQ(count("A2C_INTERFACE::get_or_create_instance"), c.side_steps ? 1u : 0u);
        EXPECT_EQ(printed("Info: Removed "), c.side_steps);
        // Both lines are looked for in each case, so printing the wrong one fails as well as
        // printing none. The std::string makes the comparison one of text, not of pointers.
        for (const char* line : {RETIMER_TEXT::EARLY_RETIME_SKIPPED_RR, RETIMER_TEXT::EARLY_RETIME_SKIPPED_PR})
            EXPECT_EQ(printed(line), line == std::string(c.line)) << line;
        // The flow reports itself off only when it has nothing at all to do. In the skipped rows
        // the side steps still run, so the line must be absent although the engine never starts.
        EXPECT_EQ(printed(RETIMER_TEXT::EARLY_RETIMER_OFF), !c.engine && !c.side_steps);
        TearDown();
        open(DEV_FAMILY_OBDANA);
    }
}

TEST_F(TavroEarlyRetiming, SkippedFlowsLeaveEverythingAlone) {
    EXPECT_TRUE(flow(false, false, false).result);
    EXPECT_TRUE(printed(RETIMER_TEXT::EARLY_RETIMER_OFF));
    EXPECT_TRUE(journal_operations().empty());

    env()->set_tdc_off();
    // Cleared after the switch, so that the empty journal expected below speaks for the flow
    // alone.
    journal_clear();
    // All three switches are on, which shows that the test for timing-driven compile comes before
    // the side steps and not only before the engine.
    const FLOW_OUTCOME tdc_off = flow(true, true, true);
    EXPECT_TRUE(tdc_off.result);
    EXPECT_FALSE(tdc_off.timing_rebuilt);
    EXPECT_TRUE(printed(RETIMER_TEXT::EARLY_RETIMER_TDC_OFF));
    EXPECT_TRUE(journal_operations().empty());

    TearDown();
    open(DEV_FAMILY_CORVANE);  // no retiming environment
    // Without a retiming environment the flow ends with the same line as when no switch is on,
    // although all three are.
    EXPECT_TRUE(flow(true, true, true).result);
    EXPECT_TRUE(printed(RETIMER_TEXT::EARLY_RETIMER_OFF));
    EXPECT_TRUE(journal_operations().empty());
}

// The steps each switch adds, in the order the flow makes them.
TEST_F(TavroEarlyRetiming, FlowSteps) {
    // The calls of a successful engine run. The verifier's open and close enclose both the engine
    // and the update of the atom information; the failing case can't use this list, as it lacks
    // the update.
    const std::vector<std::string> engine = {"rtm_utility_factory", "FITCC_DESIGN::reset_new_atom_list",
                                             "FITTER_SUBSTAGE_VERIFIER::open", "RTM_UTILITY::early_retime",
                                             "FITCC_DESIGN::update_atom_info_for_early_retime",
                                             "FITTER_SUBSTAGE_VERIFIER::close"};
    // The rebuild ends with the same request that starts the flow, so a case with a rebuild
    // expects that call twice.
    const std::vector<std::string> rebuild = {"TDC_ACCESSORIES::delete_tan_utility_nodes_and_assignments",
                                              "FITCC_ENV::delete_tdc_utility_completely",
                                              "FITCC_ENV::get_tdc_utility_or_create_if_necessary"};
    const std::string request = "FITCC_ENV::get_tdc_utility_or_create_if_necessary";
    const std::string taint = "FITCC_ENV::indicate_that_atom_netlist_is_modified";
    // Flattens the parts into one list, keeping their order.
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    struct CASE {
        const char* what;
        bool run_retime, workaround, dup_regs;
        std::vector<std::pair<const char*, const char*>> ini;
        bool engine_fails;
        std::vector<std::string> calls;
        bool result, rebuilt;
    };
    // The first row expands to request, taint, node deletion, utility deletion, request: five
    // calls, the workaround itself showing only in the debug text. The second has 1 + 6 + 1 = 8
    // calls and no rebuild. In the failing row the atom update is left out, but the verifier is
    // still closed and the taint and the rebuild still follow.
    const std::vector<CASE> cases = {
        {"workaround only, rebuild", false, true, false, {{RETIMER_TEXT::SKIP_TDC_REBUILD, "off"}}, false,
         join({{request, taint}, rebuild}), true, true},
        {"retime, no rebuild by default", true, false, false, {}, false, join({{request}, engine, {taint}}), true, false},
        {"engine fails", true, false, false, {{RETIMER_TEXT::SKIP_TDC_REBUILD, "off"}}, true,
         join({{request, "rtm_utility_factory", "FITCC_DESIGN::reset_new_atom_list", "FITTER_SUBSTAGE_VERIFIER::open",
                "RTM_UTILITY::early_retime", "FITTER_SUBSTAGE_VERIFIER::close", taint},
               rebuild}),
         false, true},
        {"duplication before the timing request", false, false, true, {}, false,
         {"A2C_INTERFACE::get_or_create_instance", request, taint}, true, false},
        {"prepare for retiming before the engine", true, false, false,
         {{RETIMER_TEXT::DISABLE_SLOWER_MULTI_CLOCKS, "on"}}, false,
         join({{request, "FITCC_TDC_UTILITY::prepare_for_retiming", "tdc_update_tdb_netlist_after_read_sdc"}, engine,
               {taint}}),
         true, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [name, value] : c.ini) cfg_set_value(name, value);
        // Must be scripted before the flow starts. With no number given, it is the first call that
        // fails.
        if (c.engine_fails) journal_script_failure("RTM_UTILITY::early_retime");
        const FLOW_OUTCOME outcome = flow(c.run_retime, c.workaround, c.dup_regs);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.timing_rebuilt, c.rebuilt);
        // Compares the full lists, so a missing, extra or swapped step fails, as long as
        // FLOW_CALLS names it.
        EXPECT_EQ(flow_calls(), c.calls);
        EXPECT_EQ(printed("Info: Removed "), c.workaround);
        // Expected for the failing engine too, since the line announces the run and not its
        // success.
        EXPECT_EQ(printed(RETIMER_TEXT::RUNNING_EARLY_RETIMING), c.run_retime);
        // The expectation is derived from the row's options instead of a further column. Only the
        // option's name is looked at, so a row that set it to "off" would wrongly expect the line.
        const bool prepares = std::any_of(c.ini.begin(), c.ini.end(), [](const auto& option) {
            return std::string(option.first) == RETIMER_TEXT::DISABLE_SLOWER_MULTI_CLOCKS;
        });
        EXPECT_EQ(printed(RETIMER_TEXT::ENABLE_PREPARE_FOR_RETIMING), prepares);
        TearDown();
        open(DEV_FAMILY_OBDANA);
    }
}

TEST_F(TavroEarlyRetiming, RequestsAndWhatTheEngineIsHanded) {
    // With the rebuild allowed, the flow makes two timing requests whose arguments can be
    // compared.
    cfg_set_off(RETIMER_TEXT::SKIP_TDC_REBUILD);
    set_project(FORMAL_VERIFICATION, "on");  // without the legacy switch: no netlists written
    cfg_set_on(RETIMER_TEXT::DISABLE_SLOWER_MULTI_CLOCKS);
    EXPECT_TRUE(flow(true, false, false).result);
    // The two requests differ in the sixth and seventh arguments only: false for the first, true
    // for the rebuild.
    EXPECT_EQ(arguments_of("FITCC_ENV::get_tdc_utility_or_create_if_necessary"),
              (std::vector<std::string>{"0, 2, [2_slow_900mv_100c], false, false, false, false, null, false, false",
                                        "0, 2, [2_slow_900mv_100c], false, false, true, true, null, false, false"}));
    EXPECT_EQ(arguments_of("tdc_update_tdb_netlist_after_read_sdc"), std::vector<std::string>{"0, false"});
    EXPECT_EQ(arguments_of("FITTER_SUBSTAGE_VERIFIER::open"), std::vector<std::string>{"early_retime, plan, 1"});
    // Only the start of the entry is compared; whatever the journal records after the semicolon is
    // free to change.
    EXPECT_EQ(arguments_of("RTM_UTILITY::early_retime").at(0).rfind("iterms 0, 0;", 0), 0u);
    EXPECT_EQ(arguments_of("FITCC_DESIGN::update_atom_info_for_early_retime"), std::vector<std::string>{"true"});
    // The flow taints the whole netlist in one call, where the clock-enable and clear removal
    // names single atoms.
    EXPECT_EQ(arguments_of("FITCC_ENV::indicate_that_atom_netlist_is_modified"), std::vector<std::string>{"all"});
    EXPECT_EQ(count("VLGO_NETLIST_WRITER::write"), 0u);
    EXPECT_EQ(count("FITCC_RDB_TABLE::push_reason"), 0u);
    EXPECT_FALSE(printed(RETIMER_TEXT::STATS_BEFORE));
    EXPECT_TRUE(printed(RETIMER_TEXT::DELETING_TAN_NODES));
}

// The prefit flow's rebuild for the design-rule checker when the flow itself rebuilt nothing.
TEST_F(TavroEarlyRetiming, DesignRuleCheckerRebuild) {
    struct CASE {
        const char* what;
        bool flow_rebuilds;
        bool tdc;
        bool drc_setting;
        bool enabled_rules;
        const char* drc_options;
        size_t deletions;  // of the timing utility
    };
    // A rebuild needs the checker setting and timing-driven compile on, and either a rule or some
    // options to check. The last row expects 1 and not 2: the flow's own rebuild already serves
    // the checker.
    const CASE cases[] = {
        {"rules enabled", false, true, true, true, "", 1},
        {"drc options", false, true, true, false, "x", 1},
        {"neither rules nor options", false, true, true, false, "", 0},
        {"checker off", false, true, false, true, "x", 0},
        {"timing-driven compile off", false, false, true, true, "x", 0},
        {"the flow rebuilt", true, true, true, true, "x", 1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.drc_setting) set_project(DRC_ENABLED, "on");
        if (c.enabled_rules) da_drc_set_enabled_rules("planned", "kormund_fit", {"rule"});
        // Registered in every case for another tool and must not count. If it did, the row with
        // neither rules nor options would see a rebuild.
        da_drc_set_enabled_rules("planned", "other_tool", {"rule"});
        cfg_set_value(RETIMER_TEXT::DRC_OPTIONS, c.drc_options);
        if (c.flow_rebuilds) {
            // Early retiming isn't enabled in this test, so the workaround is what gives the flow
            // something to do; switching the skip option off then makes it rebuild.
            cfg_set_on(RETIMER_TEXT::CE_ACLR_WORKAROUND);
            cfg_set_off(RETIMER_TEXT::SKIP_TDC_REBUILD);
        }
        if (!c.tdc) env()->set_tdc_off();
        EXPECT_TRUE(TAVRO_RETIMER::run_prefit_early_retiming_flow(env()));
        EXPECT_EQ(count("FITCC_ENV::delete_tdc_utility_completely"), c.deletions);
        // Here the flow had nothing to do and made no timing request of its own. There are
        // therefore no timing nodes to delete, and the one request recorded is the checker's, with
        // the same arguments as a rebuild inside the flow.
        if (c.deletions == 1 && !c.flow_rebuilds) {
            EXPECT_EQ(count("TDC_ACCESSORIES::delete_tan_utility_nodes_and_assignments"), 0u) << "no timing netlist yet";
            EXPECT_EQ(arguments_of("FITCC_ENV::get_tdc_utility_or_create_if_necessary"),
                      std::vector<std::string>{"0, 2, [2_slow_900mv_100c], false, false, true, true, null, false, false"});
        }
        TearDown();
        open(DEV_FAMILY_OBDANA);
    }
}

TEST_F(TavroEarlyRetiming, AFailedCheckerRebuildIsReportedAndTheFlowGoesOn) {
    set_project(DRC_ENABLED, "on");
    cfg_set_value(RETIMER_TEXT::DRC_OPTIONS, "x");
    set_project(ACF_ZIPI_EARLY_RETIMING, "on");
    journal_script_failure("RTM_UTILITY::early_retime");
    // The flow makes the first request and, with the skip option at its default, no rebuild. The
    // second request is therefore the checker's, and that is the one made to fail.
    journal_script_failure("FITCC_ENV::get_tdc_utility_or_create_if_necessary", 2);
    MSG_INTERNAL_ERROR::clear_reports();
    // The failed rebuild is only reported and the call still returns. The false comes from the
    // engine failure scripted above.
    EXPECT_FALSE(TAVRO_RETIMER::run_prefit_early_retiming_flow(env())) << "the engine's result";
    // Stops the test if there is no report, as the next line reads the first one.
    ASSERT_EQ(MSG_INTERNAL_ERROR::reports().size(), 1u);
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports()[0].condition, "tdc_utility");
}

TEST_F(TavroEarlyRetiming, AFailedRebuildInTheFlowStops) {
    cfg_set_off(RETIMER_TEXT::SKIP_TDC_REBUILD);
    // The first request at the start of the flow succeeds and the rebuild's request fails. Unlike
    // the checker's rebuild, this one ends the flow with an internal error.
    journal_script_failure("FITCC_ENV::get_tdc_utility_or_create_if_necessary", 2);
    EXPECT_INTERNAL_ERROR(flow(false, true, false), "tdc_utility");
}

// The auto-tainter is off while the timing utility is made and comes back as it was, whether the
// request succeeds or fails.
TEST_F(TavroEarlyRetiming, AutoTainterOptionIsRestored) {
    for (const char* before : {"", "on", "off"}) {
        for (bool request_fails : {false, true}) {
            SCOPED_TRACE(std::string("before '") + before + (request_fails ? "', failing" : "'"));
            // Without this switch the flow has no reason to touch the auto-tainter option, and the
            // restore would go untested.
            cfg_set_on(RETIMER_TEXT::TAINTER_OFF_FOR_EARLY_RETIMER);
            cfg_set_value(RETIMER_TEXT::USE_AUTO_TAINTER, before);
            if (request_fails) {
                journal_script_failure("FITCC_ENV::get_tdc_utility_or_create_if_necessary");
                std::string during;
                // The option is sampled at the moment of the report, while the flow is still
                // inside the request. Read after the flow has ended, it would already show the
                // restored value.
                MSG_INTERNAL_ERROR::set_report_listener(
                    [&](const MSG_INTERNAL_ERROR_ABORT&) { during = cfg_get_value(RETIMER_TEXT::USE_AUTO_TAINTER); });
                EXPECT_INTERNAL_ERROR(flow(true, false, false), "tdc_utility");
                // The listener holds a reference to a local string, so it has to be taken off
                // before that string goes out of scope.
                MSG_INTERNAL_ERROR::set_report_listener(nullptr);
                EXPECT_EQ(during, "off");
            } else {
                EXPECT_TRUE(flow(true, false, false).result);
            }
            // Whether the option is set at all is checked apart from its value, so a restore that
            // leaves a formerly unset option set is caught.
            EXPECT_EQ(cfg_is_set(RETIMER_TEXT::USE_AUTO_TAINTER), *before != '\0');
            EXPECT_EQ(cfg_get_value(RETIMER_TEXT::USE_AUTO_TAINTER), before);
            TearDown();
            open(DEV_FAMILY_OBDANA);
        }
    }
}

// ---- Switches read once per process (each case in a process of its own) ----------------------

TEST_F(TavroEarlyRetiming, DumpsForceTheRebuildAndComeInOrder) {
    const std::filesystem::path before = std::filesystem::current_path();
    // The files are looked for in the temporary folder below, so the flow runs from there. The old
    // folder is put back before the checks, so that a failed one can't leave the process
    // elsewhere.
    std::filesystem::current_path(test_temp_folder());
    cfg_set_on(RETIMER_TEXT::DUMP_EARLY_NETLISTS);
    const FLOW_OUTCOME outcome = flow(true, true, false);
    std::filesystem::current_path(before);
    // The dump switch overrides the skip option: the same flow without it would report no rebuild.
    EXPECT_TRUE(outcome.timing_rebuilt) << "the skip option is on by default";
    std::vector<std::string> dumps;
    for (const std::string& path : arguments_of("FITCC_DESIGN::dump_current_atom_netlist_to_atm_file"))
        dumps.push_back(std::filesystem::path(path).filename().string());
    EXPECT_EQ(dumps, (std::vector<std::string>{"top.early_rtm_atom_dump_pre_hack.atm", "top.early_rtm_atom_dump_pre_retime.atm",
                                               "top.early_rtm_atom_dump_post_delays.atm",
                                               "top.early_rtm_atom_dump_post_retime.atm"}));
    for (const char* file : {RETIMER_TEXT::TIMING_FILE_PRE_RETIME, RETIMER_TEXT::TIMING_FILE_POST_DELAYS,
                             RETIMER_TEXT::TIMING_FILE_POST_RETIME})
        EXPECT_TRUE(std::filesystem::exists(test_temp_folder() / file)) << file;
}

TEST_F(TavroEarlyRetiming, ReportTableAroundTheRun) {
    cfg_set_on(RETIMER_TEXT::UPDATE_FIT_REPORT);
    EXPECT_TRUE(flow(true, false, false).result);
    const std::vector<std::string> calls = flow_calls();
    // The reason is pushed before the first timing request and popped after the final taint, so it
    // covers the whole flow and not just the engine.
    EXPECT_EQ(calls.front(), "FITCC_RDB_TABLE::push_reason");
    EXPECT_EQ(calls.back(), "FITCC_RDB_TABLE::pop_reason");
    EXPECT_EQ(arguments_of("FITCC_RDB_TABLE::set_fitcc_rdb_table_algorithm"), std::vector<std::string>{"5"});
    EXPECT_EQ(arguments_of("FITCC_RDB_TABLE::push_reason"), std::vector<std::string>{"17"});
}

TEST_F(TavroEarlyRetiming, StatisticsAndFormalVerificationNetlists) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(test_temp_folder());
    cfg_set_on(RETIMER_TEXT::VERBOSE_STATS);
    // Read once per process, so it is on for both runs below. What changes between them is the
    // project setting, and only the second run may write netlists.
    cfg_set_on(RETIMER_TEXT::EQCHECK_LEGACY);
    design_with_pr_partition();
    EXPECT_TRUE(flow(true, false, false).result);
    EXPECT_EQ(count("VLGO_NETLIST_WRITER::write"), 0u) << "setting 657 off";
    set_project(FORMAL_VERIFICATION, "on");
    KHD_ROOT::get()->set_name("proj");  // the netlists take the project's name, not the top partition's
    // Clears what the first run left, so that the calls, their order and the text below belong to
    // the second run alone.
    journal_clear();
    msg_clear_debug_lines();
    EXPECT_TRUE(flow(true, false, false).result);
    std::filesystem::current_path(before);
    EXPECT_EQ(arguments_of("VLGO_NETLIST_WRITER::write"),
              (std::vector<std::string>{"eqcheck_vo, proj_golden", "eqcheck_vo, proj_revised"}));
    const std::vector<std::string> calls = flow_calls();
    // Gives the position of the first such call, or the size of the list when there is none. A
    // missing write therefore fails the comparison below, which places the golden netlist before
    // the engine.
    const auto at = [&](const char* operation) { return std::find(calls.begin(), calls.end(), operation) - calls.begin(); };
    EXPECT_LT(at("VLGO_NETLIST_WRITER::write"), at("RTM_UTILITY::early_retime"));
    EXPECT_TRUE(std::filesystem::exists(test_temp_folder() / "proj_golden.vo"));
    EXPECT_TRUE(std::filesystem::exists(test_temp_folder() / "proj_revised.vo"));
    const std::string text = debug_text();
    EXPECT_LT(text.find(RETIMER_TEXT::STATS_BEFORE), text.find(RETIMER_TEXT::STATS_AFTER));
    // Needed besides the order check: a missing second heading gives npos, the largest value, and
    // the comparison above would still hold.
    EXPECT_NE(text.find(RETIMER_TEXT::STATS_AFTER), std::string::npos);
}

}  // namespace
