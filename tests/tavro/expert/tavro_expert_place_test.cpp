// The place stage: the order of its steps, the concurrent device caches, and the status, trace and
// retiming utility put back on every path out.
#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_rapid.h"
#include "stand_in/stand_in_rendezvous.h"
#include "tavro_place_fixture.h"
#include "test_support.h"

#include <algorithm>

namespace {

// The first recorded call of the prefit operations, and of the placer flow's prelude.
constexpr const char* kPrefit = "PCC_PERIPH_FLOW::early_place_load";
constexpr const char* kPlacerFlow = "FITCC_KHD_WIRELUT::constrain_wireluts";

// The list is a filter, so its order has no bearing on the tests: steps() keeps a journal entry
// when its name is found here. The strings must match the recorded operation names exactly, and a
// call that is not listed stays invisible to the comparisons.
const std::vector<std::string> kSteps = {"FIT::TRACE::start",
                                         "FITCC_ENV::set_re_crpr_status",
                                         "PCA::KI::create_device",
                                         "PTI_DEM::get_instance",
                                         kPrefit,
                                         kPlacerFlow,
                                         "CUT_ATOM_UTIL::check_preserved_ffs_from_rtl",
                                         "FIT::TRACE::stop"};

// The tests run the stage and then read its order back from the journal. An entry shows that a
// step was reached, not that it succeeded, since a call scripted to fail is recorded too. Loops
// that run the stage again clear the journal first, because steps() reads it from the start.
struct TavroPlaceStage : TAVRO_PLACE_FIXTURE {
    void SetUp() override { start(DEV_FAMILY_CORVANE); }
    // The stage's steps in call order, the re-CRPR status with its argument; those of the placer
    // flow after its prelude are left out.
    static std::vector<std::string> steps() {
        std::vector<std::string> found;
        bool in_placer_flow = false;
        for (const JOURNAL_ENTRY& entry : journal_entries()) {
            if (std::find(kSteps.begin(), kSteps.end(), entry.operation) == kSteps.end()) continue;
            // Once the prelude's entry has been seen, listed calls are dropped until the check of
            // preserved flip-flops, which closes the placer flow's span. Otherwise listed calls
            // that the flow makes for itself, such as PCA::KI::create_device when it is handed no
            // device data, would pass as steps of the stage.
            if (in_placer_flow && entry.operation != "CUT_ATOM_UTIL::check_preserved_ffs_from_rtl") continue;
            in_placer_flow = false;
            const bool crpr = entry.operation == "FITCC_ENV::set_re_crpr_status";
            // Keeping the argument makes "re_crpr false" and "re_crpr true" different steps, so a
            // test can tell the change at the start from the value put back at the end.
            found.push_back(crpr ? "re_crpr " + entry.arguments : entry.operation);
            in_placer_flow = entry.operation == kPlacerFlow;
        }
        return found;
    }
    // The steps before the prefit operations.
    static std::vector<std::string> cache_steps() {
        std::vector<std::string> found = steps();
        // When the prefit operations were never reached, find gives end(), the erased range is
        // empty and all the steps are kept.
        found.erase(std::find(found.begin(), found.end(), kPrefit), found.end());
        return found;
    }
};

TEST_F(TavroPlaceStage, RunsItsStepsInOrderWithTheDeviceCachesBeforeThePrefitOperations) {
    EXPECT_TRUE(TAVRO_EXPERT::get()->place());
    std::vector<std::string> found = steps();
    ASSERT_EQ(found.size(), 10u);
    // The size assertion above keeps these iterators in range. Positions 2 and 3 hold the two
    // cache calls in either order, and sorting puts PCA::KI::create_device before
    // PTI_DEM::get_instance, as the expected list has them.
    std::sort(found.begin() + 2, found.begin() + 4);  // the two cache tasks run side by side
    // The placer flow reloads the delay-estimation engine before its prelude.
    EXPECT_EQ(found, (std::vector<std::string>{"FIT::TRACE::start", "re_crpr false", "PCA::KI::create_device",
                                               "PTI_DEM::get_instance", kPrefit, "PTI_DEM::get_instance",
                                               kPlacerFlow, "CUT_ATOM_UTIL::check_preserved_ffs_from_rtl",
                                               "re_crpr true", "FIT::TRACE::stop"}));
    EXPECT_TRUE(every_core_atom_placed());
}

TEST_F(TavroPlaceStage, TheStagesRetimingUtilityGetsTheRacadResynthesis) {
    EXPECT_TRUE(TAVRO_EXPERT::get()->place());
    const std::vector<JOURNAL_ENTRY> entries = journal_entries();
    const auto made = std::find_if(entries.begin(), entries.end(),
                                   [](const JOURNAL_ENTRY& e) { return e.operation == "rtm_utility_factory"; });
    ASSERT_NE(made, entries.end());
    // made[1] reads the entry right after the factory call, so one has to exist. Taking the direct
    // neighbour also pins the order: the callback is set before any other recorded call.
    ASSERT_NE(made + 1, entries.end());
    EXPECT_EQ(made[1], (JOURNAL_ENTRY{"RTM_UTILITY::set_post_route_resynthesis_callback", "function"}));
}

TEST_F(TavroPlaceStage, TheTwoDeviceCachesAreBuiltAtTheSameTime) {
    stand_in_rendezvous_arm(2);  // each cache task waits for the other
    EXPECT_TRUE(TAVRO_EXPERT::get()->place());
    // Tasks run one after the other could not meet, so this proves the overlap, which the order of
    // journal entries could not.
    EXPECT_TRUE(stand_in_rendezvous_met());
    stand_in_rendezvous_disarm();
}

TEST_F(TavroPlaceStage, TheTimingUtilityIsReadEarlyOnlyWhenAskedAndNoneExists) {
    constexpr const char* kRequest = "FITCC_ENV::get_tdc_utility_or_create_if_necessary";
    struct CASE {
        const char* name;
        bool tdc_on;
        bool utility_exists;
        const char* option;
        bool read;
    };
    // The early read needs all three conditions: the option on, timing-driven compile on and no
    // utility yet. The case with an existing utility comes last because it creates one in the
    // environment that the cases share, where it could affect a case after it.
    const CASE cases[] = {
        {"asked", true, false, "on", true},
        {"not asked", true, false, "off", false},
        {"timing-driven compile off", false, false, "on", false},
        {"utility exists", true, true, "on", false},
    };
    FITCC_ENV* env = TAVRO_EXPERT::get()->get_env();
    cfg_set_value("debug_msg", "on");
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        journal_clear();
        env->set_tdc_setting_at_start_of_stage(!c.tdc_on, c.tdc_on);
        if (c.utility_exists) {
            env->get_tdc_utility_or_create_if_necessary(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 3, 5, false, false,
                                                        false, false, nullptr, false, false);
        }
        cfg_set_value("tavro_place_read_tdc_early", c.option);
        // The utility created above goes through the very call that is counted below, so the
        // journal is emptied again to leave just the requests made by place().
        journal_clear();
        journal_script_failure(kRequest);  // no timing netlist on disc to read
        // Success is expected although the request is scripted to fail: an early read that finds
        // nothing does not fail the stage.
        EXPECT_TRUE(TAVRO_EXPERT::get()->place());
        const std::vector<JOURNAL_ENTRY> requests = journal_entries_starting_with(kRequest);
        ASSERT_EQ(requests.size(), c.read ? 1u : 0u);
        if (c.read) {
            EXPECT_EQ(requests[0].arguments.substr(0, 6), "2, 3, ");
            EXPECT_NE(debug_text().find("Reading TDC from disc early in place"), std::string::npos);
        }
    }
}

