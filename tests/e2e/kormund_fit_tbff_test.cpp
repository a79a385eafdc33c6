// The time-borrowing flip-flop optimisation in whole compiles: the borrow the analyser computes
// shows in the closing summary's slow corner.
#include "host_runner.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

// The worst setup slack of the slow-hot corner in the closing summary.
int slow_corner_worst_setup(const HOST_RUN& run) {
    static const std::regex line(R"(Timing corner 2_slow_900mv_100c: worst setup slack (-?\d+) ps)");
    std::smatch match;
    EXPECT_TRUE(std::regex_search(run.output, match, line)) << run.output;
    return match.empty() ? 0 : std::stoi(match[1].str());
}

TEST(KormundFitTbff, OnlyTheBorrowingRunRaisesTheSlowCornersWorstSetupSlack) {
    const std::string compile = "--design tbff --family 50 --ini debug_msg=on";
    const HOST_RUN disabled = run_kormund_fit(compile + " --ini tavro_disable_optimal_borrow=on");
    const HOST_RUN defaults = run_kormund_fit(compile);
    const HOST_RUN not_permitted = run_kormund_fit(compile + " --ini sta_allow_bafmax=off");
    for (const HOST_RUN* run : {&disabled, &defaults, &not_permitted}) ASSERT_EQ(run->exit_status, 0) << run->output;

    EXPECT_FALSE(has(disabled.output, "TBFF: Initializing TBFF optimization"));
    EXPECT_TRUE(has(defaults.output, "TBFF: Optimization running in analysis-only mode")) << defaults.output;
    EXPECT_TRUE(has(not_permitted.output, "TBFF: Skipping TBFF optimization because of INI settings"));
    const int without_borrow = slow_corner_worst_setup(disabled);
    EXPECT_LT(without_borrow, 0) << "the design misses setup without borrowing";
    EXPECT_GT(slow_corner_worst_setup(defaults), without_borrow);
    EXPECT_EQ(slow_corner_worst_setup(not_permitted), without_borrow);
}

// The endpoints failing hold that the closing summary counts over all corners.
int hold_violations(const HOST_RUN& run) {
    static const std::regex line(R"((\d+) endpoints failing hold)");
    int total = 0;
    for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), line); it != std::sregex_iterator(); ++it)
        total += std::stoi((*it)[1].str());
    return total;
}

// The design's zipi registers start at the narrowest pulse (level 0): a group the widening sets to
// another level has opened.
bool some_group_opened(const HOST_RUN& run) {
    static const std::regex line(R"(TBFF: pmux -?\d+ group \([^)]*\) pulse width is set to level ([12]))");
    return std::regex_search(run.output, line);
}

TEST(KormundFitTbff, TheFullVariantKeepsTheBorrowAndAddsNoHoldViolation) {
    const std::string compile = "--design tbff --family 50 --ini debug_msg=on --ini tavro_debug_tbff_optimization=on";
    const HOST_RUN analysis = run_kormund_fit(compile);
    const HOST_RUN full = run_kormund_fit(compile + " --ini tavro_tbff_analysis_mode_only=off");
    const HOST_RUN no_borrow = run_kormund_fit(compile + " --ini tavro_disable_optimal_borrow=on");
    for (const HOST_RUN* run : {&analysis, &full, &no_borrow}) ASSERT_EQ(run->exit_status, 0) << run->output;
    EXPECT_TRUE(has(full.output, "TBFF: Starting TBFF optimization")) << full.output;
    EXPECT_TRUE(has(full.output, "pmux groups to set pulse width")) << full.output;
    EXPECT_TRUE(has(full.output, "routing top level block is processed, put 3 of 8 zipi registers under pmux")) << full.output;
    EXPECT_TRUE(has(full.output, "belongs to an unmodifiable pmux group")) << full.output;
    EXPECT_TRUE(has(full.output, "TBFF: changing 1 zipi registers of all modifiable pmux groups")) << full.output;
    EXPECT_GE(slow_corner_worst_setup(full), slow_corner_worst_setup(analysis));
    EXPECT_LE(hold_violations(full), hold_violations(no_borrow));
    EXPECT_TRUE(some_group_opened(full)) << full.output;
    // The MLAB tile's zipi register takes its clock through a LAB clock line: its group, of that
    // kind, stays out of the block pass and takes a level of its own, named after the tile's
    // routing block.
    EXPECT_TRUE(has(full.output, "TBFF: found 2 pmux groups to set pulse width")) << full.output;
    EXPECT_TRUE(has(full.output, "group (ROUTING_X2_Y1) pulse width is set to level")) << full.output;
    EXPECT_FALSE(has(full.output, "ROUTING_X2_Y1 (")) << full.output;
}

TEST(KormundFitTbff, TheFullVariantCompilesTheBuiltinDesign) {
    const HOST_RUN run = run_kormund_fit(
        "--design builtin --family 50 --ini tavro_skip_final_lutarm_check=on --ini tavro_tbff_analysis_mode_only=off");
    EXPECT_EQ(run.exit_status, 0) << run.output;
}

TEST(KormundFitTbff, EveryCompileRunsTheAnalysisOnlyVariantAfterFinalize) {
    const HOST_RUN run = run_kormund_fit("--design builtin --family 15 --ini debug_msg=on");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(has(run.output, "TBFF: Optimization running in analysis-only mode")) << run.output;
}

}  // namespace
