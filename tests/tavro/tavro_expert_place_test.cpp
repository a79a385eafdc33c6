// The place stage: the order of its steps, the concurrent device caches, and the status, trace and
// retiming utility put back on every path out.
#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_rapid.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_expert.h"
#include "tavro_exports.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <algorithm>

namespace {

const std::vector<std::string> kSteps = {"FIT::TRACE::start",
                                         "FITCC_ENV::set_re_crpr_status",
                                         "PCA::KI::create_device",
                                         "PTI_DEM::get_instance",
                                         "TAVRO_EXPERT::place_pre_vpr",
                                         "TAVRO_EXPERT::run_place",
                                         "CUT_ATOM_UTIL::check_preserved_ffs_from_rtl",
                                         "FIT::TRACE::stop"};

struct TavroPlaceStage : testing::Test {
    TEST_CMP_FACADE facade;

    void SetUp() override {
        ASSERT_TRUE(tavro_initialize_fitter(&facade));
        journal_clear();
    }
    void TearDown() override {
        tavro_shutdown_fitter();
        // The option and the recompile settings are process-wide and outlive the run, so what one
        // test sets would otherwise carry over into the next.
        cfg_set_value("tavro_preload_pca", "");
        rapid_recompile_reset();
    }
    // The stage's steps in call order, the re-CRPR status with its argument.
    static std::vector<std::string> steps() {
        std::vector<std::string> found;
        for (const JOURNAL_ENTRY& entry : journal_entries()) {
            if (std::find(kSteps.begin(), kSteps.end(), entry.operation) == kSteps.end()) continue;
            const bool crpr = entry.operation == "FITCC_ENV::set_re_crpr_status";
            // The status is set twice, to false on the way in and to true on the way out; keeping
            // the argument lets the expected lists tell the two calls apart.
            found.push_back(crpr ? "re_crpr " + entry.arguments : entry.operation);
        }
        return found;
    }
};

TEST_F(TavroPlaceStage, RunsItsStepsInOrderWithTheDeviceCachesBeforeThePrefitOperations) {
    EXPECT_TRUE(TAVRO_EXPERT::get()->place());
    std::vector<std::string> found = steps();
    // Eight listed operations give nine entries because the status call appears twice. The check
    // is fatal since the sort below needs at least four entries.
    ASSERT_EQ(found.size(), 9u);
    std::sort(found.begin() + 2, found.begin() + 4);  // the two cache tasks run side by side
    EXPECT_EQ(found, (std::vector<std::string>{"FIT::TRACE::start", "re_crpr false", "PCA::KI::create_device",
                                               "PTI_DEM::get_instance", "TAVRO_EXPERT::place_pre_vpr",
                                               "TAVRO_EXPERT::run_place", "CUT_ATOM_UTIL::check_preserved_ffs_from_rtl",
                                               "re_crpr true", "FIT::TRACE::stop"}));
}

TEST_F(TavroPlaceStage, WhenEveryPartitionSkipsTheFitterNothingRuns) {
    // Process-wide setting, taken back by the recompile reset in TearDown.
    rapid_recompile_settings().skippable_snapshots.insert(KHD_SNAPSHOT::FINAL);
    EXPECT_TRUE(TAVRO_EXPERT::get()->place());
    EXPECT_TRUE(steps().empty());
}

TEST_F(TavroPlaceStage, TheExportReturnsTheStagesResultAndNeedsARun) {
    EXPECT_TRUE(tavro_place());
    // The same run is placed a second time, now with a failing step, so the export has to follow
    // the stage's result instead of returning a constant.
    journal_script_failure("TAVRO_EXPERT::run_place");
    EXPECT_FALSE(tavro_place());
    tavro_shutdown_fitter();
    EXPECT_INTERNAL_ERROR(tavro_place(), "exists()");
    // Opens a run again so that TearDown finds one to close, as it does after the other tests.
    ASSERT_TRUE(tavro_initialize_fitter(&facade));
}

TEST_F(TavroPlaceStage, WithoutThePreloadOnlyTheDelayEngineIsBuilt) {
    cfg_set_off("tavro_preload_pca");
    EXPECT_TRUE(TAVRO_EXPERT::get()->place());
    const std::vector<std::string> found = steps();
    EXPECT_EQ(std::count(found.begin(), found.end(), "PCA::KI::create_device"), 0);
    EXPECT_EQ(std::count(found.begin(), found.end(), "PTI_DEM::get_instance"), 1);
}

TEST_F(TavroPlaceStage, AFailingStepEndsTheChainButTheStatusAndTraceAreRestored) {
    struct CASE {
        const char* failing;
        bool run_place_called;
    };
    for (const CASE& c : {CASE{"TAVRO_EXPERT::place_pre_vpr", false}, CASE{"TAVRO_EXPERT::run_place", true}}) {
        SCOPED_TRACE(c.failing);
        journal_clear();
        journal_script_failure(c.failing);
        EXPECT_FALSE(TAVRO_EXPERT::get()->place());
        const std::vector<std::string> found = steps();
        // A failing place_pre_vpr must keep run_place from being called, which gives 0; a failing
        // run_place has itself been journaled, which gives 1.
        EXPECT_EQ(std::count(found.begin(), found.end(), "TAVRO_EXPERT::run_place"), c.run_place_called ? 1 : 0);
        // Counting from the end lets both cases share one expectation although their lists differ
        // in length, and the size check keeps end() - 3 inside the vector. The tail includes the
        // check of the preserved flip-flops, so that step runs after a failure too.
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
        // The prefit operations must not start once a cache task has thrown. The other cache task
        // is not counted, because the two run side by side and its entry may or may not be there.
        EXPECT_EQ(std::count(found.begin(), found.end(), "TAVRO_EXPERT::place_pre_vpr"), 0);
        ASSERT_GE(found.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(found.end() - 2, found.end()),
                  (std::vector<std::string>{"re_crpr true", "FIT::TRACE::stop"}));
    }
}

}  // namespace
