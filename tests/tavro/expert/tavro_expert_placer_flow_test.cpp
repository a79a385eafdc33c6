// The placer flow: its steps per family and option, the prelude and postlude around it, the
// failure of each step, and the placement that the suite's placer really makes.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_tst.h"
#include "ddb/ddb_dmgr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_prefit_ops.h"
#include "fitter/fmain/fitter_pca.h"
#include "tavro_place_fixture.h"
#include "test_support.h"

namespace {

// The recorded calls that mark the flow's steps.
const std::vector<std::string> kFlowSteps = {
    "PTI_DEM::shutdown",
    "FITCC_DESIGN::destroy_all_softlocked_constraints",
    "FITCC_KHD_WIRELUT::constrain_wireluts",
    "CCLK::init_pr",
    "FMAIN_VPR_FACADE::run_pre_placement",
    "flabs_run",
    "FRAMS::create_pre_place_unoc_constraints",
    "FMAIN_VPR_FACADE::run_post_placement_resynthesis",
    "FSAC_FF_REGISTER_PACKER_OP::FSAC_FF_REGISTER_PACKER_OP",
    "FSAC::pack_registers_opportunistically_simplified",
    "FSAC_FF_REGISTER_PACKER_OP::~FSAC_FF_REGISTER_PACKER_OP",
    "PCA::KI::create_device",
    "PCA::run_pca",
    "CUT_SIMPLE_FCD_ROUTER::work",  // port translation's router of dedicated connections
    "FIT::TRACE::phase",  // the physical MAC merge begins
    "RTM_UTILITY::depopulate",  // the retiming engine's, on a family with the retimer
    "FIT::pretty_echo",
    "FRAMS::place_unocs",
    "flabs_clustering",
};

// A null holder makes the flow create the device data itself, which is why PCA::KI::create_device
// stands before PCA::run_pca in the expected lists. The deleter does nothing, as there is nothing
// to free.
TAVRO_PCA_DEVICE_HOLDER no_device_data() { return TAVRO_PCA_DEVICE_HOLDER(nullptr, [](PCA::DEVICE_DATA*) {}); }

// These tests call the flow directly, without the stage's trace, status and cache steps around it.
// The calls are then compared with expected lists in recorded order, repeats included: flabs_run
// appears twice where the flow gathers again after the merge.
struct TavroPlacerFlow : TAVRO_PLACE_FIXTURE {
    bool run_place() { return expert()->run_place(no_device_data()); }
    static std::vector<std::string> flow_steps() { return calls_among(kFlowSteps); }
};

// Each expected list is put together from named groups of calls. For family 15 with no options it
// is prelude 3, standalone 3, check 2, merge 1 and regather 2, so 11 calls. Family 29 by default
// adds 3 for early packing, 1 for the router and 1 for the depopulation, which gives 16.
TEST_F(TavroPlacerFlow, RunsItsStepsPerFamilyAndOptionAndPlacesEveryAtom) {
    const std::vector<std::string> prelude = {"PTI_DEM::shutdown", "FITCC_DESIGN::destroy_all_softlocked_constraints",
                                              "FITCC_KHD_WIRELUT::constrain_wireluts"};
    const std::vector<std::string> standalone = {"flabs_run", "FRAMS::create_pre_place_unoc_constraints",
                                                 "FMAIN_VPR_FACADE::run_post_placement_resynthesis"};
    const std::vector<std::string> check = {"PCA::KI::create_device", "PCA::run_pca"};
    const std::vector<std::string> merge = {"FIT::TRACE::phase"};
    // On family 29 the merge is followed by the retiming engine's depopulation, so these cases use
    // this list in place of the plain merge.
    const std::vector<std::string> merge_depopulate = {"FIT::TRACE::phase",
                                                       "RTM_UTILITY::depopulate"};
    const std::vector<std::string> regather = {"flabs_run", "FRAMS::place_unocs"};
    // Early RAM register packing: on by default where the zipi retimer is (family 29).
    const std::vector<std::string> early_packing = {"FSAC_FF_REGISTER_PACKER_OP::FSAC_FF_REGISTER_PACKER_OP",
                                                    "FSAC::pack_registers_opportunistically_simplified",
                                                    "FSAC_FF_REGISTER_PACKER_OP::~FSAC_FF_REGISTER_PACKER_OP"};
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const std::vector<std::string>& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    struct CASE {
        const char* name;
        DEV_FAMILY_ENUM family;
        std::vector<std::pair<std::string, std::string>> options;
        std::vector<std::string> expected;
        // Cases that leave this out also test something: the message must then be absent.
        bool translates = false;  // "Port translation begins" printed
    };
    // Family 52 never calls flabs_run here, so its lists have neither the standalone group nor the
    // regather group; FRAMS::place_unocs alone follows the merge.
    const CASE cases[] = {
        {"family 15", DEV_FAMILY_CORVANE, {}, join({prelude, standalone, check, merge, regather})},
        {"family 52: no state, the facade's pre-placement",
         DEV_FAMILY_PELKOR,
         {},
         join({prelude, {"CCLK::init_pr", "FMAIN_VPR_FACADE::run_pre_placement",
                         "FMAIN_VPR_FACADE::run_post_placement_resynthesis"},
               check, merge, {"FRAMS::place_unocs"}})},
        {"family 29: translation after the check", DEV_FAMILY_OBDANA, {},
         join({prelude, standalone, early_packing, check, {"CUT_SIMPLE_FCD_ROUTER::work"}, merge_depopulate, regather}),
         true},
        {"family 29: translation after placement",
         DEV_FAMILY_OBDANA,
         {{"tavro_port_translation_post_pca", "off"}},
         join({prelude, standalone, early_packing, check, merge_depopulate, regather})},
        {"family 29: translation before placement, no engine reload",
         DEV_FAMILY_OBDANA,
         {{"tavro_port_translation_before_placement", "off"}},
         join({{"FITCC_DESIGN::destroy_all_softlocked_constraints", "FITCC_KHD_WIRELUT::constrain_wireluts"},
               standalone, early_packing, check, merge_depopulate, regather}),
         true},
        {"softlocks kept", DEV_FAMILY_CORVANE, {{"fitcc_destroy_softlocks_before_vpr", "off"}},
         join({{"PTI_DEM::shutdown", "FITCC_KHD_WIRELUT::constrain_wireluts"}, standalone, check, merge, regather})},
        {"early RAM register packing",
         DEV_FAMILY_CORVANE,
         {{"run_regpack_after_bsyn_again", "on"}},
         join({prelude, standalone, early_packing, check, merge, regather})},
        {"echoes around the re-gather",
         DEV_FAMILY_CORVANE,
         {{"fit_print_echo_files", "on"}},
         join({prelude, standalone, check, merge,
               {"FIT::pretty_echo", "flabs_run", "FIT::pretty_echo", "FRAMS::place_unocs"}})},
        {"clustering before the final placement", DEV_FAMILY_CORVANE, {{"flabs_clustering", "on"}},
         join({prelude, standalone, check, merge, regather, {"flabs_clustering"}})},
        {"family 52: clustering of the empty state",
         DEV_FAMILY_PELKOR,
         {{"flabs_clustering", "on"}},
         join({prelude, {"CCLK::init_pr", "FMAIN_VPR_FACADE::run_pre_placement",
                         "FMAIN_VPR_FACADE::run_post_placement_resynthesis"},
               check, merge, {"FRAMS::place_unocs", "flabs_clustering"}})},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop itself never resets an option, so it depends on this teardown to drop those of
        // the case before. The case that keeps the softlocks, for example, is followed by one that
        // expects them destroyed again.
        TearDown();
        for (const auto& [name, value] : c.options) cfg_set_value(name, value);
        cfg_set_value("debug_msg", "on");
        cfg_set_value("tavro_verbose_port_translation", "on");
        // The options are set before the start, so they already hold while the run is being set
        // up.
        start(c.family);
        // Lines printed during the start are dropped, so the search for the port translation
        // message covers the flow alone.
        msg_clear_debug_lines();
        EXPECT_TRUE(run_place());
        EXPECT_EQ(flow_steps(), c.expected);
        EXPECT_EQ(debug_text().find("Port translation begins") != std::string::npos, c.translates);
        EXPECT_TRUE(every_core_atom_placed());
    }
}

}  // namespace

