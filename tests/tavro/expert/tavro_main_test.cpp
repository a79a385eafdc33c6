/*
 * Calls the exported fitter functions on a test compiler facade and judges them by return value,
 * call journal and internal errors. Most tests first open a run, which sets s_env and creates
 * TAVRO_EXPERT, then script a failure or an exception under an operation's name and call the
 * export. The run, the journal and the scripts are shared state, so the journal is cleared before
 * a measured call and the run is closed at teardown. A failed step must come back as false,
 * whereas a missing environment, stage driver or design must raise an internal error.
 */
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_rapid.h"
#include "expert/tavro_expert.h"
#include "expert/tavro_export_guard.h"
#include "expert/tavro_main.h"
#include "fitter/fit/fitter_fitapi.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "periphery/tavro_periphery_placement_util.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_internal_error.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <stdexcept>
#include <utility>

namespace {

// The run is not opened during set-up, because several tests need the state before a run exists;
// those that want one call open_run() themselves.
struct TavroExports : testing::Test {
    TEST_CMP_FACADE facade;
    void open_run() {
        // A failed ASSERT leaves just this helper; the calling test body carries on.
        ASSERT_TRUE(tavro_initialize_fitter(&facade));
        // Drops what opening the run recorded, so tests can compare the complete journal with the
        // calls of one export.
        journal_clear();
    }
    void TearDown() override { tavro_close_run_and_reset_state(); }
};

TEST_F(TavroExports, InitializeAndShutdownOpenAndCloseARun) {
    MSG_E error(nullptr);
    error.post();  // an error posted before the run is counted as already there
    open_run();
    // An ASSERT, because the following lines dereference the pointer.
    ASSERT_NE(s_env, nullptr);
    EXPECT_EQ(FITCC_ENV::get_env(), s_env);
    EXPECT_EQ(s_env->get_cmp(), &facade);
    EXPECT_EQ(TAVRO_EXPERT::get()->get_env(), s_env);
    // The one error posted above is the baseline the run starts from.
    EXPECT_EQ(TAVRO_EXPERT::get()->initial_error_count(), 1);

    tavro_shutdown_fitter();
    EXPECT_EQ(s_env, nullptr);
    EXPECT_EQ(FITCC_ENV::get_env(), nullptr);
    EXPECT_FALSE(TAVRO_EXPERT::exists());
    EXPECT_EQ(FIT_API::get_ptr_to_fitapi(), nullptr);
    tavro_shutdown_fitter();  // from the closed state as well

    ASSERT_TRUE(tavro_initialize_fitter(&facade));  // a new run
    EXPECT_TRUE(TAVRO_EXPERT::exists());
    // Checked while the second run is still open, so opening a run must itself leave no profile
    // bin open.
    EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
}

// Two separate guards are reached in turn. A normal run trips the check on s_env; after shutdown,
// an environment and a stage driver built by hand leave s_env null, so the call gets past the
// first check and trips the one on TAVRO_EXPERT.
TEST_F(TavroExports, InitializeRefusesAnOpenRun) {
    open_run();
    EXPECT_INTERNAL_ERROR(tavro_initialize_fitter(&facade), "s_env == NULL");
    tavro_shutdown_fitter();

    FITCC_ENV env(&facade, 0, nullptr);
    TAVRO_EXPERT::create(&facade, &env);
    EXPECT_INTERNAL_ERROR(tavro_initialize_fitter(&facade), "!TAVRO_EXPERT::exists()");
    // Destroyed before the local environment whose address it was given goes out of scope.
    TAVRO_EXPERT::destroy();
    EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
}

// The forwarding exports whose stage methods are not built yet: each call and the method it must
// reach (the small steps' exports are checked with the steps).
struct FORWARD {
    const char* method;
    // Kept as a callable so that the table can be built without a run and each entry can be
    // invoked repeatedly, once to succeed and once to fail.
    std::function<bool()> call;
    const char* arguments;
};

const std::vector<FORWARD>& forwards() {
    static const std::vector<FORWARD> table = {
        // a forced write that is not a zipi write reaches the environment's write with false
        {"FITCC_ENV::write_out_tdb_netlist", [] { return tavro_write_out_tdb_netlist(false, true); }, "false"},
    };
    return table;
}

TEST_F(TavroExports, EachForwardingExportReturnsItsMethodsResultUnchanged) {
    open_run();
    create_design_at_snapshot("placed");
    for (const FORWARD& forward : forwards()) {
        journal_clear();
        EXPECT_TRUE(forward.call()) << forward.method;
        // Compares the whole journal, so the export must reach its method exactly once, with these
        // arguments and no other journaled call.
        EXPECT_EQ(journal_entries(), (std::vector<JOURNAL_ENTRY>{{forward.method, forward.arguments}}));
        journal_script_failure(forward.method);
        EXPECT_FALSE(forward.call()) << forward.method << ": a false result is no internal error";
    }
    EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
}

// No run is opened here, so the calls must stop with an internal error instead of returning false.
TEST_F(TavroExports, ForwardingWithoutARunIsTheInternalErrorOfTheStageDriver) {
    for (const FORWARD& forward : forwards()) EXPECT_INTERNAL_ERROR(forward.call(), "exists()");
    EXPECT_INTERNAL_ERROR(tavro_check_and_report(true, true), "exists()");
}

// Each pass makes one step fail. With failing = 1, steps 0 and 1 are journaled, steps 2 and 3 are
// not, and the result is false; with failing = 4 no step fails and the result is true. The clock
// skew operation follows whenever it is requested, even after a failed step, and its own failure
// does not alter the result.
TEST_F(TavroExports, LoadUserConstraintsStopsAtTheFirstFailedStepAndRunsTheClockSkewOperationWhenAsked) {
    const std::vector<std::string> steps = {"FITCC_DESIGN::clear_existing_location_constraints",
                                            "FITCC_DESIGN::load_atom_information_which_requires_basic_information_load",
                                            "FITCC_MAC_LOCATION_CHECK::check_legality",
                                            "FSAC_RAM_LOCATION_CHECK::check_legality"};
    const auto steps_run = [] {  // the journal without the progress report of the legality check
        std::vector<std::string> operations = journal_operations();
        std::erase(operations, "FITCC_ENV::report_fitter_status");
        return operations;
    };
    // Constructor and destructor are journaled too, which shows that the operation is destroyed
    // after its work, even when that work fails.
    const std::vector<std::string> clock_skew = {"FSAC_PROGRAMMABLE_CLOCK_SKEW_OP::FSAC_PROGRAMMABLE_CLOCK_SKEW_OP",
                                                 "FSAC_PROGRAMMABLE_CLOCK_SKEW_OP::work",
                                                 "FSAC_PROGRAMMABLE_CLOCK_SKEW_OP::~FSAC_PROGRAMMABLE_CLOCK_SKEW_OP"};
    open_run();
    const int count = static_cast<int>(steps.size());
    for (int failing = 0; failing <= count; ++failing) {  // count: no step fails
        for (bool run_clock_skew : {false, true}) {
            journal_clear();
            if (failing < count) journal_script_failure(steps[failing]);
            journal_script_failure("FSAC_PROGRAMMABLE_CLOCK_SKEW_OP::work");  // its outcome does not count
            EXPECT_EQ(tavro_load_user_constraints(run_clock_skew), failing == count);
            // The failing step itself runs, hence the + 1; the minimum stops the last pass, where
            // 4 + 1 would go beyond the four steps.
            std::vector<std::string> expected(steps.begin(), steps.begin() + std::min(failing + 1, count));
            if (run_clock_skew) expected.insert(expected.end(), clock_skew.begin(), clock_skew.end());
            EXPECT_EQ(steps_run(), expected) << "failing step " << failing;
        }
    }
    journal_clear();
    tavro_load_user_constraints(true);
    EXPECT_EQ(journal_entries_starting_with("FSAC_PROGRAMMABLE_CLOCK_SKEW_OP::work").at(0).arguments, "5");
}

// Pins the order of the checks: environment, then stage driver, then design. The design is still
// null when the stage driver is destroyed, yet the error then names TAVRO_EXPERT::exists(), so
// that check comes before the one on the design.
TEST_F(TavroExports, ConstraintExportsNeedTheEnvironmentTheStageDriverAndTheDesign) {
    const std::function<bool()> calls[] = {[] { return tavro_load_user_constraints(true); },
                                           [] { return tavro_clear_and_reload_zorvel_constraints(); }};
    for (const auto& call : calls) EXPECT_INTERNAL_ERROR(call(), "s_env != NULL");
    open_run();
    s_env->set_design(nullptr);
    EXPECT_INTERNAL_ERROR(tavro_load_user_constraints(false), "design");
    TAVRO_EXPERT::destroy();
    journal_clear();
    for (const auto& call : calls) EXPECT_INTERNAL_ERROR(call(), "TAVRO_EXPERT::exists()");
    EXPECT_TRUE(journal_entries().empty());  // no step ran
}

// A failure of the environment's method is passed on as false, not raised as an internal error.
TEST_F(TavroExports, ClearAndReloadReturnsTheEnvironmentsResult) {
    open_run();
    EXPECT_TRUE(tavro_clear_and_reload_zorvel_constraints());
    journal_script_failure("FITCC_ENV::clear_and_reload_zorvel_constraints");
    EXPECT_FALSE(tavro_clear_and_reload_zorvel_constraints());
}

TEST_F(TavroExports, CheckAndReportFlushesTheAtomModificationReportBeforeAnyCheck) {
    open_run();
    ASSERT_NE(s_periphery_placement_util, nullptr) << "the run made its periphery placement utility";
    // The exception is thrown after the flush, so the flush entry in the journal proves that the
    // report gets out even if the checks break down.
    journal_script_throw("FITCC_POST_FIT_CHECKER::run_legality_checks");  // the checks break down
    EXPECT_INTERNAL_ERROR(tavro_check_and_report(true, true), "Unknown exception escaped tavro_check_and_report");
    const std::vector<std::string> expected = {"FITCC_PERIPHERY_FLOW::flush_atom_mod_report",
                                               "FITCC_POST_FIT_CHECKER::run_legality_checks"};
    EXPECT_EQ(journal_operations(), expected);

    journal_clear();
    tavro_check_and_report(false, true);  // a disabled check still flushes the report
    EXPECT_EQ(journal_operations(), std::vector<std::string>{"FITCC_PERIPHERY_FLOW::flush_atom_mod_report"});

    journal_clear();
    // Hides the utility but keeps its pointer, so that it can be put back below and the run is
    // closed with the utility it made.
    TAVRO_PERIPHERY_PLACEMENT_UTIL* const utility = std::exchange(s_periphery_placement_util, nullptr);
    tavro_check_and_report(false, true);  // a run without the utility has nothing to flush
    EXPECT_TRUE(journal_entries().empty());
    s_periphery_placement_util = utility;
}

// A standard exception becomes an internal error made of the export's name and its what() text;
// another type, such as the int 42, gets the "Unknown exception" wording. An internal error raised
// inside the body keeps its own condition and is not wrapped again.
TEST(TavroExportGuard, TurnsEscapedExceptionsIntoInternalErrorsAndLetsTheAbortPass) {
    const struct {
        std::function<bool()> body;
        const char* condition;
    } cases[] = {
        {[]() -> bool { throw std::runtime_error("out of range"); }, "Exception escaped tavro_test: out of range"},
        {[]() -> bool { throw 42; }, "Unknown exception escaped tavro_test"},
        {[]() -> bool { TAVRO_INTERNAL_ERROR("original condition"); }, "original condition"},
    };
    for (const auto& c : cases) EXPECT_INTERNAL_ERROR(tavro_guard_export("tavro_test", c.body), c.condition);
    EXPECT_TRUE(tavro_guard_export("tavro_test", [] { return true; }));
}

TEST_F(TavroExports, PostPlanOperationsRunInTheirProfileBinAndPassTheWriteFlagOn) {
    open_run();
    create_design_at_snapshot("planned");
    // Removes the bins recorded while the run was opened, so that events[0] below belongs to the
    // export under test.
    GEN_PROFILE_BINS::reset();
    rapid_recompile_settings().skippable_snapshots.insert(12);  // the short path: every partition preserved
    cfg_set_on("khd_write_out_tdb_netlist_after_plan");
    EXPECT_TRUE(tavro_post_plan_ops(true));  // a forced write goes through without intermediate snapshots
    EXPECT_EQ(journal_entries_starting_with("FITCC_ENV::write_out_tdb_netlist").size(), 1u);
    const std::vector<GEN_PROFILE_EVENT> events = GEN_PROFILE_BINS::events();
    // Must stop the test here on an empty list, since the next lines index its first element.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].name, "TAVRO_EXPERT::post_plan_ops");
    EXPECT_EQ(events[0].category, "Prefit - Other");
    EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
}

}  // namespace
