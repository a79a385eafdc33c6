// Timing-driven resynthesis: the gate, the placement state around it, the loop's journal per
// iteration count and option, its failures, and the report command.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "db/db_acf.h"
#include "expert/tavro_expert_rtm_env.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "netlist_ops/tavro_resyn_texts.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_resyn_fixture.h"
#include "test_support.h"
#include "tsm/tsm_tdc.h"

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

static_assert(!std::is_copy_constructible_v<TAVRO_RESYN> && !std::is_copy_assignable_v<TAVRO_RESYN>,
              "the object owns its timing model");

namespace {

using RESYN_OPTIONS = std::vector<std::pair<const char*, const char*>>;

// Runs the public entry point on the fixture's facade and the process-wide environment. The
// physical argument is the caller's request; the INI options are set apart from it, and the tests
// combine the two.
struct TavroResynGate : TAVRO_RESYN_FIXTURE {
    bool run(bool physical) {
        return TAVRO_RESYN_WRAPPER::run(facade.get(), FITCC_ENV::get_env(), physical);
    }
};

// Each case runs on a newly opened design and must succeed whether or not the loop runs. The loop
// is recognised by the statistics printed before it.
TEST_F(TavroResynGate, TheSettingTheModeAndTimingDrivenCompileDecideWhetherTheLoopRuns) {
    struct CASE {
        const char* name;
        const char* setting;  // null: absent
        RESYN_OPTIONS options;
        bool tdc_off;
        const char* line;  // null: none of the three reasons
        bool loop;
    };
    // The expected line and the expected loop are independent. In the last case the setting is
    // absent, so the reason for being off is logged, yet watm_resyn still makes the loop run.
    const CASE cases[] = {
        {"setting on", "on", {}, false, "SYN_TAG: RACAD mapper is running \n", true},
        {"setting absent", nullptr, {}, false, RESYN_TEXT::NOT_RUNNING_ACF_OFF, false},
        {"setting off", "off", {}, false, RESYN_TEXT::NOT_RUNNING_ACF_OFF, false},
        {"timing-driven compile off", "on", {}, true, RESYN_TEXT::NOT_RUNNING_TDC_OFF, false},
        {"physical mode asked", "on", {{"watm_resyn_physical", "on"}}, false, nullptr, false},
        {"physical mode forced off", "on", {{"watm_resyn_physical", "on"}, {"watm_resyn_force_non_physical", "on"}}, false,
         nullptr, true},
        {"physical mode with the INI switch", "on", {{"watm_resyn_physical", "on"}, {"watm_resyn", "on"}}, false,
         nullptr, true},
        {"INI switch without the setting", nullptr, {{"watm_resyn", "on"}}, false, RESYN_TEXT::NOT_RUNNING_ACF_OFF, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp has already opened a run, and so has the previous case, so it is closed before the
        // next one is opened.
        TearDown();
        open(DEV_FAMILY_PELKOR);
        if (c.setting) enable_setting(c.setting);
        for (const auto& [name, value] : c.options) cfg_set_value(name, value);
        if (c.tdc_off) FITCC_ENV::get_env()->set_tdc_off();
        EXPECT_TRUE(run(false));
        const std::string debug = debug_text();
        // Both reasons are tested in every case, so a wrong reason fails as well as an absent one.
        // For a null line, or the "mapper is running" line, neither reason may appear.
        for (const char* reason : {RESYN_TEXT::NOT_RUNNING_ACF_OFF, RESYN_TEXT::NOT_RUNNING_TDC_OFF})
            EXPECT_EQ(resyn_text_has(debug, reason), c.line && std::string(c.line) == reason) << reason;
        if (c.line) {
            EXPECT_TRUE(resyn_text_has(debug, c.line));
        }
        EXPECT_EQ(resyn_text_has(debug, RESYN_TEXT::STATS_BEFORE), c.loop);
        // The closing statistics and the phase trace appear exactly once even when the loop is
        // skipped.
        EXPECT_EQ(resyn_text_count(debug, RESYN_TEXT::STATS_AFTER), 1);
        EXPECT_EQ(calls_of("FIT::TRACE::phase"), 1u);
        // Takes back the options of this case so that they do not reach the next one.
        for (const auto& option : c.options) cfg_set_value(option.first, "");
    }
}

TEST_F(TavroResynGate, AFamilyOutsideTheSettingLeavesResynthesisOff) {
    // The variable has the same number as the fixture's setting. It is registered for Obdana alone
    // while the fixture's run is on Pelkor, so switching it on has no effect.
    acf_register_variable(1233, ACF_VALUE_TYPE_BOOLEAN, {DEV_FAMILY_OBDANA});
    enable_setting();
    EXPECT_TRUE(run(false));
    // The registration is made through a free function, not on the run, so the empty family list
    // is put back before the checks for the sake of later tests.
    acf_register_variable(1233, ACF_VALUE_TYPE_BOOLEAN, {});
    EXPECT_TRUE(resyn_text_has(debug_text(), RESYN_TEXT::NOT_RUNNING_ACF_OFF));
    EXPECT_FALSE(resyn_text_has(debug_text(), RESYN_TEXT::STATS_BEFORE));
}

TEST_F(TavroResynGate, ANetlistWithoutModifiableCellsCountsAsPlaced) {
    // All six atoms go, leaving 0 placed out of 0. That counts as placed, so the run ends early
    // with success and never asks for the timing utility.
    for (CDB_ATOM_NODE* atom : {clock, source_a, source_b, inner, outer, sink}) netlist()->delete_node(atom);
    enable_setting();
    EXPECT_TRUE(run(false));
    const std::string debug = debug_text();
    EXPECT_TRUE(resyn_text_has(debug, "There are 0 placed and 0 non-modifiable lcell_combs/ffs out of 0 total. Calling it placed"));
    EXPECT_TRUE(resyn_text_has(debug, RESYN_TEXT::NOT_RUNNING_PLACED));
    EXPECT_FALSE(resyn_text_has(debug, RESYN_TEXT::STATS_BEFORE));
    EXPECT_EQ(resyn_text_count(debug, RESYN_TEXT::STATS_AFTER), 1);
    EXPECT_EQ(calls_of("FITCC_ENV::get_tdc_utility_or_create_if_necessary"), 0u);
}

TEST_F(TavroResynGate, PlacedAtomsCountOnlyWhenTheOptionAllows) {
    // The total of 5 is the two logic cells and three registers; the clock buffer is not counted.
    inner->set_eplace_coordinates(2, 3);
    EXPECT_FALSE(TAVRO_RESYN_ACCESS::is_netlist_placed(netlist()));
    EXPECT_TRUE(resyn_text_has(debug_text(), "There are 1 placed and 0 non-modifiable lcell_combs/ffs out of 5 total. Calling it not placed"));
    // With the option not set, one placed cell still gave "not placed". An explicit off lets that
    // one cell out of five decide.
    cfg_set_value("watm_force_netlist_not_placed", "off");
    EXPECT_TRUE(TAVRO_RESYN_ACCESS::is_netlist_placed(netlist()));
}

TEST_F(TavroResynGate, ClearingThePlacementKeepsItWithTheOption) {
    inner->set_eplace_coordinates(2, 3);
    outer->set_eplace_coordinates(-1, 4);  // only one coordinate: nothing to clear
    // With the option on, the call still logs its count, which is 0, and inner stays where it is.
    cfg_set_on("tavro_resyn_keep_placement");
    TAVRO_RESYN_ACCESS::clear_placement(netlist());
    EXPECT_TRUE(inner->get_eplace_location(nullptr, nullptr));
    cfg_set_off("tavro_resyn_keep_placement");
    TAVRO_RESYN_ACCESS::clear_placement(netlist());
    float x = 0, y = 0;
    inner->get_eplace_coordinates(x, y);
    // Clearing writes -1 to both coordinates. outer keeps (-1, 4), because a node with one
    // coordinate at -1 has no location to clear, so the second call counts 1 node and not 2.
    EXPECT_EQ(std::pair(x, y), std::pair(-1.0f, -1.0f));
    outer->get_eplace_coordinates(x, y);
    EXPECT_EQ(std::pair(x, y), std::pair(-1.0f, 4.0f));
    EXPECT_EQ(resyn_text_count(debug_text(), "Cleared location on 0 nodes"), 1);
    EXPECT_EQ(resyn_text_count(debug_text(), "Cleared location on 1 nodes"), 1);
}

// Both passes ask for physical mode by argument and by option, and differ in
// watm_resyn_no_phys_data alone.
TEST_F(TavroResynGate, APhysicalRequestClearsThePlacementUnlessItRunsWithoutPhysicalData) {
    for (const bool no_data : {false, true}) {
        SCOPED_TRACE(no_data);
        TearDown();
        open(DEV_FAMILY_PELKOR);
        enable_setting();
        cfg_set_on("watm_resyn_physical");
        cfg_set_value("watm_resyn_no_phys_data", no_data ? "on" : "off");
        source_a->set_eplace_coordinates(1, 1);
        EXPECT_TRUE(run(true));
        // Without physical data the run drops the physical wording, leaves source_a placed and
        // never fetches the delay estimator. With it, all three turn round: wording, cleared
        // placement, one fetch.
        EXPECT_EQ(resyn_text_has(debug_text(), "SYN_TAG: RACAD mapper is running (Physical MOde)"), !no_data);
        EXPECT_EQ(source_a->get_eplace_location(nullptr, nullptr), no_data);
        EXPECT_EQ(calls_of("PTI_DEM::get_instance"), no_data ? 0u : 1u);
    }
}

TEST_F(TavroResynGate, TheTimingOnlyAnalysisRunsWhenResynthesisDoesNot) {
    // The resynthesis setting is never enabled here, so the timing utility is requested for the
    // analysis alone and no netlist is exported.
    cfg_set_on("watm_resyn_timing_analysis_only");
    cfg_set_on("watm_debug");
    EXPECT_TRUE(run(false));
    EXPECT_EQ(calls_of("FITCC_ENV::get_tdc_utility_or_create_if_necessary"), 1u);
    EXPECT_EQ(calls_of("WATM_ENV::export_netlist"), 0u);
    EXPECT_EQ(resyn_text_count(debug_text(), RESYN_TEXT::STATS_AFTER), 1);
    journal_clear();
    // The same run with the utility request scripted to fail: the analysis result decides the
    // return value even though resynthesis is off.
    journal_script_failure("FITCC_ENV::get_tdc_utility_or_create_if_necessary");
    EXPECT_FALSE(run(false));
}

// RACAD on Obdana: the retiming utility goes at the end of the run and is set up again.
struct TavroResynRacad : TavroResynGate {
    // Replaces the inherited setup instead of extending it, because the run must be opened on
    // Obdana and the retiming environment registered before a test starts.
    void SetUp() override {
        open(DEV_FAMILY_OBDANA);
        facade->project_options.set_option(ACF_ZIPI_RETIMING_AWARE_OPTIMIZE_TIMING, "on");
        FITCC_ENV::get_env()->set_rtm_env(&rtm_env);
        enable_setting();
    }
    void TearDown() override {
        // The retiming utility is released while the run is still open; the base class closes the
        // run afterwards.
        tdc_get_accessories()->release_rtm_utility();
        TavroResynGate::TearDown();
    }
    // The environment keeps this object's address, so it is a member and lives as long as the
    // test.
    TAVRO_RTM_ENV rtm_env;
};

TEST_F(TavroResynRacad, ALostRetimingUtilityIsSetUpAgainAndItsAbsenceStopsTheRun) {
    tdc_get_accessories()->setup_rtm_utility();
    // Without a utility before the run there would be nothing to lose, and the check after the run
    // would prove less.
    ASSERT_NE(tdc_get_accessories()->get_rtm_utility(), nullptr);
    EXPECT_TRUE(run(false));
    EXPECT_TRUE(resyn_text_has(debug_text(), "SYN_TAG: RACAD is ON"));
    EXPECT_TRUE(resyn_text_has(debug_text(), RESYN_TEXT::RTM_SET_UP_AGAIN));
    EXPECT_NE(tdc_get_accessories()->get_rtm_utility(), nullptr);
    EXPECT_EQ(calls_of("RTM_UTILITY::finish_slack_map"), 1u);

    // With no retiming environment the utility cannot be set up again, and the second run stops
    // with an internal error instead of returning false.
    FITCC_ENV::get_env()->set_rtm_env(nullptr);
    EXPECT_INTERNAL_ERROR(run(false), RESYN_TEXT::RTM_MISSING);
}

TEST_F(TavroResynRacad, TheSlackMapSettingsAreWrittenBackWithTheRunsValues) {
    // Zero iterations keep the engine out, which shows that the slack map settings are written by
    // the preparation and not by the loop.
    cfg_set_value("tavro_resyn_max_iterations", "0");
    EXPECT_TRUE(run(false));
    const std::vector<JOURNAL_ENTRY> settings = journal_entries_starting_with("RTM_UTILITY::set_slack_map_settings");
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(settings[0].arguments, "1, false, false, 5, 0");
    EXPECT_TRUE(resyn_text_has(debug_text(), "set RACAD in slack_map mode: dont_model_sp=T clk_soln_scaling=1"));
}

TEST_F(TavroResynRacad, RacadNeedsSurgeAwareOptimisation) {
    // Undoes the option that SetUp switched on. The run then succeeds with RACAD off and logs why.
    facade->project_options.set_option(ACF_ZIPI_RETIMING_AWARE_OPTIMIZE_TIMING, "off");
    EXPECT_TRUE(run(false));
    EXPECT_TRUE(resyn_text_has(debug_text(), RESYN_TEXT::RACAD_NO_SURGE_AWARE));
    EXPECT_TRUE(resyn_text_has(debug_text(), "SYN_TAG: RACAD is OFF"));
}

// ---- The loop ----


// A chain of four logic cells: two merges in the first iteration, one in the second.
struct TavroResynLoop : TavroResynGate {
    // The base builds the two-cell design first, because the longer chain starts from its outer
    // cell and moves its sink.
    void SetUp() override {
        TavroResynGate::SetUp();
        build_chain();
    }
    // Kept apart from SetUp so that a test which reopens the run on another family can build the
    // chain again.
    void build_chain() {
        third = lut("third", {out(outer), out(source_a)}, 0x6);
        fourth = lut("fourth", {out(third), out(source_b)}, 0x9);
        // The sink's data input moves from outer to fourth, so the path is inner, outer, third,
        // fourth, q.
        netlist()->connect(sink->get_input_term_by_type(DB_PORT_D), out(fourth));
        enable_setting();
        cfg_set_value("watm_resyn_sta_cmd", "set unused 1");  // the step names enter the journal
    }
    // Set again by each build_chain, so after a reopened run these point into the new netlist.
    CDB_ATOM_NODE* third = nullptr;
    CDB_ATOM_NODE* fourth = nullptr;
    // Takes the text before the first comma of each engine call, which is the mode, in call order.
    // Without a comma, find gives npos and the whole text is kept.
    std::vector<std::string> modes() const {
        std::vector<std::string> found;
        for (const JOURNAL_ENTRY& entry : journal_entries_starting_with("WATM_ENV::resynthesize"))
            found.push_back(entry.arguments.substr(0, entry.arguments.find(',')));
        return found;
    }
    // Reads step names in the same way, again up to the first comma.
    std::vector<std::string> steps() const {
        std::vector<std::string> found;
        for (const JOURNAL_ENTRY& entry : journal_entries_starting_with("TDC_ACCESSORIES::set_report_step_name"))
            found.push_back(entry.arguments.substr(0, entry.arguments.find(',')));
        return found;
    }
};

TEST_F(TavroResynLoop, IterationCountsAndOptionsGiveTheStepsAndModes) {
    struct CASE {
        const char* name;
        RESYN_OPTIONS options;
        std::vector<std::string> steps;
        std::vector<std::string> modes;
    };
    // With three iterations the modes are 1, 1, 0: the last one differs from those before it.
    // Recovering area in all iterations gives 0 throughout, and the fsyn option gives 2
    // throughout. Steps are named before the loop and after each iteration but the last, so three
    // iterations give three names. A negative count acts like 0, and an unreadable one like the
    // default of one iteration.
    const CASE cases[] = {
        {"no iteration", {{"tavro_resyn_max_iterations", "0"}}, {"Before RESYN"}, {}},
        {"default", {}, {"Before RESYN"}, {"0"}},
        {"three", {{"tavro_resyn_max_iterations", "3"}}, {"Before RESYN", "RESYN-iter-1", "RESYN-iter-2"}, {"1", "1", "0"}},
        {"three recovering area",
         {{"tavro_resyn_max_iterations", "3"}, {"tavro_resyn_all_iterations_recover_area", "on"}},
         {"Before RESYN", "RESYN-iter-1", "RESYN-iter-2"},
         {"0", "0", "0"}},
        {"three fsyn", {{"tavro_resyn_max_iterations", "3"}, {"tavro_fsyn_resyn", "on"}},
         {"Before RESYN", "RESYN-iter-1", "RESYN-iter-2"}, {"2", "2", "2"}},
        {"negative", {{"tavro_resyn_max_iterations", "-1"}}, {"Before RESYN"}, {}},
        {"unreadable", {{"tavro_resyn_max_iterations", "abc"}}, {"Before RESYN"}, {"0"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        // The virtual SetUp also rebuilds the chain and the report command, without which no step
        // names would reach the journal.
        SetUp();
        for (const auto& [name, value] : c.options) cfg_set_value(name, value);
        EXPECT_TRUE(run(false));
        EXPECT_EQ(steps(), c.steps);
        EXPECT_EQ(modes(), c.modes);
        // One export for each iteration, so a case without modes exports nothing.
        EXPECT_EQ(calls_of("WATM_ENV::export_netlist"), c.modes.size());
        EXPECT_TRUE(resyn_text_has(debug_text(), RESYN_TEXT::STATS_BEFORE));
        for (const auto& option : c.options) cfg_set_value(option.first, "");
    }
}

// RACAD: the skews are saved before the first iteration, saved again after the one before the
// last, and reset when the last one is imported.
TEST_F(TavroResynLoop, RacadRefreshesTheSkewsBeforeTheLastIterationAndResetsThemAtIt) {
    // SetUp opened a Pelkor run; RACAD needs Obdana, so the design and the chain are built again.
    TearDown();
    open(DEV_FAMILY_OBDANA);
    TAVRO_RTM_ENV rtm_env;
    FITCC_ENV::get_env()->set_rtm_env(&rtm_env);
    facade->project_options.set_option(ACF_ZIPI_RETIMING_AWARE_OPTIMIZE_TIMING, "on");
    build_chain();
    cfg_set_value("tavro_resyn_max_iterations", "2");
    EXPECT_TRUE(run(false));
    const std::string debug = debug_text();
    // The three clock terminals are those of a, b and q. With two iterations the first save comes
    // before iteration 1 and the second after it, as iteration 1 is the one before the last. The
    // single reset belongs to iteration 2.
    EXPECT_EQ(resyn_text_count(debug, "Saved skew on 3 "), 2);
    EXPECT_EQ(resyn_text_count(debug, "Reset skew on 3 clock iterms"), 1);
    EXPECT_EQ(calls_of("WATM_ENV::import_netlist"), 2u);
    EXPECT_EQ(calls_of("TDC_ACCESSORIES::release_rtm_utility"), 1u);
    // This test set up no retiming utility before the run, and none is left after it.
    EXPECT_EQ(tdc_get_accessories()->get_rtm_utility(), nullptr);
    // The local retiming environment ends with this test, so the process-wide environment must let
    // go of its address first.
    FITCC_ENV::get_env()->set_rtm_env(nullptr);
}

TEST_F(TavroResynLoop, ANegativeCountRunsNoIterationAndSaysSo) {
    cfg_set_value("tavro_resyn_max_iterations", "-1");
    // A negative count is no error: the run returns true and leaves a message with the value.
    EXPECT_TRUE(run(false));
    EXPECT_EQ(calls_of("WATM_ENV::resynthesize"), 0u);
    EXPECT_TRUE(resyn_text_has(debug_text(), "tavro_resyn_max_iterations is -1; running no iteration"));
}

TEST_F(TavroResynLoop, TheDefaultRunFoldsTheChainAndReportsTheExchange) {
    EXPECT_TRUE(run(false));
    const std::string debug = debug_text();
    EXPECT_TRUE(resyn_text_has(debug, "SYN_TAG: TAVRO_RESYN Step RESYN - running map with area recovery - opt target balanced"));
    EXPECT_TRUE(resyn_text_has(debug, "Added 2 new lcells"));
    EXPECT_TRUE(resyn_text_has(debug, "Deleted 4 existing lcells"));
    // The sink is fed by the new version of the last cell, which shows that the exchange reached
    // the register and did not stop inside the chain.
    EXPECT_EQ(sink->get_input_term_by_type(DB_PORT_D)->get_source()->get_my_node()->get_instance_name(), "fourth~watm");
    // The journal counts match the two messages: two cells in and four out, all through the design
    // object.
    EXPECT_EQ(calls_of("FITCC_DESIGN::insert_atom"), 2u);
    EXPECT_EQ(calls_of("FITCC_DESIGN::delete_atom_no_free"), 4u);
    // Two new, four removed and two changed: the sink, and the third cell, fed by the first new cell.
    EXPECT_EQ(calls_of("FITCC_ENV::indicate_that_atom_netlist_is_modified"), 8u);
}

TEST_F(TavroResynLoop, AnEngineIterationWithoutResultChangesNothingAndTheRunSucceeds) {
    cfg_set_value("tavro_resyn_max_iterations", "3");
    // The 2 picks the second engine call, the middle one of three. The engine is still asked a
    // third time, but two results are imported and the name RESYN-iter-2 never appears.
    journal_script_failure("WATM_ENV::resynthesize", 2);
    EXPECT_TRUE(run(false));
    EXPECT_EQ(calls_of("WATM_ENV::resynthesize"), 3u);
    EXPECT_EQ(calls_of("WATM_ENV::import_netlist"), 2u);
    EXPECT_EQ(steps(), (std::vector<std::string>{"Before RESYN", "RESYN-iter-1"}));
}

TEST_F(TavroResynLoop, AFailedWireLutCompletionFailsTheRunAfterEveryIteration) {
    cfg_set_value("tavro_resyn_max_iterations", "3");
    // Wire LUT completion runs once after the whole loop, so all three iterations are done before
    // it fails. Outputs come before inputs, and a failure at the outputs skips the inputs.
    journal_script_failure("FITCC_KHD_WIRELUT::insert_wirelut_to_complete_dangling_output_ports_in_design", 1);
    EXPECT_FALSE(run(false));
    EXPECT_EQ(calls_of("WATM_ENV::resynthesize"), 3u);
    EXPECT_EQ(calls_of("FITCC_KHD_WIRELUT::insert_wirelut_to_complete_dangling_output_ports_in_design"), 1u);
    EXPECT_EQ(calls_of("FITCC_KHD_WIRELUT::insert_wirelut_to_complete_dangling_input_ports_in_design"), 0u);
}

TEST_F(TavroResynLoop, InitialisationErrorsFailTheRunWithTheNetlistUntouched) {
    // The timing utility is requested before any export, so the run fails with the sink still fed
    // by the original fourth cell.
    journal_script_failure("FITCC_ENV::get_tdc_utility_or_create_if_necessary");
    EXPECT_FALSE(run(false));
    EXPECT_EQ(calls_of("WATM_ENV::export_netlist"), 0u);
    EXPECT_EQ(sink->get_input_term_by_type(DB_PORT_D)->get_source(), out(fourth));
}

TEST_F(TavroResynLoop, ReCrprIsOffWhileTheObjectLivesAndComesBackAsItWas) {
    for (const bool disabled_before : {false, true}) {
        SCOPED_TRACE(disabled_before);
        FITCC_ENV* env = FITCC_ENV::get_env();
        // The status argument is true for enabled, the opposite sense of the query below, hence
        // the negation.
        env->set_re_crpr_status(!disabled_before);
        {
            // The inner block ends the object's life, because the old state is given back when it
            // is destroyed.
            TAVRO_RESYN resyn(facade.get(), env, false);
            EXPECT_TRUE(env->is_re_crpr_disabled());
        }
        EXPECT_EQ(env->is_re_crpr_disabled(), disabled_before);
    }
}

TEST_F(TavroResynLoop, TheAutoTainterComesBackAsItWasAfterEachRequest) {
    cfg_set_on("tdc_turn_off_auto_tainter_for_resyn");
    // Three earlier states: off, on and not set.
    for (const char* before : {"off", "on", ""}) {
        SCOPED_TRACE(before);
        cfg_set_value("tdc_use_auto_tainter", before);
        TAVRO_RESYN resyn(facade.get(), FITCC_ENV::get_env(), false);
        // Constructing the object may add journal entries, so it is cleared here and the count
        // covers the one create_timing request.
        journal_clear();
        TAVRO_RESYN_ACCESS::create_timing(resyn, false);
        EXPECT_EQ(calls_of("FITCC_ENV::get_tdc_utility_or_create_if_necessary"), 1u);
        // An option that was not set must be not set afterwards too; giving it an explicit value
        // would differ from the state before.
        EXPECT_EQ(cfg_is_set("tdc_use_auto_tainter"), *before != '\0');
        EXPECT_EQ(cfg_get_value("tdc_use_auto_tainter"), before);
    }
}

// ---- The report command ----

TEST_F(TavroResynLoop, TheReportCommandComesFromTheOptionOrTheEnginesDebugState) {
    struct CASE {
        const char* name;
        RESYN_OPTIONS options;
        std::string command;
    };
    // Each case first empties the command that build_chain set. Engine debug alone picks the
    // all-clocks command, but an explicit off for all clocks turns it into plain report_timing.
    // Surrounding quotes are removed, and the one-character text of a single quote must also end
    // up empty.
    const CASE cases[] = {
        {"all clocks", {{"watm_resyn_sta_cmd", ""}, {"tavro_watm_report_all_clocks", "on"}}, RESYN_TEXT::ALL_CLOCKS_COMMAND},
        {"engine debug", {{"watm_resyn_sta_cmd", ""}, {"watm_debug", "on"}, {"tavro_watm_report_all_clocks", "off"}},
         "report_timing"},
        {"engine debug alone", {{"watm_resyn_sta_cmd", ""}, {"watm_debug", "on"}}, RESYN_TEXT::ALL_CLOCKS_COMMAND},
        {"quoted", {{"watm_resyn_sta_cmd", "\"report_timing\""}}, "report_timing"},
        {"one quote", {{"watm_resyn_sta_cmd", "\""}}, ""},
        {"two quotes", {{"watm_resyn_sta_cmd", "\"\""}}, ""},
        {"nothing", {{"watm_resyn_sta_cmd", ""}}, ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, value] : c.options) cfg_set_value(name, value);
        // The command is settled during construction, so the options must be set before this line.
        TAVRO_RESYN resyn(facade.get(), FITCC_ENV::get_env(), false);
        EXPECT_EQ(TAVRO_RESYN_ACCESS::sta_cmd(resyn), c.command);
        EXPECT_TRUE(resyn_text_has(debug_text(), "The tcl command to run is: " + c.command));
        for (const auto& option : c.options) cfg_set_value(option.first, "");
    }
}

TEST_F(TavroResynLoop, AFailingReportCommandIsShownAndTheRunGoesOn) {
    // The report is only informative: a Tcl error is copied to the debug output, and the
    // iteration's result is still imported.
    cfg_set_value("watm_resyn_sta_cmd", "no_such_command_here");
    EXPECT_TRUE(run(false));
    EXPECT_TRUE(resyn_text_has(debug_text(), "no_such_command_here"));
    EXPECT_TRUE(resyn_text_has(debug_text(), "Report command failed"));
    EXPECT_EQ(calls_of("WATM_ENV::import_netlist"), 1u);
}

}  // namespace
