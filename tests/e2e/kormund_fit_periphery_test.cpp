// The built-in design "periphery" through the host: its blocks on the sites its own location
// assignments name, port translation where the family has it, the low-power clock clean-up on
// family 52, and bad locations refused before any stage runs.
#include "host_runner.h"
#include "test_support.h"

#include <filesystem>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

// The leading space matters because the string is appended straight after the family number,
// giving "--family 52 --ini debug_msg=on".
const std::string VERBOSE = " --ini debug_msg=on --ini tavro_verbose_port_translation=on"
                            " --ini tavro_verbose_dangling_routing_cleanupaf=on";

TEST(KormundFitPeriphery, CompilesWithPortTranslationWhereTheFamilyHasIt) {
    // Both flags are expectations in either direction: true demands the matching message, false
    // demands its absence. Family 29 is the mixed case, with translation but no LPCLK clean-up.
    const struct {
        int family;
        bool translates;
        bool lpclk;
    } cases[] = {{52, true, true}, {29, true, false}, {15, false, false}, {50, false, false}};
    // The only capture group is the unrouted count, and [^\n]* keeps a match within one output
    // line.
    const std::regex unrouted(R"(Debug \(FMAIN\): [^\n]*: [0-9]+ connections, ([0-9]+) unrouted)");
    for (const auto& c : cases) {
        SCOPED_TRACE("family " + std::to_string(c.family));
        const HOST_RUN run = run_kormund_fit("--design periphery --family " + std::to_string(c.family) + VERBOSE);
        EXPECT_EQ(run.exit_status, 0) << run.output;
        EXPECT_EQ(run.output.find("not built yet: TAVRO_PORT_TRANSLATION::run"), std::string::npos);
        EXPECT_EQ(run.output.find("not built yet: tavro_cleanup_dangling_clock_routing"), std::string::npos);
        // The count is turned into a yes or no before the comparison, so the number of translation
        // runs is left open. The next check then pairs begins with ends, which also holds as 0 ==
        // 0 on families 15 and 50.
        EXPECT_EQ(count_of(run.output, "Port translation begins") > 0, c.translates) << run.output;
        EXPECT_EQ(count_of(run.output, "Port translation begins"), count_of(run.output, "Port translation ends"));
        EXPECT_EQ(run.output.find("has a ICD name of dout0") != std::string::npos, c.translates);
        EXPECT_EQ(run.output.find("Processing LPCLK CLKBUF atom: ") != std::string::npos, c.lpclk);
        for (std::sregex_iterator it(run.output.begin(), run.output.end(), unrouted), end; it != end; ++it)
            EXPECT_EQ((*it)[1].str(), "0") << it->str();
    }
}

TEST(KormundFitPeriphery, BlocksKeepTheSitesTheirAssignmentsNameThroughPlacement) {
    SCRATCH_DIR scratch;
    const HOST_RUN run = run_kormund_fit("--design periphery --family 29 --stages place --out " + scratch.path.string());
    // A failed run ends the test here, since the site checks below read the placement file that it
    // writes.
    ASSERT_EQ(run.exit_status, 0) << run.output;
    const fs::path placement = scratch.path / "periphery_f29.place";
    EXPECT_EQ(site_of(placement, "uib0"), "1 0 0");
    EXPECT_EQ(site_of(placement, "esram1"), "4 0 0");
    EXPECT_EQ(site_of(placement, "uib2"), "7 0 0");
}

TEST(KormundFitPeriphery, ALocationWithoutAFreeSiteOfTheBlocksKindExitsWithStatusTwo) {
    // No family is passed, yet the expected texts name periphery_f52, so these cases also rely on
    // 52 being the default. The last text stops at "uib" because it leaves open which of the two
    // blocks competing for (7, 0, 0) is reported.
    const struct {
        const char* assign;
        const char* expected;
    } cases[] = {
        // The user's line wins over the design's own; column 4 holds an ESRAM site.
        {"LOCATION=X4_Y0_N0@uib0", "design 'periphery_f52': uib0 cannot be placed at (4, 0, 0)"},
        {"LOCATION=X2_Y3_N0@esram1", "design 'periphery_f52': esram1 cannot be placed at (2, 3, 0)"},
        {"LOCATION=X7_Y0_N0@uib0", "design 'periphery_f52': uib"},  // taken by uib2
    };
    for (const auto& c : cases) {
        const HOST_RUN run = run_kormund_fit(std::string("--design periphery --assign ") + c.assign);
        EXPECT_EQ(run.exit_status, 2) << c.assign << "\n" << run.output;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.assign << "\n" << run.output;
        // Exit status 2 alone would not show when the location was refused; the absence of any
        // "Stage " text does.
        EXPECT_EQ(run.output.find("Stage "), std::string::npos) << "no stage runs";
    }
}

}  // namespace
