// The built-in design "p2c" through the host: the core registers of its periphery transfers are
// placed and routed within their constraints, the routing survives the route stage, the verbose
// placement lines repeat run after run, and the step stays silent when switched off.
#include "host_runner.h"
#include "test_support.h"

#include <regex>
#include <string>
#include <vector>

namespace {

const std::string P2C_START = "Info (16237): Starting register placement and routing for periphery-core transfers";
const std::string P2C_RESULT = "Placed and routed 8 of 8 core register(s) within 3 routing wire(s) from the periphery";

// The lines of the output that start with the prefix, in order.
std::vector<std::string> lines_with(const std::string& output, const std::string& prefix) {
    std::vector<std::string> lines;
    for (size_t at = output.find(prefix); at != std::string::npos; at = output.find(prefix, at + 1))
        lines.push_back(output.substr(at, output.find('\n', at) - at));
    return lines;
}

TEST(KormundFitP2c, RegistersArePlacedAndRoutedWithinTheirConstraints) {
    const std::regex unrouted(R"(Debug \(FMAIN\): [^\n]*: [0-9]+ connections, ([0-9]+) unrouted)");
    for (int family : {52, 29, 50}) {
        SCOPED_TRACE("family " + std::to_string(family));
        const HOST_RUN run = run_kormund_fit("--design p2c --family " + std::to_string(family) + " --ini debug_msg=on");
        EXPECT_EQ(run.exit_status, 0) << run.output;
        EXPECT_EQ(count_of(run.output, P2C_START), 1) << run.output;
        EXPECT_EQ(count_of(run.output, "Info (16239): Register placement and routing for periphery-core transfers ending"), 1);
        EXPECT_EQ(count_of(run.output, P2C_RESULT), 1) << run.output;
        EXPECT_EQ(count_of(run.output, "Info (16238): Starting register placement and routing for core-periphery transfers"), 1);
        EXPECT_EQ(count_of(run.output, "Info (16246): Register placement and routing for core-periphery transfers ending"), 1);
        EXPECT_EQ(count_of(run.output, "Placed and routed 8 of 8 core register(s) within the delay between 0 ps and 1500 ps from the periphery"), 1)
            << run.output;
        size_t checked = 0;
        for (std::sregex_iterator it(run.output.begin(), run.output.end(), unrouted), end; it != end; ++it, ++checked)
            EXPECT_EQ((*it)[1].str(), "0") << it->str();
        EXPECT_GT(checked, 0u);
        // The placement sets a placer option for the suite itself: no warning names it as the user's.
        EXPECT_FALSE(has(run.output, "vpr_illegal_alm_when_a2c_bles_mixed_with_non_a2c_bles")) << run.output;
    }
}

TEST(KormundFitP2c, VerbosePlacementRepeatsAndTheSwitchTurnsTheStepOff) {
    const std::string verbose = "--design p2c --family 52 --ini debug_msg=on --ini tavro_verbose_p2c_placement=on";
    const HOST_RUN first = run_kormund_fit(verbose);
    const HOST_RUN second = run_kormund_fit(verbose);
    ASSERT_EQ(first.exit_status, 0) << first.output;
    const std::vector<std::string> placed = lines_with(first.output, "Core Register -> name: ");
    EXPECT_EQ(placed.size(), 16u) << first.output;
    EXPECT_EQ(lines_with(second.output, "Core Register -> name: "), placed);

    // Only the step's absence is checked: without it the placer leaves the registers where the
    // router does not finish this design.
    const HOST_RUN off = run_kormund_fit("--design p2c --family 52 --ini tavro_perform_p2c_c2p_auto=off");
    EXPECT_NE(off.output.find("Stage perform_p2c                          succeeded"), std::string::npos) << off.output;
    EXPECT_EQ(count_of(off.output, "(16237)"), 0);
}

TEST(KormundFitP2c, FamilyFifteenHasNoPlacementRulesForTheDesign) {
    const HOST_RUN run = run_kormund_fit("--design p2c --family 15");
    EXPECT_EQ(run.exit_status, 2) << run.output;
    EXPECT_NE(run.output.find("design 'p2c' is not available for family 15"), std::string::npos) << run.output;
}

TEST(KormundFitP2c, OtherDesignsHaveNoTransfers) {
    for (const char* design : {"builtin", "random:300"}) {
        const HOST_RUN run = run_kormund_fit(std::string("--design ") + design + " --family 52");
        EXPECT_EQ(run.exit_status, 0) << design << "\n" << run.output;
        EXPECT_EQ(count_of(run.output, "(16237)"), 0) << design;
        EXPECT_EQ(count_of(run.output, "(16238)"), 0) << design;
    }
}

}  // namespace
