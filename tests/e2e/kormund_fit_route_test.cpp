// The route stage through the host: a placement the router cannot finish ends the compile with an
// error that says how many elements the nets share, where, and whether the die's channels are full.
#include "host_runner.h"
#include "test_support.h"

#include <string>

namespace {

// In the die's corner, the LUT of setup_detour's first logic element and its source register
// leave their tile on one wire only, the same one.
TEST(KormundFitRoute, APlacementThatLeavesTwoNetsOneWireFailsWithTheSharedElementsAndTheirTiles) {
    const HOST_RUN run = run_kormund_fit("--design setup_detour --family 29 --assign LOCATION=X1_Y1_N0@source_d");
    EXPECT_EQ(run.exit_status, 1) << run.output;
    EXPECT_TRUE(has(run.output, "Error (0): Cannot route the design: 2 net(s) still share 1 routing element(s), most of them in tiles "
                                "X1_Y1 to X1_Y1, where 1 of 12 wires are taken: the channels have room there, the placement or the "
                                "pins leave those nets no way\n"))
        << run.output;
    EXPECT_TRUE(has(run.output, "route failed; 1 error(s)")) << run.output;
}

}  // namespace
