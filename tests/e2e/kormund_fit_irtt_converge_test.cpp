// The IRTT timing tamer's convergence iterations in whole compiles: on `setup_detour` with no
// convergence number, and whenever the chosen number is 0, the closing summary is the baseline's;
// on the built-in design of the zipi and non-zipi families every run chooses and restores.
#include "host_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>

namespace {

const std::string kDetour = "--design setup_detour --family 15 --ini debug_msg=on";
const std::string kRouteStage =
    " --ini tavro_route_irtt=on --ini tavro_fit_route_ending_tdc_rebuild=on";
const std::string kFinalize = " --ini tavro_post_retime_irtt=on";

// The closing summary's lines: per corner the worst slacks, per clock the Fmax.
std::vector<std::string> closing_summary(const std::string& output) {
    std::vector<std::string> found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Timing corner ", 0) == 0 || line.rfind("  Fmax of clock ", 0) == 0) found.push_back(line);
    return found;
}

// The convergence numbers the runs chose, in order.
std::vector<int> chosen_numbers(const std::string& output) {
    static const std::regex best(R"(The best routing convergence occurred at convergence number (\d+))");
    std::vector<int> found;
    for (std::sregex_iterator it(output.begin(), output.end(), best), end; it != end; ++it)
        found.push_back(std::stoi((*it)[1]));
    return found;
}

TEST(KormundFitIrttConverge, ConvergenceNumberZeroKeepsTheBaselineTiming) {
    const HOST_RUN baseline = run_kormund_fit(kDetour);
    ASSERT_EQ(baseline.exit_status, 0) << baseline.output;
    ASSERT_FALSE(closing_summary(baseline.output).empty()) << baseline.output;
    std::smatch slow;
    static const std::regex slow_corner(R"(Timing corner 2_slow_900mv_100c: worst setup slack (-?\d+) ps)");
    ASSERT_TRUE(std::regex_search(baseline.output, slow, slow_corner)) << baseline.output;
    EXPECT_LT(std::stoi(slow[1]), 0) << "the clock fails setup";
    struct CASE {
        const char* what;
        std::string options;
        bool converged;
    };
    for (const CASE& c : {CASE{"no convergence number", kRouteStage + " --ini irtt_number_of_iterations=0", false},
                          CASE{"route stage", kRouteStage, true}, CASE{"finalize", kFinalize, true}}) {
        SCOPED_TRACE(c.what);
        const HOST_RUN run = run_kormund_fit(kDetour + c.options);
        ASSERT_EQ(run.exit_status, 0) << run.output;
        EXPECT_EQ(has(run.output, "Timing Tamer could not converge at any convergence number!"), !c.converged)
            << run.output;
        const std::vector<int> chosen = chosen_numbers(run.output);
        ASSERT_FALSE(chosen.empty()) << run.output;
        // The restore takes the routing, and with it the timing, back to that of the baseline.
        if (std::count(chosen.begin(), chosen.end(), 0) == int(chosen.size())) {
            EXPECT_EQ(closing_summary(run.output), closing_summary(baseline.output));
        }
    }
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
