// The route stage: it routes the placed built-in design for real, runs its steps in order as the
// options say, and run_vpr acts on exactly one of route, finalize and place.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_msg.h"
#include "comp/comp_khd.h"
#include "comp/comp_rapid.h"
#include "db/db_cdb_re.h"
#include "db/db_u2b2_cdb.h"
#include "ddb/ddb_dbcm.h"
#include "ddb/ddb_dmgr.h"
#include "expert/tavro_expert.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/route/fitter_route_segments.h"
#include "pti/tsm_pti_delays.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_route_fixture.h"
#include "tavro_small_device_run.h"
#include "test_support.h"
#include "tsm/tsm_tdb.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The steps of the route stage that the journal shows, in call order (the network-on-chip
// router's by its commit).
const std::vector<std::string> kRouteSteps = {
    "FITCC_INCREMENTAL_UTILITY::process_postfit_veskal_assignments_if_necessary",
    "PCC_PERIPH_FLOW::late_place_load",
    "FITCC_ENV::run_u2b2",
    "FITCC_ENV::delete_tdc_utility_completely",
    "HYDRA::INCREMENTAL_ROUTER::commit",
    "FITCC_KHD_WIRELUT::constrain_wireluts",
    "FMAIN_VPR_FACADE::run_place_fixup_with_resynthesis",
    "FITCC_ENV::set_re_crpr_status",
    "FITCC_INCREMENTAL_UTILITY::show_locked_nodes",
    "FIT::TRACE::phase",
};

// Filters the journal down to the operations in kRouteSteps, keeping call order and repeats, so a
// test can compare a whole sequence at once. An operation missing from that list is dropped
// silently; a new step has to be added there before these tests can see it.
std::vector<std::string> route_steps() {
    std::vector<std::string> found;
    for (const std::string& operation : journal_operations())
        if (std::find(kRouteSteps.begin(), kRouteSteps.end(), operation) != kRouteSteps.end()) found.push_back(operation);
    return found;
}

// Each comparison adds 0 or 1, so the result is the number of matching records since the report
// was last cleared. A test that routes more than once must clear the report between runs to expect
// 1 again.
int routing_end_messages() {
    int count = 0;
    for (const MSG_RECORD& record : msg_get_default_report()->records()) count += record.id_name == "ITAVRO_FITTER_ROUTING_END";
    return count;
}

class TavroRouteStage : public TAVRO_ROUTE_FIXTURE {
protected:
    void SetUp() override {
        open_placed_run(DEV_FAMILY_PELKOR);
        // Messages posted while the placed run was being opened are dropped here, so that
        // routing_end_messages() counts only what the test itself causes.
        msg_get_default_report()->clear();
    }
};

TEST_F(TavroRouteStage, RoutesThePlacedDesignForReal) {
    ASSERT_TRUE(tavro_global_route());
    ASSERT_TRUE(tavro_route());
    // routing_problem() answers with a text, and an empty one means that it found nothing wrong.
    // The check on the nodes goes with it, so that a routing with nothing in it does not pass as a
    // good one.
    EXPECT_EQ(routing_problem(routing(), *design->netlist), "");
    EXPECT_FALSE(routing().nodes.empty());
    EXPECT_EQ(routing_end_messages(), 1);
    EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
}

TEST_F(TavroRouteStage, TheTimingNetlistAfterRoutingCarriesTheRoutedDelays) {
    // The timing utility is requested before routing, so what is compared below is a timing
    // netlist that existed across the routing and not one first requested afterwards.
    FITCC_ENV::get_env()->get_tdc_utility_or_create_if_necessary(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 3, 5, false,
                                                                 false, false, false, nullptr, false, false);
    ASSERT_TRUE(tavro_route());
    const TDB_NETLIST* timing = TDB_MANAGER::get()->get_tdb_netlist();
    ASSERT_NE(timing, nullptr);
    std::vector<TDB_TIMING_MODEL> models;
    timing->get_corner_manager()->get_loaded_timing_models(models);
    // Without a loaded model the innermost loop would compare nothing while the sink count still
    // rose, and the test would pass empty.
    ASSERT_FALSE(models.empty());
    int compared = 0;
    for (const ROUTE_SEGMENT& segment : read_route_segments(routing()))
        for (const CDB_ATOM_ITERM* sink : segment.sinks) {
            const TDB_EDGE* edge = timing->get_ic_edge_to_iterm(sink);
            // Sinks without an interconnect edge in the timing netlist have nothing to compare.
            // The final check on the count makes sure that not all sinks were skipped this way.
            if (!edge) continue;
            for (const TDB_TIMING_MODEL& model : models) {
                TDB_4_DELAYS routed{};
                // The expected delays are worked out from the routing itself for the same timing
                // model, then held against the edge's delays at the internal corner which that
                // model maps to.
                ASSERT_TRUE(PTI_CORNER_DELAYS(model).routed_delay(routing(), sink, routed));
                EXPECT_EQ(edge->get_4_delays(timing->get_corner_manager()->get_internal_corner(model)), routed)
                    << sink->get_my_node()->get_instance_name() << " " << model.get_debug_string();
            }
            ++compared;
        }
    EXPECT_GT(compared, 0);
}