namespace {

// Debug messages are turned on because the failure test looks for the flow's explanation in the
// debug text.
struct TavroPlacerFlowFamily15 : TavroPlacerFlow {
    void SetUp() override {
        start(DEV_FAMILY_CORVANE);
        cfg_set_value("debug_msg", "on");
    }
};

TEST_F(TavroPlacerFlowFamily15, AFailingStepEndsTheFlowAndThePostludeStillRuns) {
    struct CASE {
        const char* failing;
        const char* explanation;
        const char* first_skipped;  // null: the failing step is the last
        std::vector<std::pair<std::string, std::string>> options;
    };
    // Each first_skipped names a call that the flow would otherwise have reached with the same
    // options. Clustering is switched on for the FRAMS::place_unocs case for that reason: with its
    // default setting on this family it is not called, and its absence would prove nothing.
    const CASE cases[] = {
        {"FITCC_KHD_WIRELUT::constrain_wireluts", "vpr_prelude failed", "flabs_run", {}},
        {"flabs_run", "run_vpr() failed", "FRAMS::create_pre_place_unoc_constraints", {}},
        {"FMAIN_VPR_FACADE::run_post_placement_resynthesis", "run_vpr() failed", "PCA::run_pca", {}},
        {"FSAC::pack_registers_opportunistically_simplified", "run_vpr() failed", "PCA::run_pca",
         {{"run_regpack_after_bsyn_again", "on"}}},
        {"FRAMS::place_unocs", "run_vpr() failed", "flabs_clustering", {{"flabs_clustering", "on"}}},
        {"flabs_clustering", "run_vpr() failed", nullptr, {{"flabs_clustering", "on"}}},
    };
    // The status is written only in regression mode, so without this it would stay "ON" and the
    // comparison with "FAILED" would not hold.
    tst_set_regtest_mode(true);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.failing);
        journal_clear();
        for (const auto& [name, value] : c.options) cfg_set_value(name, value);
        // The status has to be set again for each case, because the previous one left "FAILED" and
        // the flow replaces nothing but "ON".
        tst_set_general_value("KFIT_VPR_STATUS", "ON");
        journal_script_failure(c.failing);
        EXPECT_FALSE(run_place());
        if (c.first_skipped) {
            EXPECT_EQ(calls_of(c.first_skipped), 0);
        }
        EXPECT_NE(debug_text().find(std::string("Failed in TAVRO_EXPERT::run_vpr() because\n") +
                                    c.explanation),
                  std::string::npos);
        std::string status;
        EXPECT_TRUE(tst_get_general_value("KFIT_VPR_STATUS", status));
        EXPECT_EQ(status, "FAILED");
        // Leaving early must still close the profile bins that were opened on the way in.
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
        // The cases share one run with no teardown between them, so each option is put back to
        // unset here. Packing left on would otherwise carry over into the later cases.
        for (const auto& option : c.options) cfg_set_value(option.first, "");
    }
    tst_set_regtest_mode(false);
}

