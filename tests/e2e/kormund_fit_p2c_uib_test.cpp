// The built-in design "p2c_uib" through the host: its wire LUTs are placed and routed to their
// ESRAM inputs and its UIB registers solved in one clock domain before the main periphery-core
// placement, which then places the design's periphery-to-core registers; the retiming engine's
// repopulation of the UIB registers leaves them routable, and nothing stays unrouted; a register
// locked where the solver cannot put it fails the step with the error that lists it.
#include "host_runner.h"
#include "test_support.h"

#include <regex>
#include <string>

namespace {

TEST(KormundFitP2cUib, WireLutsAndUibRegistersArePlacedBeforeTheMainPass) {
    // By default the retiming engine then moves the UIB registers onto routing sites, which the
    // route stage reaches; family 29's die has network-on-chip tiles beside its LABs.
    for (const char* arguments : {"--design p2c_uib --family 52 --ini debug_msg=on",
                                  "--design p2c_uib --family 29 --ini debug_msg=on",
                                  "--design p2c_uib --family 52 --ini debug_msg=on --ini rtm_post_plan_uib_esram_c2p_retimer=off"}) {
        SCOPED_TRACE(arguments);
        const HOST_RUN run = run_kormund_fit(arguments);
        EXPECT_EQ(run.exit_status, 0) << run.output;
        for (const char* lut : {"esram_wire_lut[0]", "esram_wire_lut[1]"})
            EXPECT_EQ(count_of(run.output, std::string("LCELL_PERIPHERY_ROUTER: Placed and routed wire LUT ") + lut + " at GID "), 1)
                << lut << "\n" << run.output;
        EXPECT_EQ(count_of(run.output, "UIB ESRAM C2P placed and route 8 connections for this clock domain "), 1) << run.output;
        EXPECT_EQ(count_of(run.output, "Placed and routed 8 of 8 core register(s) within 3 routing wire(s) from the periphery"), 1)
            << run.output;
        EXPECT_EQ(count_of(run.output, "not built yet: TAVRO_PERIPHERY_TO_CORE_PLACEMENT"), 0);
        const size_t lcell = run.output.find("LCELL_PERIPHERY_ROUTER: Placed");
        const size_t main_pass = run.output.find("Info (16237)");
        EXPECT_LT(lcell, main_pass) << "the main pass runs after the UIB/ESRAM pass";
        const std::regex unrouted(R"(Debug \(FMAIN\): [^\n]*: [0-9]+ connections, ([0-9]+) unrouted)");
        size_t checked = 0;
        for (std::sregex_iterator it(run.output.begin(), run.output.end(), unrouted), end; it != end; ++it, ++checked)
            EXPECT_EQ((*it)[1].str(), "0") << it->str();
        EXPECT_GT(checked, 0u);
    }
}

// A UIB register that the user locks where the solver does not put it is listed under its
// location in the error, and the step fails.
TEST(KormundFitP2cUib, ARegisterLockedWhereItCannotGoIsListedInTheError) {
    for (const int family : {52, 29}) {
        SCOPED_TRACE("family " + std::to_string(family));
        const HOST_RUN run = run_kormund_fit("--design p2c_uib --family " + std::to_string(family) + " --assign 'LOCATION=X6_Y6_N1@uib_core[0]'");
        EXPECT_EQ(run.exit_status, 1) << run.output;
        EXPECT_TRUE(has(run.output, "\nError (20368): One or more registers required for periphery IP timing closure are constrained by an "
                                    "unsupported placement constraint.")) << run.output;
        EXPECT_TRUE(has(run.output, "\n    Info (20369): List of registers constrained to region with bottom-left corner (6, 6) and "
                                    "top-right corner (6, 6): (Only the first 10 registers are listed)\n"
                                    "        Info (20370): uib_core[0]\n")) << run.output;
        EXPECT_TRUE(has(run.output, "post_plan_ops failed")) << run.output;
    }
}

TEST(KormundFitP2cUib, FamilyFifteenHasNoPlacementRulesForTheDesign) {
    const HOST_RUN run = run_kormund_fit("--design p2c_uib --family 15");
    EXPECT_EQ(run.exit_status, 2) << run.output;
    EXPECT_NE(run.output.find("design 'p2c_uib' is not available for family 15"), std::string::npos) << run.output;
}

}  // namespace
