// Whole compiles on base family 50, whose LAB routing blocks and short wires have fanout limits
// of their own: the suite's router stays within them, so finalize's fanout-limit check passes
// with its assertion on.
#include "host_runner.h"
#include "test_support.h"

#include <string>

TEST(KormundFitFanout, RealNetlistsOnFamily50RouteWithinTheFanoutLimits) {
    const std::string benchmarks = std::string(KORMUND_SOURCE_DIR) + "/../shared/benchmarks/";
    for (const char* netlist : {"bbara.blif", "dk14.blif"}) {
        SCOPED_TRACE(netlist);
        const HOST_RUN run = run_kormund_fit("--design " + benchmarks + netlist + " --family 50 --ini debug_msg=on");
        EXPECT_EQ(run.exit_status, 0) << run.output;
        EXPECT_NE(run.output.find(" 0 unrouted, 0 congested nets"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("FANOUT LIMIT VIOLATION"), std::string::npos) << run.output;
    }
}
