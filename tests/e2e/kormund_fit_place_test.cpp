// The place stage through the host: every built-in design and a real netlist are placed by the
// suite's placer and pass the placement check.
#include "host_runner.h"
#include "test_support.h"

#include <regex>
#include <string>

namespace {

TEST(KormundFitPlace, PlacesEachDesignForRealAndPassesThePlacementCheck) {
    const std::string benchmarks = std::string(KORMUND_SOURCE_DIR) + "/../shared/benchmarks/";
    const struct {
        std::string design;
        int family;
    } cases[] = {{"builtin", 15}, {"builtin", 29}, {"builtin", 50}, {"builtin", 52}, {benchmarks + "bbara.blif", 29}};
    const std::regex place_succeeded(R"(\nStage place +succeeded)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.design + " on family " + std::to_string(c.family));
        const HOST_RUN run = run_kormund_fit("--design " + c.design + " --family " + std::to_string(c.family) +
                                             " --stages place --ini debug_msg=on");
        EXPECT_EQ(run.exit_status, 0) << run.output;
        EXPECT_TRUE(std::regex_search(run.output, place_succeeded)) << run.output;
        // Placed standalone (or by the pre-placement run), checked, then placed by the final run.
        EXPECT_EQ(count_of(run.output, "Debug (FMAIN): placed with wirelength"), 2) << run.output;
        EXPECT_NE(run.output.find("Debug (TAVRO): Running PCA"), std::string::npos);
        EXPECT_EQ(run.output.find("Error ("), std::string::npos) << "the placer posts an error when it cannot place";
        EXPECT_EQ(count_of(run.output, "Debug (TAVRO): Finished fitter preparation."), 1);
    }
}

// Once the plan has placed the periphery, nothing the placer reads changes between the standalone
// placement and the final one: the final one keeps the first placement instead of placing again.
TEST(KormundFitPlace, TheFinalPlacementKeepsAnUnchangedStandalonePlacement) {
    const HOST_RUN run = run_kormund_fit("--design random:300 --stages post_plan_ops,place --ini debug_msg=on");
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(count_of(run.output, "Debug (FMAIN): placed with wirelength"), 1) << run.output;
    EXPECT_EQ(count_of(run.output, "Debug (FMAIN): kept the placement with wirelength"), 1) << run.output;
}

}  // namespace
