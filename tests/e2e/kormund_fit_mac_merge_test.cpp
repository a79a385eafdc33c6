// The MAC merge for density through the host on a built-in design: merging reads the operand-sign
// setting of both MACs of a pair, which every MAC the host builds carries.
#include "host_runner.h"

#include <gtest/gtest.h>

namespace {

TEST(KormundFitMacMerge, TheHoldSkewDspMacsMergeAndTheCompileSucceeds) {
    const HOST_RUN run =
        run_kormund_fit("--design hold_skew_dsp --family 29 --ini debug_msg=on --ini tavro_mac_merge_for_density=on");
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_FALSE(has(run.output, "Internal Error")) << run.output;
    EXPECT_TRUE(has(run.output, "TAVRO_MAC_MERGE: MAC Merging finished with 1 MAC atoms (down from 2)")) << run.output;
}

}  // namespace
