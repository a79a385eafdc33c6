/*
 * Checks the single expert object of a run: its creation, global access and destruction, and the
 * options it takes in. Each test creates the expert on a facade and an environment, looks at its
 * getters or at the journal and debug text, and destroys it again before the next round. That
 * order is binding, because a second creation while one exists is an internal error, as is access
 * without one. State outside the expert, such as the global API pointer and the profile bins, must
 * be back to its idle condition after a destruction or a failed construction.
 */
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "expert/tavro_expert.h"
#include "fitter/fit/fitter_fitapi.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_test_run.h"
#include "test_support.h"

namespace {

// The environment is built from the address of the facade, so the facade has to be declared first.
// TearDown destroys the expert before either member goes away, and it does no harm when a test has
// already done so.
struct TavroExpert : testing::Test {
    TEST_CMP_FACADE facade;
    FITCC_ENV env{&facade, 0, nullptr};
    void TearDown() override { TAVRO_EXPERT::destroy(); }
};

TEST_F(TavroExpert, LifecycleCreatesReachesAndDestroysTheOneExpert) {
    EXPECT_FALSE(TAVRO_EXPERT::exists());
    EXPECT_INTERNAL_ERROR(TAVRO_EXPERT::get(), "exists()");
    TAVRO_EXPERT::destroy();  // nothing to destroy

    for (int run = 0; run < 2; ++run) {  // a new expert after destroy loads the library again
        TAVRO_EXPERT::create(&facade, &env);
        ASSERT_TRUE(TAVRO_EXPERT::exists());
        TAVRO_EXPERT* expert = TAVRO_EXPERT::get();
        EXPECT_EQ(expert->get_cmp(), &facade);
        EXPECT_EQ(expert->get_env(), &env);
        EXPECT_EQ(expert->get_design(), env.get_design());
        EXPECT_EQ(expert->initial_error_count(), 0);
        ASSERT_NE(expert->get_fit_api(), nullptr);
        // While the expert lives, the global API pointer and the expert's own are the same object;
        // after destroy() the global one must be null.
        EXPECT_EQ(FIT_API::get_ptr_to_fitapi(), expert->get_fit_api());
        EXPECT_EQ(FITAPI_FITCC::get_ptr_to_fitcc_env(), &env);
        // The rejected second creation must leave the first expert in place, since the destruction
        // below still works on it.
        EXPECT_INTERNAL_ERROR(TAVRO_EXPERT::create(&facade, &env), "!exists()");

        journal_clear();
        TAVRO_EXPERT::destroy();
        EXPECT_FALSE(TAVRO_EXPERT::exists());
        EXPECT_EQ(FIT_API::get_ptr_to_fitapi(), nullptr);  // deleted through the library
        // The whole list is compared, so any further journal entry from the destruction fails the
        // test.
        EXPECT_EQ(journal_operations(), std::vector<std::string>{"PTI_DEM::shutdown"});
    }
    // Also covers the internal errors provoked above: a bin opened on the way to an error has to
    // be closed again.
    EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced());
}

TEST_F(TavroExpert, FailedConstructionLeavesNothingBehind) {
    // `condition` is text expected in the internal error, and `arrange` brings the failure about
    // before the creation.
    struct CASE {
        const char* condition;
        std::function<void(FITCC_ENV&)> arrange;
        bool null_env;
    };
    const CASE cases[] = {
        {"m_env != NULL", [](FITCC_ENV&) {}, true},
        {"m_design != NULL", [](FITCC_ENV& e) { e.set_design(nullptr); }, false},
        {"Could not create A2C interface",
         [](FITCC_ENV&) { journal_script_failure("A2C_INTERFACE::get_or_create_instance"); }, false},
    };
    for (const CASE& c : cases) {
        // Each case has its own facade and environment because `arrange` may damage them: the
        // second case takes the design away.
        TEST_CMP_FACADE own_facade;
        FITCC_ENV own_env(&own_facade, 0, nullptr);
        journal_clear();
        GEN_PROFILE_BINS::reset();
        c.arrange(own_env);
        EXPECT_INTERNAL_ERROR(TAVRO_EXPERT::create(&own_facade, c.null_env ? nullptr : &own_env), c.condition);
        EXPECT_FALSE(TAVRO_EXPERT::exists()) << c.condition;
        EXPECT_EQ(FIT_API::get_ptr_to_fitapi(), nullptr) << c.condition;
        EXPECT_TRUE(GEN_PROFILE_BINS::is_balanced()) << c.condition;
    }
}