TEST_F(TavroPlaceStage, WhenEveryPartitionSkipsTheFitterNothingRuns) {
    rapid_recompile_settings().skippable_snapshots.insert(KHD_SNAPSHOT::FINAL);
    EXPECT_TRUE(TAVRO_EXPERT::get()->place());
    // Not even the trace start or the status change is recorded, so the stage leaves with success
    // before it has anything to restore.
    EXPECT_TRUE(steps().empty());
}

TEST_F(TavroPlaceStage, TheExportReturnsTheStagesResultAndNeedsARun) {
    EXPECT_TRUE(tavro_place());
    journal_script_failure(kPlacerFlow);
    EXPECT_FALSE(tavro_place());
    tavro_shutdown_fitter();
    EXPECT_INTERNAL_ERROR(tavro_place(), "exists()");
    ASSERT_TRUE(tavro_initialize_fitter(&facade));
}

TEST_F(TavroPlaceStage, WithoutThePreloadOnlyTheDelayEngineIsBuilt) {
    cfg_set_value("tavro_preload_pca", "off");
    EXPECT_TRUE(TAVRO_EXPERT::get()->place());
    // The count stops at the prefit operations because the placer flow loads the delay engine
    // again later, which would make it two.
    const std::vector<std::string> found = cache_steps();
    EXPECT_EQ(std::count(found.begin(), found.end(), "PCA::KI::create_device"), 0);
    EXPECT_EQ(std::count(found.begin(), found.end(), "PTI_DEM::get_instance"), 1);
}

TEST_F(TavroPlaceStage, AFailingStepEndsTheChainButTheStatusAndTraceAreRestored) {
    struct CASE {
        const char* failing;
        bool run_place_called;
    };
    // A failing prefit operation keeps the placer flow from being called, hence 0. When the
    // prelude's own call fails it has already been recorded, hence 1. Both cases must end in the
    // same three entries.
    for (const CASE& c : {CASE{kPrefit, false}, CASE{kPlacerFlow, true}}) {
        SCOPED_TRACE(c.failing);
        journal_clear();
        journal_script_failure(c.failing);
        EXPECT_FALSE(TAVRO_EXPERT::get()->place());
        const std::vector<std::string> found = steps();
        EXPECT_EQ(std::count(found.begin(), found.end(), kPlacerFlow), c.run_place_called ? 1 : 0);
        ASSERT_GE(found.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(found.end() - 3, found.end()),
                  (std::vector<std::string>{"CUT_ATOM_UTIL::check_preserved_ffs_from_rtl", "re_crpr true",
                                            "FIT::TRACE::stop"}));
    }
}

TEST_F(TavroPlaceStage, AThrowingCacheTaskLeavesThroughTheStageWithTheStatusAndTraceRestored) {
    for (const char* task : {"PCA::KI::create_device", "PTI_DEM::get_instance"}) {
        SCOPED_TRACE(task);
        journal_clear();
        journal_script_throw(task);
        EXPECT_THROW(TAVRO_EXPERT::get()->place(), JOURNAL_SCRIPTED_ERROR);
        const std::vector<std::string> found = steps();
        EXPECT_EQ(std::count(found.begin(), found.end(), kPrefit), 0);
        ASSERT_GE(found.size(), 2u);
        // The tail alone is compared, because the two tasks run side by side and the entries
        // before it may vary with which of them got how far.
        EXPECT_EQ(std::vector<std::string>(found.end() - 2, found.end()),
                  (std::vector<std::string>{"re_crpr true", "FIT::TRACE::stop"}));
    }
}

}  // namespace
