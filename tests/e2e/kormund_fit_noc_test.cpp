// The built-in design "noc" through the host: with the network-on-chip router its interface
// registers are routed, committed and mapped in the route stage and every stage succeeds; the
// routing dump follows its option; other families refuse the design.
#include "host_runner.h"
#include "test_support.h"

#include <algorithm>
#include <string>

namespace {

const std::string kNoc = "--design noc --family 29 --ini debug_msg=on";
const std::string kRouter = " --ini tavro_prototype_noc=on";

bool noc_run_wrote(const HOST_RUN& run, const std::string& name) {
    return std::find(run.working_files.begin(), run.working_files.end(), name) != run.working_files.end();
}

TEST(KormundFitNoc, TheRouterRoutesMapsAndCommitsAndEveryStageSucceeds) {
    const HOST_RUN run = run_kormund_fit(kNoc + kRouter);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(count_of(run.output, " FAILED "), 0) << run.output;
    EXPECT_EQ(count_of(run.output, "NOC Found noc zipi: "), 4);
    for (const char* line : {"NOC Commit zipi status: 1", "NOC Commit status: 1", "NOC Routing is consistent: 1"})
        EXPECT_EQ(count_of(run.output, line), 1) << line;
    // Six sinks: each maps itself and its driver.
    EXPECT_EQ(count_of(run.output, "Setting mapping for sink gid "), 12);
    EXPECT_TRUE(noc_run_wrote(run, "noc_routing.rt"));
}

TEST(KormundFitNoc, TheRoutingDumpFollowsItsOptionAndTheRouter) {
    const struct {
        const char* options;
        bool dumped;
    } cases[] = {{" --ini tavro_prototype_noc=on --ini tavro_noc_dump_routing=off", false}, {"", false}};
    for (const auto& c : cases) {
        const HOST_RUN run = run_kormund_fit(kNoc + c.options);
        ASSERT_EQ(run.exit_status, 0) << c.options << "\n" << run.output;
        EXPECT_EQ(noc_run_wrote(run, "noc_routing.rt"), c.dumped) << c.options;
        EXPECT_EQ(count_of(run.output, " FAILED "), 0) << run.output;
    }
}

TEST(KormundFitNoc, AnotherFamilyIsRefusedByName) {
    const HOST_RUN run = run_kormund_fit("--design noc --family 52");
    EXPECT_EQ(run.exit_status, 2) << run.output;
    EXPECT_TRUE(has(run.output, "base family 52")) << run.output;
}

}  // namespace
