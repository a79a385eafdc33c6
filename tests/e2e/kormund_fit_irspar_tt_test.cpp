// The timing-tamer mode of the hold repair in whole compiles of family 15: on `setup_detour` it
// re-routes the setup-critical connections and raises the Fmax the closing summary reports,
// without failing hold; after the hold iterations on `hold_skew_fast` it keeps their hold repair.
#include "host_runner.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

namespace {

const std::string TT_COMPILE = " --family 15 --assign 854=219 --ini tavro_fit_route_ending_tdc_rebuild=on";
const std::string TT_ROUTE_STAGE_IRSPAR = TT_COMPILE + " --ini tavro_route_irspar=on";

// The sum over the clocks of each clock's lowest Fmax over the corners of the closing summary.
double tt_summed_worst_fmax(const std::string& output) {
    static const std::regex line(R"(  Fmax of clock (\S+): ([0-9.]+) MHz)");
    std::map<std::string, double> lowest;
    for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it) {
        const double fmax = std::stod((*it)[2].str());
        auto [entry, inserted] = lowest.emplace((*it)[1].str(), fmax);
        if (!inserted) entry->second = std::min(entry->second, fmax);
    }
    double sum = 0;
    for (const auto& [clock, fmax] : lowest) sum += fmax;
    return sum;
}

// The endpoints failing hold over every corner of the closing summary.
int tt_hold_failures(const std::string& output) {
    static const std::regex line(R"(Timing corner \S+: .*, (\d+) endpoints failing hold)");
    int failing = 0;
    for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it) failing += std::stoi((*it)[1].str());
    return failing;
}

TEST(KormundFitIrsparTt, RaisesTheFmaxOfSetupDetour) {
    const HOST_RUN off = run_kormund_fit("--design setup_detour" + TT_COMPILE);
    ASSERT_EQ(off.exit_status, 0) << off.output;
    const HOST_RUN on = run_kormund_fit("--design setup_detour" + TT_ROUTE_STAGE_IRSPAR + " --ini tavro_spar_tt=on --ini debug_msg=on");
    ASSERT_EQ(on.exit_status, 0) << on.output;
    const double before = tt_summed_worst_fmax(off.output);
    ASSERT_GT(before, 0.0) << off.output;
    // The pass keeps its best recorded state: a re-route of the critical connections that beats
    // the one it started from.
    EXPECT_GT(tt_summed_worst_fmax(on.output), before) << on.output;
    EXPECT_EQ(tt_hold_failures(on.output), 0) << on.output;
    EXPECT_TRUE(has(on.output, "IRSPAR-TT Re-routing ")) << on.output;
    EXPECT_TRUE(has(on.output, "Best iteration happened at iter ")) << on.output;
}

// On hold_skew_fast the hold repair's detours make its repaired paths setup-critical, so the pass
// after the hold iterations re-routes them; with the pass before the hold iterations as well,
// every corner of the summary still ends hold clean.
TEST(KormundFitIrsparTt, APassAfterTheHoldIterationsKeepsTheirHoldRepair) {
    static const std::regex rerouted(R"(IRSPAR-TT Re-routing ([1-9][0-9]*) connections)");
    for (const std::string tt_first : {"", " --ini tavro_spar_tt=on"}) {
        SCOPED_TRACE(tt_first);
        const HOST_RUN run = run_kormund_fit("--design hold_skew_fast" + TT_ROUTE_STAGE_IRSPAR + tt_first +
                                             " --ini tavro_spar_tt_post_irspar=on --ini debug_msg=on");
        ASSERT_EQ(run.exit_status, 0) << run.output;
        EXPECT_TRUE(std::regex_search(run.output, rerouted)) << run.output;
        EXPECT_EQ(count_of(run.output, "Timing corner "), 3) << run.output;
        EXPECT_EQ(tt_hold_failures(run.output), 0) << run.output;
    }
}

}  // namespace