TEST_F(TavroRouteStage, ThePrototypeFitRouterRoutesAndRepopulatesTheLeimZipisThroughTheChangeManager) {
    cfg_set_on("tavro_prototype_fit_router");
    ASSERT_TRUE(TAVRO_EXPERT::get()->route());
    EXPECT_EQ(routing_problem(routing(), *design->netlist), "");
    const std::vector<std::string> found = route_steps();
    // This step is one that run_vpr journals, so its absence shows that run_vpr was not entered.
    EXPECT_EQ(std::count(found.begin(), found.end(), "FITCC_KHD_WIRELUT::constrain_wireluts"), 0) << "run_vpr does not run";
    EXPECT_EQ(journal_entries_starting_with("VCM::implement").at(0).arguments, "FIT router LEIM zipi repop");

    journal_clear();
    // A failed change is not reported as a false result, as a failed step of the normal route is:
    // it raises an internal error that names the condition.
    journal_script_failure("VCM::implement");
    EXPECT_INTERNAL_ERROR(TAVRO_EXPERT::get()->route(), "leim_zipi_repop_successed");
}

TEST_F(TavroRouteStage, RunsItsStepsInOrderAsTheOptionsSay) {
    struct CASE {
        const char* what;
        std::vector<const char*> options_on;
        bool fixup = false;
        bool fixup_bsyn = false;
        std::vector<std::string> steps;
    };
    // What run_vpr adds to the journal when no resynthesis is asked for. The resynthesis case
    // cannot use this list, because its extra step falls between the first and the second entry,
    // so that case spells out the whole sequence and passes an empty middle part.
    const std::vector<std::string> run_vpr_steps = {"FITCC_KHD_WIRELUT::constrain_wireluts",
                                                    "FITCC_ENV::set_re_crpr_status",
                                                    "FITCC_INCREMENTAL_UTILITY::show_locked_nodes"};
    // Joins three parts into one expected sequence. The head is taken by value, so appending to it
    // leaves the caller's lists alone. The default case gives 2 + 3 + 1 = 6 steps; without
    // post-route operations the tail is empty and 5 remain.
    auto with = [](std::vector<std::string> head, const std::vector<std::string>& middle, std::vector<std::string> tail) {
        head.insert(head.end(), middle.begin(), middle.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // Taken by position, so this step must stay first in kRouteSteps; reordering that list would
    // change the expected sequence of every case here.
    const std::string veskal = kRouteSteps[0];
    const std::vector<CASE> cases = {
        {"default", {}, false, false, with({veskal, "FITCC_ENV::run_u2b2"}, run_vpr_steps, {"FIT::TRACE::phase"})},
        {"timing data after the graph", {"vpr_load_timing_data_after_building_rr_graph"}, false, false,
         with({veskal, "FITCC_ENV::run_u2b2", "FITCC_ENV::delete_tdc_utility_completely"}, run_vpr_steps,
              {"FIT::TRACE::phase"})},
        {"network-on-chip router", {"tavro_prototype_noc"}, false, false,
         with({veskal, "FITCC_ENV::run_u2b2", "HYDRA::INCREMENTAL_ROUTER::commit"}, run_vpr_steps, {"FIT::TRACE::phase"})},
        {"no post-route operations", {"tavro_skip_post_route_ops"}, false, false,
         with({veskal, "FITCC_ENV::run_u2b2"}, run_vpr_steps, {})},
        {"place fix-up flow", {}, true, false,
         with({veskal, "PCC_PERIPH_FLOW::late_place_load", "FITCC_ENV::run_u2b2"}, run_vpr_steps, {"FIT::TRACE::phase"})},
        {"place fix-up with resynthesis", {}, true, true,
         with({veskal, "PCC_PERIPH_FLOW::late_place_load", "FITCC_ENV::run_u2b2", "FITCC_KHD_WIRELUT::constrain_wireluts",
               "FMAIN_VPR_FACADE::run_place_fixup_with_resynthesis", "FITCC_ENV::set_re_crpr_status",
               "FITCC_INCREMENTAL_UTILITY::show_locked_nodes"},
              {}, {"FIT::TRACE::phase"})},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        journal_clear();
        // The cases share one run, so settings left by the case before are reset first, and then
        // the two flags of this case are applied.
        rapid_recompile_reset();
        rapid_recompile_settings().place_fixup_flow = c.fixup;
        rapid_recompile_settings().place_fixup_bsyn = c.fixup_bsyn;
        for (const char* option : c.options_on) cfg_set_on(option);
        EXPECT_TRUE(TAVRO_EXPERT::get()->route());
        EXPECT_EQ(route_steps(), c.steps);
        // An option left on would leak into the next case: tavro_prototype_noc, for instance,
        // would add its commit to the sequences that follow. The checks above are EXPECT and not
        // ASSERT, so a mismatch does not jump over this.
        for (const char* option : c.options_on) cfg_set_value(option, "");
    }
}

TEST_F(TavroRouteStage, AFailedStepKeepsTheRouterFromRunningButNotThePostRouteOperationsOrTheMessage) {
    struct CASE {
        const char* failing;
        bool fixup;
    };
    for (const CASE& c : {CASE{"FITCC_INCREMENTAL_UTILITY::process_postfit_veskal_assignments_if_necessary", false},
                          CASE{"HYDRA::INCREMENTAL_ROUTER::commit", false}, CASE{"PCC_PERIPH_FLOW::late_place_load", true}}) {
        SCOPED_TRACE(c.failing);
        journal_clear();
        msg_get_default_report()->clear();
        // Late placement loading belongs to the place fix-up flow only, so the case that makes it
        // fail has to switch that flow on to reach it.
        rapid_recompile_settings().place_fixup_flow = c.fixup;
        // On in every case, so that a missing commit means that an earlier failure stopped the
        // stage and not that the router was off.
        cfg_set_on("tavro_prototype_noc");
        journal_script_failure(c.failing);
        EXPECT_FALSE(TAVRO_EXPERT::get()->route());
        const std::vector<std::string> found = route_steps();
        EXPECT_EQ(std::count(found.begin(), found.end(), "FITCC_KHD_WIRELUT::constrain_wireluts"), 0);
        const std::string noc_commit = "HYDRA::INCREMENTAL_ROUTER::commit";
        // The commit is expected once when it is itself the failing step and not at all after the
        // other two failures. Since noc_commit is a std::string, the comparison is by content and
        // not by pointer, and its bool result serves as the count 1 or 0.
        EXPECT_EQ(std::count(found.begin(), found.end(), noc_commit), c.failing == noc_commit);
        EXPECT_EQ(found.back(), "FIT::TRACE::phase") << "the post-route operations run with a false flag";
        EXPECT_EQ(routing_end_messages(), 1);
    }
}

TEST_F(TavroRouteStage, PortTranslationRunsAgainOnlyAfterANetlistChange) {
    // The scripted answers of the two runs differ only in their first field. With 1 there the
    // stage succeeds; with 0 on the second run it stops with an internal error about
    // netlist_changed.
    journal_script_value("FITCC_INCREMENTAL_UTILITY::process_postfit_veskal_assignments_if_necessary", "1,1");
    EXPECT_TRUE(TAVRO_EXPERT::get()->route());
    journal_clear();
    journal_script_value("FITCC_INCREMENTAL_UTILITY::process_postfit_veskal_assignments_if_necessary", "0,1");
    EXPECT_INTERNAL_ERROR(TAVRO_EXPERT::get()->route(), "netlist_changed");
}

TEST_F(TavroRouteStage, TheRouteExportsPassTheStagesResultOnAndNeedARun) {
    journal_script_failure("FITCC_KHD_WIRELUT::constrain_wireluts");
    EXPECT_FALSE(tavro_route());
    // Both flags start as true, so finding them false afterwards proves that the export wrote to
    // them even though it returned false.
    bool out1 = true, out2 = true;
    EXPECT_FALSE(tavro_bsyn_post_route_fixup_iter(true, false, out1, out2));
    EXPECT_FALSE(out1 || out2);
    // From here on there is no run, and each export must raise the internal error instead of
    // returning false.
    tavro_shutdown_fitter();
    EXPECT_INTERNAL_ERROR(tavro_global_route(), "exists()");
    EXPECT_INTERNAL_ERROR(tavro_route(), "exists()");
    EXPECT_INTERNAL_ERROR(tavro_bsyn("vpr_postlude"), "exists()");
    EXPECT_INTERNAL_ERROR(tavro_bsyn_post_route_fixup_iter(true, false, out1, out2), "exists()");
}

TEST_F(TavroRouteStage, WhenEveryPartitionSkipsTheFitterNothingRunsAndNothingIsPosted) {
    // Skipping counts as success but leaves no trace: neither the post-route trace phase nor the
    // end message appears, whereas after a failed step both still do.
    rapid_recompile_settings().skippable_snapshots.insert(KHD_SNAPSHOT::FINAL);
    EXPECT_TRUE(tavro_route());
    EXPECT_TRUE(route_steps().empty());
    EXPECT_EQ(routing_end_messages(), 0);
}

TEST_F(TavroRouteStage, RunVprActsOnOneModeInOrderOfPrecedence) {
    struct CASE {
        bool route, finalize, place;
        int place_mode;
        const char* user_tag;         // of the facade's bin; "" for none
        bool resynthesis;             // the place fix-up with resynthesis ran
    };
    // Route wins over finalize, and finalize over place. The first two rows ask for place mode 2
    // as well and still expect no resynthesis, so the mode counts only when place is the one
    // chosen; there mode 2 runs the resynthesis and mode 1 does not.
    const CASE cases[] = {
        {true, true, true, 2, "Route Core", false},
        {false, true, true, 2, "Finalize Core", false},
        {false, false, true, 1, "", false},
        {false, false, true, 2, "", true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.route << c.finalize << c.place << c.place_mode);
        journal_clear();
        GEN_PROFILE_BINS::reset();
        EXPECT_TRUE(TAVRO_EXPERT::get()->run_vpr(c.route, c.finalize, c.place, c.place_mode));
        std::vector<std::string> tags;
        for (const GEN_PROFILE_EVENT& event : GEN_PROFILE_BINS::events())
            if (!event.user_tag.empty() && event.kind == GEN_PROFILE_EVENT::OPEN) tags.push_back(event.user_tag);
        // An empty tag has the terminating zero as its first character, which selects the empty
        // list. Whole lists are compared, so a second tagged bin would fail the case too.
        EXPECT_EQ(tags, c.user_tag[0] ? std::vector<std::string>{c.user_tag} : std::vector<std::string>{});
        const std::vector<std::string> found = route_steps();
        EXPECT_EQ(std::count(found.begin(), found.end(), "FMAIN_VPR_FACADE::run_place_fixup_with_resynthesis"),
                  c.resynthesis ? 1 : 0);
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
    }
    // Asking for no mode at all is a caller's error and raises an internal error, not a false
    // result.
    EXPECT_INTERNAL_ERROR(TAVRO_EXPERT::get()->run_vpr(false, false, false, 1),
                          "must run at least one place, route, or finalize");
}

TEST_F(TavroRouteStage, AFailedPreludeSkipsTheFacadeAndSaysWhy) {
    cfg_set_on("debug_msg");
    journal_script_failure("FITCC_KHD_WIRELUT::constrain_wireluts");
    EXPECT_FALSE(TAVRO_EXPERT::get()->run_vpr(true, false, false, 1));
    // Compared with a successful run, FITCC_ENV::set_re_crpr_status is gone, but the locked nodes
    // are still shown: that step runs on the failure path as well.
    EXPECT_EQ(route_steps(), (std::vector<std::string>{"FITCC_KHD_WIRELUT::constrain_wireluts",
                                                       "FITCC_INCREMENTAL_UTILITY::show_locked_nodes"}));
    EXPECT_EQ(journal_entries_starting_with("FITCC_INCREMENTAL_UTILITY::show_locked_nodes").at(0).arguments,
              "false, false");
    EXPECT_NE(debug_text().find("Failed in TAVRO_EXPERT::run_vpr() because\nvpr_prelude failed\nFinished placement and routing."),
              std::string::npos);
    cfg_set_value("debug_msg", "");
}

}  // namespace

namespace {

// The route stage on a run without a design of its own: only the device family matters.
struct TavroRouteStagePerFamily : TAVRO_SMALL_DEVICE_RUN {};

TEST_F(TavroRouteStagePerFamily, RoutingGoesBackToPartitionsWithoutRoutingOnlyForTwoFamilies) {
    struct CASE {
        DEV_FAMILY_ENUM family;
        bool partition_without_routing;
        bool pushed;
    };
    // The third row differs from the first two only in its family, and the fourth from the first
    // only in having no partition, so each condition is shown to be necessary by itself.
    const CASE cases[] = {
        {DEV_FAMILY_PELKOR, true, true},
        {DEV_FAMILY_CORVANE, true, true},
        {DEV_FAMILY_OBDANA, true, false},
        {DEV_FAMILY_PELKOR, false, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.family << (c.partition_without_routing ? ", a partition" : ", none"));
        open_run(c.family);
        KHD_DESIGN* design = KHD_ROOT::get()->create_design("");
        if (c.partition_without_routing) design->create_partition("top", nullptr, nullptr, new CDB_ATOM_NETLIST("top"));
        GEN_PROFILE_BINS::reset();
        EXPECT_TRUE(TAVRO_EXPERT::get()->route());
        // The opened profile bin is the only evidence used: the test shows whether the push was
        // entered, not what it moved.
        EXPECT_EQ(profile_bin_opened("rudi_push_routing_to_partitions"), c.pushed);
        // Called by hand to close this case's run before the next one is opened. The framework
        // calls it once more after the test body, so it has to bear being called with the run
        // already closed.
        TearDown();
    }
}

}  // namespace
