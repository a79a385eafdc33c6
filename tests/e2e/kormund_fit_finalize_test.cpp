// The finalize stage through the host: success with the fitter status per family, a failed probe
// flow ending the stage with the error line, and the suite's route fix-up.
#include "host_runner.h"
#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Zipi families run every stage; the others skip the retiming stages, which need a retimer.
TEST(KormundFitFinalize, SucceedsAndReportsTheFitterStatusForEachFamily) {
    const struct {
        int family;
        const char* stages;  // "" all
    } cases[] = {{29, ""}, {52, "place,route,check_and_report,finalize"}, {15, "place,route,check_and_report,finalize"}};
    for (const auto& c : cases) {
        const int family = c.family;
        const std::string stages = *c.stages ? std::string(" --stages ") + c.stages : std::string();
        const HOST_RUN run =
            run_kormund_fit("--design builtin --family " + std::to_string(family) + " --ini debug_msg=on" + stages);
        EXPECT_EQ(run.exit_status, 0) << run.output;
        EXPECT_TRUE(has(run.output, "Stage check_and_report                     succeeded")) << family;
        EXPECT_TRUE(has(run.output, "Stage finalize                             succeeded")) << family;
        EXPECT_TRUE(has(run.output, "Fitter status: 100% (phase 2)")) << family << run.output;
        EXPECT_TRUE(has(run.output, "Fitter post-fit operations ending: elapsed time is ")) << family;
        EXPECT_FALSE(has(run.output, "Error - An error occured during TAVRO_EXPERT::finalize()")) << family;
    }
}

// The user's plan-operations script sets the probe flow's verdict to "not connected".
TEST(KormundFitFinalize, AFailedProbeFlowFailsTheStageWithTheErrorLine) {
    const fs::path script = fs::temp_directory_path() / ("kormund_fit_probe_" + std::to_string(::getpid()) + ".tcl");
    std::ofstream(script) << "load_package eco_advanced\nset ::eco_advanced::veskal_fitter_flow_result 0\n";
    const HOST_RUN run = run_kormund_fit("--design builtin --family 29 --ini debug_msg=on --ini tavro_post_plan_ops_tcl=" +
                                         script.string());
    fs::remove(script);
    EXPECT_EQ(run.exit_status, 1) << run.output;
    EXPECT_TRUE(has(run.output, "Error - An error occured during TAVRO_EXPERT::finalize()")) << run.output;
    EXPECT_TRUE(has(run.output, "Stage finalize                             FAILED"));
    EXPECT_TRUE(has(run.output, "Fitter post-fit operations ending: elapsed time is "));
    EXPECT_FALSE(has(run.output, "Fitter status: 100% (phase 2)"));
}

// In the user's incremental recompile, with the suite's route fix-up in place of IRSPAR, the
// fix-up runs as the hold fix-up recompile flow: where it closes hold, the timing netlist is brought up to date incrementally and hold
// fixing runs; where hold still fails after it, it gives up and hold fixing and post-route
// physical synthesis are skipped.
TEST(KormundFitFinalize, TheRouteFixUpUpdatesTimingIncrementallyOrGivesUp) {
    const struct {
        const char* design;
        bool gives_up;
    } cases[] = {{"builtin", false}, {"hold_fix", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.design);
        const HOST_RUN run = run_kormund_fit(std::string("--design ") + c.design +
                                             " --family 29 --ini kormund_rapid_recompile=final --ini tavro_finalize_irspar=off"
                                             " --ini debug_msg=on");
        EXPECT_EQ(run.exit_status, 0) << run.output;
        EXPECT_TRUE(has(run.output, "SPAR changed the routing of ")) << run.output;
        EXPECT_EQ(has(run.output, "SPAR gave up: hold still fails after the fix-up"), c.gives_up);
        EXPECT_EQ(has(run.output, "Incremental DAT after SPAR."), !c.gives_up);
        EXPECT_EQ(has(run.output, "Performing post finalize hold fixing operations..."), !c.gives_up);
        EXPECT_EQ(has(run.output, "Post-Route Physical Synthesis skipped because SPAR wasn't able to close on hold."),
                  c.gives_up);
    }
}

}  // namespace
