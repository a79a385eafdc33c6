// Whole compiles on base family 50, whose LAB routing blocks and short wires have fanout limits
// of their own: the suite's router stays within them, so finalize's fanout-limit check passes
// with its assertion on. The generated design puts registers on routing elements, whose element
// ends the path that feeds the register.
#include "host_runner.h"
#include "test_support.h"

#include <string>

TEST(KormundFitFanout, DesignsOnFamily50RouteWithinTheFanoutLimits) {
    const std::string benchmarks = std::string(KORMUND_SOURCE_DIR) + "/../shared/benchmarks/";
    for (const std::string design : {benchmarks + "bbara.blif", benchmarks + "dk14.blif", std::string("random:2000")}) {
        SCOPED_TRACE(design);
        const HOST_RUN run = run_kormund_fit("--design " + design + " --family 50 --ini debug_msg=on");
        EXPECT_EQ(run.exit_status, 0) << run.output;
        EXPECT_NE(run.output.find(" 0 unrouted, 0 congested nets"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("FANOUT LIMIT VIOLATION"), std::string::npos) << run.output;
    }
}
