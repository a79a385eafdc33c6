// The IRTT timing tamer in whole compiles: started in the route stage or after retiming, it runs
// between its constructor's and destructor's texts, writes the pre-route CSV pairs it is asked
// for, and changes no timing while its convergence iterations are not built.
#include "host_runner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kBase = "--design builtin --ini debug_msg=on";
const std::string kRouteStage = " --ini tavro_route_irtt=on --ini tavro_fit_route_ending_tdc_rebuild=on";
const std::string kDumps = " --ini tavro_dump_tlp_slacks=on";

// The closing summary's lines: per corner the worst slacks, per clock the Fmax.
std::vector<std::string> closing_summary(const std::string& output) {
    std::vector<std::string> found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Timing corner ", 0) == 0 || line.rfind("  Fmax of clock ", 0) == 0) found.push_back(line);
    return found;
}

bool wrote(const HOST_RUN& run, const std::string& name) {
    for (const std::string& file : run.working_files)
        if (file == name) return true;
    return false;
}

TEST(KormundFitIrtt, RunsBetweenItsConstructorAndDestructorAndWritesThePrerouteCsvFiles) {
    const HOST_RUN without = run_kormund_fit(kBase + " --family 29");
    ASSERT_EQ(without.exit_status, 0) << without.output;
    for (const std::string& start : {kRouteStage, std::string(" --ini tavro_post_retime_irtt=on")}) {
        SCOPED_TRACE(start);
        const HOST_RUN run = run_kormund_fit(kBase + " --family 29" + start + kDumps);
        ASSERT_EQ(run.exit_status, 0) << run.output;
        const size_t constructed = run.output.find("IRTT constructor called");
        const size_t early_exit = run.output.find("IRTT has no clock domain(with valid slacks) to work on.");
        const size_t destroyed = run.output.find("IRTT destructor called");
        ASSERT_NE(constructed, std::string::npos) << run.output;
        EXPECT_LT(constructed, early_exit);
        EXPECT_LT(early_exit, destroyed);
        EXPECT_NE(destroyed, std::string::npos);
        for (const char* stage : {"preroute_noracad", "preroute_racad"})
            for (const char* kind : {"_slacks_by_tlp.csv", "_wns_by_clock_domain.csv"})
                EXPECT_TRUE(wrote(run, std::string("irtt_") + stage + kind)) << stage << kind;
        EXPECT_EQ(closing_summary(run.output), closing_summary(without.output)) << "nothing is re-routed";
    }
}

TEST(KormundFitIrtt, RouteStageSwitchAloneRunsWhereTheRouteEndingStepDoes) {
    struct CASE {
        const char* family;
        bool runs;  // the route-ending step is on by default only for zipi families
    };
    for (const CASE& c : {CASE{"29", true}, CASE{"52", false}}) {
        SCOPED_TRACE(c.family);
        const HOST_RUN run = run_kormund_fit(kBase + " --family " + c.family + " --ini tavro_route_irtt=on");
        ASSERT_EQ(run.exit_status, 0) << run.output;
        EXPECT_EQ(has(run.output, "IRTT constructor called"), c.runs);
        EXPECT_EQ(has(run.output, "IRTT destructor called"), c.runs);
    }
}

}  // namespace