// A failed depopulation does not come back as a false result like the other failing steps; it
// stops the flow with an internal error. Family 29 is needed because the expected lists show the
// call on that family and not on 15 or 52.
TEST_F(TavroPlacerFlow, DepopulationThatFailsIsAnInternalError) {
    TearDown();
    start(DEV_FAMILY_OBDANA);
    journal_script_failure("RTM_UTILITY::depopulate");
    EXPECT_INTERNAL_ERROR(run_place(), "result");
}

// The partitioner leaves its positions as the atoms' early placement, not on sites: the check
// takes them and the suite's placer then places every atom.
TEST_F(TavroPlacerFlowFamily15, APartitionerPlacementPassesTheCheckAndThePlacerPlacesEveryAtom) {
    cfg_set_value("part_instead_of_apl_ble", "on");
    EXPECT_TRUE(run_place());
    EXPECT_EQ(calls_of("PCA::run_pca"), 1);
    EXPECT_TRUE(every_core_atom_placed());
}

TEST_F(TavroPlacerFlowFamily15, ThePlacementCheckFailsTheFlowWhenAtomsAreLeftUnplaced) {
    cfg_set_value("part_instead_of_apl_ble", "on");
    cfg_set_value("tavro_part_update_placement", "0");  // the partitioner writes no positions back
    cfg_set_value("flabs_clustering", "off");
    // The check itself does run, once, and its failure ends the flow before the physical MAC merge
    // begins, so no trace phase is recorded. The test above differs in letting the partitioner
    // write its positions, and there the check passes.
    EXPECT_FALSE(run_place());
    EXPECT_EQ(calls_of("PCA::run_pca"), 1);
    EXPECT_EQ(calls_of("FIT::TRACE::phase"), 0);
}

