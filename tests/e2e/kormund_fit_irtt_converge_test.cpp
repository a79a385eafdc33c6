// The IRTT timing tamer's convergence iterations in whole compiles: on `setup_detour` a
// re-routing number beats the first routing, in the route stage and in finalize, and raises the
// slow corner's setup slack and the clock's Fmax; with no convergence number the closing summary
// is the baseline's; on the built-in design of the zipi and non-zipi families every run chooses
// and restores.
#include "host_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace {

// The baseline runs use this string alone; the option strings below are appended to it, hence
// their leading space.
const std::string kDetour = "--design setup_detour --family 15 --ini debug_msg=on";
const std::string kRouteStage =
    " --ini tavro_route_irtt=on --ini tavro_fit_route_ending_tdc_rebuild=on";
const std::string kFinalize = " --ini tavro_post_retime_irtt=on";

// The closing summary's lines: per corner the worst slacks, per clock the Fmax.
std::vector<std::string> closing_summary(const std::string& output) {
    // rfind with position 0 tests only the start of the line, so it works as a prefix check. Lines
    // are kept whole and in order, which lets two summaries be compared as text.
    std::vector<std::string> found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Timing corner ", 0) == 0 || line.rfind("  Fmax of clock ", 0) == 0) found.push_back(line);
    return found;
}

// The convergence numbers the runs chose, in order.
std::vector<int> chosen_numbers(const std::string& output) {
    // A run that converges at no number prints a different message and adds nothing here, so the
    // result can be empty.
    static const std::regex best(R"(The best routing convergence occurred at convergence number (\d+))");
    std::vector<int> found;
    for (std::sregex_iterator it(output.begin(), output.end(), best), end; it != end; ++it)
        found.push_back(std::stoi((*it)[1]));
    return found;
}

int slow_corner_setup_slack(const std::string& output) {
    static const std::regex slow_corner(R"(Timing corner 2_slow_900mv_100c: worst setup slack (-?\d+) ps)");
    std::smatch slow;
    // EXPECT is used because ASSERT cannot return from a function with a value. Without the line
    // the 0 returned would pass for a gain over a negative baseline, but the test has already
    // failed by then.
    EXPECT_TRUE(std::regex_search(output, slow, slow_corner)) << output;
    return slow.empty() ? 0 : std::stoi(slow[1]);
}

// Each clock's lowest Fmax over the corners that time it.
std::map<std::string, double> lowest_fmax(const std::string& output) {
    static const std::regex fmax(R"(  Fmax of clock (\S+): ([0-9.]+) MHz)");
    std::map<std::string, double> found;
    for (std::sregex_iterator it(output.begin(), output.end(), fmax), end; it != end; ++it) {
        const double mhz = std::stod((*it)[2]);
        // emplace leaves an existing entry alone and returns it, so a clock seen at 300 and then
        // at 280 MHz is lowered to 280, and one seen at 280 and then at 300 stays there.
        const auto [entry, inserted] = found.emplace((*it)[1], mhz);
        if (!inserted) entry->second = std::min(entry->second, mhz);
    }
    return found;
}

double fmax_sum(const std::map<std::string, double>& clocks) {
    double sum = 0.0;
    for (const auto& [clock, mhz] : clocks) sum += mhz;
    return sum;
}

TEST(KormundFitIrttConverge, AReroutingNumberRaisesTheSlowCornerAndTheFmax) {
    const HOST_RUN baseline = run_kormund_fit(kDetour);
    ASSERT_EQ(baseline.exit_status, 0) << baseline.output;
    const int baseline_slack = slow_corner_setup_slack(baseline.output);
    // A negative slack in the baseline shows that the tamer has a failing path to improve.
    EXPECT_LT(baseline_slack, 0) << "the clock fails setup";
    const std::map<std::string, double> baseline_fmax = lowest_fmax(baseline.output);
    ASSERT_FALSE(baseline_fmax.empty()) << baseline.output;
    // Each option string is tried without the other, so neither place can hide behind the gain of
    // the other.
    for (const auto& [what, options] : {std::pair<const char*, std::string>{"route stage", kRouteStage}, {"finalize", kFinalize}}) {
        SCOPED_TRACE(what);
        const HOST_RUN run = run_kormund_fit(kDetour + options);
        ASSERT_EQ(run.exit_status, 0) << run.output;
        const std::vector<int> chosen = chosen_numbers(run.output);
        // Number 0 is the first routing, so a choice of 1 or more means that a re-routing won. One
        // such choice among the runs is enough.
        EXPECT_TRUE(std::any_of(chosen.begin(), chosen.end(), [](int n) { return n >= 1; })) << run.output;
        EXPECT_GT(slow_corner_setup_slack(run.output), baseline_slack);
        const std::map<std::string, double> fmax = lowest_fmax(run.output);
        // The sum must rise and, in the loop below, no baseline clock may fall, so a gain on one
        // clock cannot be paid for by another.
        EXPECT_GT(fmax_sum(fmax), fmax_sum(baseline_fmax)) << run.output;
        for (const auto& [clock, mhz] : baseline_fmax) {
            // The check comes before at(), which would throw for a clock the run no longer
            // reports.
            ASSERT_TRUE(fmax.count(clock)) << clock;
            EXPECT_GE(fmax.at(clock), mhz) << clock;
        }
    }
}

TEST(KormundFitIrttConverge, NoConvergenceNumberKeepsTheBaselineTiming) {
    const HOST_RUN baseline = run_kormund_fit(kDetour);
    ASSERT_EQ(baseline.exit_status, 0) << baseline.output;
    // Two empty summaries would compare equal and prove nothing, so the baseline must have lines.
    ASSERT_FALSE(closing_summary(baseline.output).empty()) << baseline.output;
    const HOST_RUN run = run_kormund_fit(kDetour + kRouteStage + " --ini irtt_number_of_iterations=0");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(has(run.output, "Timing Tamer could not converge at any convergence number!")) << run.output;
    // The comparison is of the exact text: any corner's slack or any clock's Fmax that differs in
    // a printed digit fails it.
    EXPECT_EQ(closing_summary(run.output), closing_summary(baseline.output));
}

TEST(KormundFitIrttConverge, BuiltinDesignChoosesAndRestoresOnEveryFamilyKind) {
    static const std::regex progress(R"(Stage (\S+) +(succeeded|FAILED) +[0-9.]+ s)");
    for (const char* family : {"29", "52"}) {
        SCOPED_TRACE(family);
        const HOST_RUN run =
            run_kormund_fit(std::string("--design builtin --ini debug_msg=on --family ") + family + kRouteStage);
        ASSERT_EQ(run.exit_status, 0) << run.output;
        // Some number must have been chosen, but which one is left open, as this design is not
        // built to favour a re-routing.
        EXPECT_FALSE(chosen_numbers(run.output).empty()) << run.output;
        int stages = 0;
        for (std::sregex_iterator it(run.output.begin(), run.output.end(), progress), end; it != end; ++it, ++stages)
            EXPECT_EQ((*it)[2], "succeeded") << (*it)[1];
        // With no progress line matched the loop would check nothing and pass, so at least one is
        // required.
        EXPECT_GT(stages, 0);
    }
}

}  // namespace
