// Hold repair in a whole compile of family 15: skipped without the project's OPTIMIZE_HOLD_TIMING
// assignment, run with it, with its dumps.
#include "host_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

namespace {

const std::string COMPILE =
    "--design builtin --family 15 --ini tavro_route_irspar=on --ini tavro_fit_route_ending_tdc_rebuild=on "
    "--ini debug_msg=on";

// The endpoints failing hold over every corner of the closing summary, which are the corners the
// repair analyses; -1 without a summary.
int hold_failures(const std::string& output) {
    static const std::regex line(R"(Timing corner \S+: .*, (\d+) endpoints failing hold)");
    int failing = -1;
    for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it)
        failing = std::max(failing, 0) + std::stoi((*it)[1].str());
    return failing;
}

// The post-route operations run twice: in the route stage and in the fix-up iteration after
// post-route physical synthesis.
TEST(KormundFitIrspar, WithoutAllPathsEveryRunIsSkipped) {
    for (const char* assignment : {"", " --assign 854=218"}) {
        const HOST_RUN run = run_kormund_fit(COMPILE + assignment);
        ASSERT_EQ(run.exit_status, 0) << run.output;
        EXPECT_EQ(count_of(run.output, "Skipping IRSPAR since OPTIMIZE_HOLD_TIMING != ALL_PATHS"), 2) << assignment;
        EXPECT_FALSE(has(run.output, "IRSPAR Max iters")) << assignment;
    }
}

TEST(KormundFitIrspar, WithTheAssignmentTheFinalCollectionDecides) {
    const HOST_RUN run = run_kormund_fit(COMPILE +
                                         " --assign 854=219 --ini tavro_spar_num_iter=0 --ini tavro_spar_debug=on "
                                         "--ini tavro_dump_slack_histogram=on --ini tavro_dump_tlp_slacks=on");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(has(run.output, "IRSPAR Max iters 0")) << run.output;
    EXPECT_TRUE(has(run.output, "IRSPAR Failing hold new/total: "));
    const int failing = hold_failures(run.output);
    ASSERT_GE(failing, 0) << run.output;
    EXPECT_EQ(has(run.output, "IRSPAR failed to fix hold"), failing > 0) << run.output;
    for (const char* file : {"Irspar_setup_slack_histogram_before.txt", "Irspar_setup_slack_histogram_after.txt",
                             "irspar_preroute_slacks_by_tlp.csv", "irspar_preroute_wns_by_clock_domain.csv"})
        EXPECT_NE(std::find(run.working_files.begin(), run.working_files.end(), file), run.working_files.end()) << file;
}

}  // namespace