// The first case has the skip flag set without a change compile. The expected answer is false, and
// the journal must show that the flag was not even asked for.
TEST_F(TavroExpert, ChangeCompileFlagsAskSkipVprOnlyForAChangeCompile) {
    const struct {
        bool eco_compile;
        bool eco_skip_vpr;
        bool expected_skip_vpr;
        std::vector<std::string> asked;
    } cases[] = {
        {false, true, false, {"FITCC_ECO::is_eco_compile"}},
        {true, false, false, {"FITCC_ECO::is_eco_compile", "FITCC_ECO::eco_skip_vpr"}},
        {true, true, true, {"FITCC_ECO::is_eco_compile", "FITCC_ECO::eco_skip_vpr"}},
    };
    for (const auto& c : cases) {
        env.get_eco()->set_eco_compile(c.eco_compile);
        env.get_eco()->set_eco_skip_vpr(c.eco_skip_vpr);
        // The journal from here covers the creation and both getters. As the lists are compared
        // exactly, each question may be put only once in all of that.
        journal_clear();
        TAVRO_EXPERT::create(&facade, &env);
        EXPECT_EQ(TAVRO_EXPERT::get()->is_eco_compile(), c.eco_compile);
        EXPECT_EQ(TAVRO_EXPERT::get()->skip_vpr(), c.expected_skip_vpr);
        std::vector<std::string> asked;
        for (const JOURNAL_ENTRY& entry : journal_entries_starting_with("FITCC_ECO::")) asked.push_back(entry.operation);
        EXPECT_EQ(asked, c.asked);
        TAVRO_EXPERT::destroy();
    }
}

TEST_F(TavroExpert, FinalizeSwitchesAreReadOnceWithTheirDebugLines) {
    const std::string loading = "***** TAVRO_EXPERT is dynamically loading FITAPI *****\n";
    // The empty option list shows the defaults: irspar and spar_flow on, the forced run off. The
    // second case reverses all three.
    const struct {
        std::vector<const char*> ini;
        bool irspar, spar_flow, force_spar_and_parasitics;
        std::string debug;
    } cases[] = {
        {{}, true, true, false,
         loading + "tavro_finalize_irspar=on -> hydra_test_incremental_router=off, hydra_incremental_router=on\n"
                   "VPR SPaR disabled, using IRSPaR.\n"},
        {{"tavro_finalize_irspar=off", "tavro_finalize_spar_flow=off", "tavro_force_run_spar_and_parasitics=on"},
         false, false, true, loading + "tavro_finalize_irspar=off, read INI for hydra_test_incremental_router\n"},
    };
    for (const auto& c : cases) {
        cfg_clear_values();
        // Has to follow cfg_clear_values(), which drops this option too; without it there would be
        // no debug lines to compare.
        cfg_set_on("debug_msg");
        for (const char* assignment : c.ini) ASSERT_TRUE(cfg_apply_assignment(assignment));
        // The debug text is compared as a whole below, so lines from the previous case must be
        // gone.
        msg_clear_debug_lines();
        TAVRO_EXPERT::create(&facade, &env);
        const TAVRO_EXPERT* expert = TAVRO_EXPERT::get();
        EXPECT_EQ(expert->finalize_irspar(), c.irspar);
        EXPECT_EQ(expert->finalize_spar_flow(), c.spar_flow);
        EXPECT_EQ(expert->force_run_spar_and_parasitics(), c.force_spar_and_parasitics);
        EXPECT_EQ(debug_text(), c.debug);
        // Flips the option under the living expert. The getter must keep its answer, so the value
        // is held from the creation and not looked up again.
        cfg_set_value("tavro_finalize_irspar", c.irspar ? "off" : "on");  // read once: no effect now
        EXPECT_EQ(expert->finalize_irspar(), c.irspar);
        TAVRO_EXPERT::destroy();
    }
}

TEST_F(TavroExpert, DestructorPrintsItsWorkaroundNoteOncePerProcess) {
    const std::string banner_line = "\tfitter/tavro/tavro_expert(3342) contains a hack by fit_ffmodes and is tracked by case 66797";
    cfg_set_on("debug_msg");
    for (int run = 0; run < 2; ++run) {
        TAVRO_EXPERT::create(&facade, &env);
        TAVRO_EXPERT::destroy();
    }
    const std::string text = debug_text();
    const size_t first = text.find(banner_line);
    EXPECT_NE(first, std::string::npos);
    // The search starts one character after the first match, so a second note from the second
    // round would be found.
    EXPECT_EQ(text.find(banner_line, first + 1), std::string::npos);
}

}  // namespace
