// The IRTT timing tamer's convergence iterations in whole compiles: on `setup_detour` the chosen
// convergence number raises the worst setup slack and the Fmax that the closing summary shows,
// from the route stage or from finalize; with no convergence number the summary is the
// baseline's; on the built-in design of the zipi and non-zipi families every run chooses and
// restores.
#include "host_runner.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace {

const std::string kDetour = "--design setup_detour --family 15 --ini debug_msg=on";
const std::string kRouteStage =
    " --ini tavro_route_irtt=on --ini tavro_fit_route_ending_tdc_rebuild=on";
const std::string kFinalize = " --ini tavro_post_retime_irtt=on";
const std::string kSlowCorner = "2_slow_900mv_100c";

// What the closing summary shows: per corner the worst setup slack (ps), per clock its lowest Fmax
// over the corners (MHz).
struct SUMMARY {
    std::map<std::string, int> worst_setup;
    std::map<std::string, double> lowest_fmax;
    std::vector<std::string> lines;

    double fmax_sum() const {
        double sum = 0;
        for (const auto& [clock, fmax] : lowest_fmax) sum += fmax;
        return sum;
    }
};

SUMMARY closing_summary(const std::string& output) {
    static const std::regex corner(R"(^Timing corner (\S+): worst setup slack (-?\d+) ps)");
    static const std::regex fmax(R"(^  Fmax of clock (\S+): ([0-9.]+) MHz)");
    SUMMARY summary;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, corner)) {
            summary.worst_setup[match[1]] = std::stoi(match[2]);
            summary.lines.push_back(line);
        } else if (std::regex_search(line, match, fmax)) {
            const double mhz = std::stod(match[2]);
            const auto [at, added] = summary.lowest_fmax.emplace(match[1], mhz);
            if (!added) at->second = std::min(at->second, mhz);
            summary.lines.push_back(line);
        }
    }
    return summary;
}

// The convergence numbers the runs chose, in order.
std::vector<int> chosen_numbers(const std::string& output) {
    static const std::regex best(R"(The best routing convergence occurred at convergence number (\d+))");
    std::vector<int> found;
    for (std::sregex_iterator it(output.begin(), output.end(), best), end; it != end; ++it)
        found.push_back(std::stoi((*it)[1]));
    return found;
}

TEST(KormundFitIrttConverge, SetupDetourGainsSlackAndFmaxFromTheRouteStageOrFinalize) {
    const HOST_RUN baseline = run_kormund_fit(kDetour);
    ASSERT_EQ(baseline.exit_status, 0) << baseline.output;
    const SUMMARY before = closing_summary(baseline.output);
    ASSERT_TRUE(before.worst_setup.count(kSlowCorner)) << baseline.output;
    ASSERT_FALSE(before.lowest_fmax.empty());
    for (const std::string& start : {kRouteStage, kFinalize}) {
        SCOPED_TRACE(start);
        const HOST_RUN run = run_kormund_fit(kDetour + start);
        ASSERT_EQ(run.exit_status, 0) << run.output;
        const std::vector<int> chosen = chosen_numbers(run.output);
        ASSERT_FALSE(chosen.empty()) << run.output;
        EXPECT_GE(chosen.front(), 1) << run.output;
        const SUMMARY after = closing_summary(run.output);
        EXPECT_GT(after.worst_setup.at(kSlowCorner), before.worst_setup.at(kSlowCorner));
        EXPECT_GT(after.fmax_sum(), before.fmax_sum());
        for (const auto& [clock, fmax] : before.lowest_fmax) EXPECT_GE(after.lowest_fmax.at(clock), fmax) << clock;
    }
}

TEST(KormundFitIrttConverge, NoConvergenceNumberKeepsTheBaselineTiming) {
    const HOST_RUN baseline = run_kormund_fit(kDetour);
    ASSERT_EQ(baseline.exit_status, 0) << baseline.output;
    const HOST_RUN run = run_kormund_fit(kDetour + kRouteStage + " --ini irtt_number_of_iterations=0");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(has(run.output, "Timing Tamer could not converge at any convergence number!")) << run.output;
    EXPECT_EQ(closing_summary(run.output).lines, closing_summary(baseline.output).lines);
}

TEST(KormundFitIrttConverge, BuiltinDesignChoosesAndRestoresOnEveryFamilyKind) {
    static const std::regex progress(R"(Stage (\S+) +(succeeded|FAILED) +[0-9.]+ s)");
    for (const char* family : {"29", "52"}) {
        SCOPED_TRACE(family);
        const HOST_RUN run =
            run_kormund_fit(std::string("--design builtin --ini debug_msg=on --family ") + family + kRouteStage);
        ASSERT_EQ(run.exit_status, 0) << run.output;
        EXPECT_FALSE(chosen_numbers(run.output).empty()) << run.output;
        int stages = 0;
        for (std::sregex_iterator it(run.output.begin(), run.output.end(), progress), end; it != end; ++it, ++stages)
            EXPECT_EQ((*it)[2], "succeeded") << (*it)[1];
        EXPECT_GT(stages, 0);
    }
}

}  // namespace