TEST_F(TavroPlacerFlowFamily15, DeviceDataHandedOverIsUsedInsteadOfMadeAgain) {
    // The argument's own create_device call is recorded as well. A total of one therefore means
    // that the flow made none, while a flow that ignored the holder would bring it to two.
    EXPECT_TRUE(expert()->run_place(PCA::KI::create_device(DMGR_UTILITY::get_current_device())));
    EXPECT_EQ(calls_of("PCA::KI::create_device"), 1);  // the call above
    EXPECT_EQ(calls_of("PCA::run_pca"), 1);
}

TEST_F(TavroPlacerFlowFamily15, ANetlistReuseUtilityLocksNodesAroundTheFlowOutsideChangeCompiles) {
    const std::vector<std::string> reuse_calls = {
        "FITCC_INCREMENTAL_UTILITY::is_empty_flow_enabled", "FITCC_INCREMENTAL_UTILITY::hide_locked_nodes",
        "FITCC_INCREMENTAL_UTILITY::create_postfit_rcf", "FITCC_INCREMENTAL_UTILITY::save_rcf_for_retry",
        "FITCC_INCREMENTAL_UTILITY::show_locked_nodes"};
    FITCC_INCREMENTAL_UTILITY netlist_reuse;
    // The environment is given the address of a local object, so the pointer is set back to null
    // at the end of the test, before that object goes out of scope.
    expert()->get_env()->set_netlist_reuse_utility(&netlist_reuse);
    struct CASE {
        const char* name;
        bool empty_flow;
        bool change_compile;
        std::vector<std::string> expected;
    };
    // An enabled empty flow gives all five calls. When the query answers false, hide_locked_nodes
    // drops out and four remain. A change compile leaves only show_locked_nodes. That case has to
    // be last, since nothing turns the run back into an ordinary compile.
    const CASE cases[] = {
        {"empty flow", true, false, reuse_calls},
        {"no empty flow", false, false, {reuse_calls[0], reuse_calls[2], reuse_calls[3], reuse_calls[4]}},
        {"change compile", true, true, {reuse_calls[4]}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.change_compile) restart_as_change_compile(false);
        journal_clear();
        // A scripted failure makes the query return false, which stands for an empty flow that is
        // not enabled.
        if (!c.empty_flow) journal_script_failure(reuse_calls[0]);
        EXPECT_TRUE(run_place());
        EXPECT_EQ(calls_among(reuse_calls), c.expected);
        const std::vector<JOURNAL_ENTRY> shown = journal_entries_starting_with(reuse_calls[4]);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].arguments, "true, false");
    }
    expert()->get_env()->set_netlist_reuse_utility(nullptr);
}

