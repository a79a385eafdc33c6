// Netlists implemented whole: a register that feeds itself is placed, routed and written on
// every family, and the LUTs of a BLIF netlist force no register onto the routing as a carry
// chain's.
#include "host_runner.h"
#include "test_support.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// One register whose output is its own data, clocked from a pin and observed at an output pin.
constexpr const char* SELF_LOOP = ".model loop\n.inputs clk\n.outputs q\n.latch q q re clk 2\n.end\n";

TEST(KormundFitPins, ARegisterThatFeedsItselfIsRoutedAndWrittenOnEveryFamily) {
    SCRATCH_DIR scratch;
    const std::string design = scratch.write("loop.blif", SELF_LOOP);
    for (const char* family : {"15", "29", "50", "52"}) {
        const fs::path out = scratch.path / (std::string("out") + family);
        const HOST_RUN run = run_kormund_fit("--design " + design + " --family " + family + " --out " + out.string());
        ASSERT_EQ(run.exit_status, 0) << family << "\n" << run.output;
        const std::string route = file_text(out / "loop.route");
        // The register's own net reaches its data input, besides the output pin.
        EXPECT_TRUE(has(route, "net\t")) << family << "\n" << route;
        EXPECT_TRUE(has(route, "\tq\t20.0\t")) << family << ": the register's data input is routed\n" << route;
        EXPECT_TRUE(has(route, "\tq\t7.0\t")) << family << ": its clock input is routed\n" << route;
        EXPECT_TRUE(has(route, "\tq~obuf\t1.0\t")) << family << ": the output pin is routed\n" << route;
        EXPECT_TRUE(has(run.output, "worst setup slack ")) << family << "\n" << run.output;
    }
}

// A register clocked from logic reaches its clock input through a clock buffer that the fabric
// feeds, and the compile routes it.
TEST(KormundFitPins, AClockFromLogicIsRoutedThroughItsClockBuffer) {
    SCRATCH_DIR scratch;
    const fs::path out = scratch.path / "out";
    const std::string design = scratch.write("gated.blif", ".model gated\n.inputs a b d\n.outputs q\n.names a b gate\n11 1\n"
                                                           ".latch d q re gate 0\n.end\n");
    const HOST_RUN run = run_kormund_fit("--design " + design + " --out " + out.string());
    ASSERT_EQ(run.exit_status, 0) << run.output;
    const std::string route = file_text(out / "gated.route");
    EXPECT_TRUE(has(route, "\tgate~clkbuf\t1.0\t")) << route;
    EXPECT_TRUE(has(route, "\tq\t7.0\t")) << route;
}

// A register on a LUT's second input is no carry-chain register: BLIF has no chains.
TEST(KormundFitPins, BlifLutsForceNoRegisterOntoTheRouting) {
    SCRATCH_DIR scratch;
    const std::string design = scratch.write(
        "second.blif", ".model second\n.inputs a d clk\n.outputs y\n.latch d r re clk 0\n.names a r y\n11 1\n.end\n");
    const HOST_RUN run = run_kormund_fit("--design " + design + " --family 29 --ini debug_msg=on --stages place");
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_TRUE(has(run.output, "Forced 0 carry chain registers to ZIPI mode")) << run.output;
}

}  // namespace
