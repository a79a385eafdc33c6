// The congestion state of an element: zero bytes are the default state, its fields keep their
// values side by side, and the congestion history adds whole numbers of nets exactly until it
// reaches the most it holds, where it stays.
#include "fitter/route/fitter_route_search.h"
#include "fitter/route/fitter_route_zeroed_array.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(FitterRouteElementState, ZeroBytesAreTheDefaultState) {
    ROUTE_ZEROED_ARRAY<ROUTE_ELEMENT_STATE> states(1);
    const ROUTE_ELEMENT_STATE& state = states[0];
    EXPECT_EQ(float(state.history), 0.0f);
    EXPECT_EQ(state.occupancy, 0);
    EXPECT_EQ(state.register_site, 0);
    EXPECT_EQ(int32_t(state.owner), ROUTE_OWNER_FREE);
}

TEST(FitterRouteElementState, FieldsKeepTheirValuesSideBySide) {
    ROUTE_ELEMENT_STATE state;
    state.occupancy = (1u << 15) - 1;
    state.register_site = 1;
    state.history = 7.0f;
    state.owner = ROUTE_OWNER_RESERVED;
    EXPECT_EQ(state.occupancy, (1u << 15) - 1);
    EXPECT_EQ(state.register_site, 1);
    EXPECT_EQ(float(state.history), 7.0f);
    EXPECT_EQ(int32_t(state.owner), ROUTE_OWNER_RESERVED);
}

TEST(FitterRouteElementState, HistoryAddsWholeNetsUntilItsMost) {
    const struct {
        float start, added, expected;
    } cases[] = {
        {0, 1, 1},
        {3, 2, 5},
        {65'534, 1, 65'535},
        {65'535, 1, 65'535},
        {60'000, 10'000, 65'535},
    };
    for (const auto& c : cases) {
        ROUTE_HISTORY history(c.start);
        history += c.added;
        EXPECT_EQ(float(history), c.expected) << c.start << " + " << c.added;
    }
}

}  // namespace
