// Whole compiles that exercise the I/O delay chains: the users' assignments read onto the pins,
// repaired and cleared before placement, the family-50 switch, and refused assignments.
#include "host_runner.h"
#include "test_support.h"

#include <algorithm>
#include <climits>
#include <regex>
#include <sstream>
#include <string>

TEST(KormundFitDelayChains, AssignmentsAreReadRepairedAndClearedOnceEach) {
    const HOST_RUN run = run_kormund_fit("--design io_delay --family 29 --ini debug_msg=on");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(has(run.output, "performing:  Read User Info........")) << run.output;
    EXPECT_TRUE(has(run.output, "performing:  Validate Chain Info........"));
    EXPECT_TRUE(has(run.output, "performing:  Validate to Other Assignments........"));
    // A lower bound, one for each of the three steps above, since other steps may print the same
    // mark.
    EXPECT_GE(count_of(run.output, "* SUCCESS *"), 3);
    // The value -1 lies below the range 0 to 7, so it falls back to the default. The exact count
    // of 1 catches a repair that is reported again by a later step.
    EXPECT_EQ(count_of(run.output, "Can't set option Pad to Core 1 on pin din[1]~ibuf to -1 -- legal setting range is "
                                   "from 0 to 7 -- changed to the default 0"),
              1)
        << run.output;
    // Here 2 is refused for another reason than range: the output pin does not use this option,
    // hence the different message.
    EXPECT_EQ(count_of(run.output, "Can't set option Pad to Core 0 to 2 -- option is not used in pin dout[0]~obuf -- "
                                   "changed to 0"),
              1);
    EXPECT_FALSE(has(run.output, "!!!FAILED!!!"));
}

TEST(KormundFitDelayChains, TheBuiltInDesignCompilesWithoutDelayChainMessages) {
    const HOST_RUN run = run_kormund_fit("--design builtin --family 29 --stages place,route");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    // Both texts belong to the repair messages, so their absence shows that no setting had to be
    // corrected.
    for (const char* text : {"Can't set option", "legal setting range"}) EXPECT_FALSE(has(run.output, text)) << run.output;
}

TEST(KormundFitDelayChains, Family50WithTheSwitchOffPrintsItsNoteOnce) {
    const HOST_RUN run = run_kormund_fit(
        "--design builtin --family 50 --ini enable_vd10_io_delay_chain=off --ini debug_msg=on "
        "--ini tavro_skip_final_lutarm_check=on --ini tavro_enable_post_repop_auto_dc=on");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(count_of(run.output, "Description: Halvik Delay Chain Support."), 1) << run.output;
    EXPECT_TRUE(has(run.output, "fitter/tavro/delay_chains/tavro_delay_chain_op(46) contains a hack by tavro and is "
                                "tracked by case 222343"));
    // With the switch off the user's assignments are not even read; the note is the only trace
    // expected, and just once.
    EXPECT_FALSE(has(run.output, "performing:  Read User Info........"));
}

TEST(KormundFitDelayChains, AnAssignmentThatDoesNotFitItsChainVariableStopsBeforeTheCompile) {
    const HOST_RUN run = run_kormund_fit("--design io_delay --family 29 --assign 'PAD_TO_CORE_DELAY_CHAIN_0=maybe@din[0]~ibuf'");
    // Exit status 2, together with the missing initialize_fitter text below, shows that the bad
    // value is refused before the fitter starts.
    EXPECT_EQ(run.exit_status, 2) << run.output;
    EXPECT_TRUE(has(run.output, "value \"maybe\" is not a integer value of PAD_TO_CORE_DELAY_CHAIN_0")) << run.output;
    EXPECT_FALSE(has(run.output, "initialize_fitter"));
}

// The automatic optimiser, with the hold optimisation the design asks for (project option 854),
// repairs the hold failure of din[0]'s capture register with its input chain and keeps the setup
// margin of every I/O path; without option 967 nothing changes.
TEST(KormundFitDelayChains, TheAutomaticOptimiserRaisesTheIoHoldSlack) {
    // Group 1 is the setup slack and group 2 the hold slack. The whole line must match, including
    // its two leading spaces, so a change to the report's wording must be made here too.
    static const std::regex io_line(R"(^  I/O paths: worst setup slack (-?\d+) ps, worst hold slack (-?\d+) ps$)");
    // Takes the minimum over every matching line of the run, not the last one: hold slacks of -40
    // and 15 give -40. INT32_MAX means that no line matched.
    const auto worst = [](const std::string& output, int group) {
        int value = INT32_MAX;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            std::smatch match;
            if (std::regex_match(line, match, io_line)) value = std::min(value, std::stoi(match[size_t(group)].str()));
        }
        return value;
    };
    const HOST_RUN without = run_kormund_fit("--design io_delay --family 29");
    const HOST_RUN with = run_kormund_fit("--design io_delay --family 29 --assign 967=on");
    ASSERT_EQ(without.exit_status, 0) << without.output;
    ASSERT_EQ(with.exit_status, 0) << with.output;
    // The plain run must fail hold first, otherwise the comparison below would prove nothing about
    // the optimiser.
    EXPECT_LT(worst(without.output, 2), 0) << without.output;
    // Only a gain is required, not a met hold: going from -40 to -5 would pass.
    EXPECT_GT(worst(with.output, 2), worst(without.output, 2)) << with.output;
    // Longer input delay helps hold but uses up setup margin, so the worst setup slack must still
    // not be negative.
    EXPECT_GE(worst(with.output, 1), 0) << with.output;
}