TEST_F(TavroPlacerFlowFamily15, AChangeCompileThatSkipsPlacementPostsItAndSucceeds) {
    // With true the change compile skips placement, whereas the reuse test passes false. The
    // prelude still runs, so the wirelut constraint is recorded once, and run_place() returns true
    // with atoms unplaced: its result alone does not prove a placement.
    restart_as_change_compile(true);
    EXPECT_TRUE(run_place());
    EXPECT_TRUE(was_posted("ITAVRO_FITCC_ECO_SKIP_VPR_ON"));
    EXPECT_EQ(calls_of("FITCC_KHD_WIRELUT::constrain_wireluts"), 1);
    EXPECT_EQ(calls_of("flabs_run"), 0);
    EXPECT_FALSE(every_core_atom_placed());
}

TEST_F(TavroPlacerFlowFamily15, ACustomerBuildPlacesOnlyWithAdvancedOptimisationOrRapidRecompile) {
    // This switch is global and outlives the fixture's run, so the test turns it off again at the
    // end. The refusal comes before flabs_run, posts its own error and still leaves the profile
    // bins balanced.
    gen_set_debug_is_customer_build(true);
    journal_script_value("FMAIN_VPR_FACADE::is_apo_enabled", "false");
    EXPECT_FALSE(run_place());
    EXPECT_TRUE(was_posted("ETAVRO_TAVRO_APL_NOT_ENABLED"));
    EXPECT_EQ(calls_of("flabs_run"), 0);
    EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());

    journal_clear();
    journal_script_value("FMAIN_VPR_FACADE::is_apo_enabled", "true");
    EXPECT_TRUE(run_place());
    gen_set_debug_is_customer_build(false);
}

TEST_F(TavroPlacerFlowFamily15, PlacementStatusIsWrittenOnlyOverOnInRegressionMode) {
    struct CASE {
        bool regression;
        const char* before;  // null: unset
        bool placed;
        const char* after;   // null: unset
    };
    // The value must be exactly "ON": lower-case "on" is left alone, as is an unset status or an
    // "ON" outside regression mode.
    const CASE cases[] = {
        {true, "ON", true, "SUCCESS"}, {true, "ON", false, "FAILED"}, {true, "on", true, "on"},
        {true, nullptr, true, nullptr}, {false, "ON", true, "ON"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.before ? c.before : "unset") + (c.regression ? " regression" : ""));
        tst_set_regtest_mode(c.regression);
        tst_set_general_value("KFIT_VPR_STATUS", c.before ? c.before : "");
        std::string reset;
        if (!c.before) {
            // Unset is made by storing an empty string, so a read that fails and a read that gives
            // an empty string both count as unset. The check after the run applies the same rule.
            ASSERT_FALSE(tst_get_general_value("KFIT_VPR_STATUS", reset) && !reset.empty());
        }
        journal_clear();
        if (!c.placed) journal_script_failure("FRAMS::place_unocs");
        EXPECT_EQ(run_place(), c.placed);
        std::string status;
        const bool has = tst_get_general_value("KFIT_VPR_STATUS", status) && !status.empty();
        EXPECT_EQ(has, c.after != nullptr);
        if (c.after) {
            EXPECT_EQ(status, c.after);
        }
    }
    tst_set_regtest_mode(false);
}

// The two failures together fix the order on family 52. With CCLK::init_pr failing, the facade's
// pre-placement is not reached; with the wirelut constraint failing, CCLK::init_pr is not reached
// either. So the constraint comes first, then the clock, then pre-placement.
TEST_F(TavroPlacerFlow, OnFamily52ThePreludeNeedsTheConfigurationClock) {
    start(DEV_FAMILY_PELKOR);
    journal_script_failure("CCLK::init_pr");
    EXPECT_FALSE(run_place());
    EXPECT_EQ(calls_of("FMAIN_VPR_FACADE::run_pre_placement"), 0);
    journal_clear();
    journal_script_failure("FITCC_KHD_WIRELUT::constrain_wireluts");
    EXPECT_FALSE(run_place());
    EXPECT_EQ(calls_of("CCLK::init_pr"), 0);
}

}  // namespace
