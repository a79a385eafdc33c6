// The built-in design "p2c" through the host: the core registers of its periphery transfers are
// placed and routed within their constraints, the routing survives the route stage, the verbose
// placement lines repeat run after run, and the step stays silent when switched off; the retries
// of a group place no fewer registers than its first solve; users' locations are kept or refused
// with the error that says why.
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

// With each register's wire count locked, the first solve leaves one register over; the passes
// that retry it must not place fewer registers than no pass at all. (The routing of the answers
// they drop is free again for the re-solve: they place every register.)
TEST(KormundFitP2c, TheDefaultEffortPlacesAtLeastAsManyRegistersAsEffortZero) {
    std::string locked;
    for (int k = 0; k < 8; ++k) locked += " --assign '900=2@p2c_core[" + std::to_string(k) + "]'";
    const std::regex result(R"(Placed and routed (\d+) of 8 core register\(s\) within 2 routing wire\(s\) from the periphery)");
    const auto placed = [&](const std::string& arguments) {
        const HOST_RUN run = run_kormund_fit(arguments);
        EXPECT_EQ(run.exit_status, 0) << run.output;
        std::smatch figures;
        EXPECT_TRUE(std::regex_search(run.output, figures, result)) << run.output;
        return figures.empty() ? -1 : std::stoi(figures[1]);
    };
    // Families 29 and 50 share their transfer sites; 52 has sites of its own.
    for (const int family : {29, 52}) {
        SCOPED_TRACE("family " + std::to_string(family));
        const std::string compile = "--design p2c --family " + std::to_string(family) + locked;
        const int without_passes = placed(compile + " --ini p2c_effort_level=0");
        const int by_default = placed(compile);
        EXPECT_GE(by_default, without_passes);
        EXPECT_EQ(by_default, 8);
    }
}

// A user's location on a transfer register: the transfer placement puts it there when a chain
// reaches the location within the limits; otherwise the register keeps the location from the
// other transfers and the placer puts it there.
TEST(KormundFitP2c, ATransferRegisterSitsAtTheUsersLocation) {
    const struct {
        const char* location;
        const char* site;
        const char* result;
    } cases[] = {
        {"X1_Y1_N1", "1 1 1", "Placed and routed 1 of 1 core register(s) within 3 routing wire(s) from the periphery"},
        {"X2_Y3_N14", "2 3 14", "Placed and routed 0 of 1 core register(s) within 3 routing wire(s) from the periphery"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        SCRATCH_DIR scratch;
        const HOST_RUN run = run_kormund_fit(std::string("--design p2c --family 52 --assign 'LOCATION=") + c.location +
                                             "@p2c_core[0]' --out " + scratch.path.string());
        EXPECT_EQ(run.exit_status, 0) << run.output;
        EXPECT_EQ(count_of(run.output, c.result), 1) << run.output;
        EXPECT_EQ(site_of(scratch.path / "p2c_f52.place", "p2c_core[0]"), c.site);
    }
}

// A register that the user forces onto a dedicated periphery register and also locks in the core
// gets the error that names both assignments, at plan.
TEST(KormundFitP2c, ASurgeRegisterWithACoreLocationIsAnError) {
    const HOST_RUN run = run_kormund_fit("--design p2c --family 50 --assign '894=2@p2c_core[0]' --assign 'LOCATION=X2_Y3_N14@p2c_core[0]'");
    EXPECT_EQ(run.exit_status, 1) << run.output;
    EXPECT_EQ(count_of(run.output, "Error (20776): Register p2c_core[0] is targeted with a "
                                   "FORCE_SURGE_REGISTER_FOR_PERIPHERY_CORE_TRANSFER assignment, but also has an incompatible "
                                   "core location constraint.  Remove at least one of these assignments."),
              1)
        << run.output;
    EXPECT_TRUE(has(run.output, "post_plan_ops failed")) << run.output;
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
