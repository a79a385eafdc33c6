// The label arrays of the route searches: all zero at first and again after `zero`, whatever was
// written in between; generations start at one, so zero is never a current label.
#include "fitter/route/fitter_route_zeroed_array.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct RECORD {
    uint32_t stamp;
    float cost;
    int32_t link;
};

bool reads_zero(const RECORD& r) { return r.stamp == 0 && r.cost == 0.0f && r.link == 0; }

TEST(FitterRouteZeroedArray, ReadsZeroUntilWrittenAndAgainAfterZero) {
    // Spans several pages, so that written and untouched pages sit side by side.
    constexpr size_t SIZE = 100'000;
    ROUTE_ZEROED_ARRAY<RECORD> records(SIZE);
    ASSERT_EQ(records.size(), SIZE);
    const size_t written[] = {0, 1, 4'095, 50'000, SIZE - 1};
    for (size_t i : written) EXPECT_TRUE(reads_zero(records[i])) << i;
    for (size_t i : written) records[i] = {uint32_t(i + 1), 1.5f, -1};
    for (size_t i : written) EXPECT_EQ(records[i].stamp, uint32_t(i + 1)) << i;
    EXPECT_TRUE(reads_zero(records[2]));

    records.zero();
    for (size_t i : written) EXPECT_TRUE(reads_zero(records[i])) << i;
    records[7] = {3, 2.0f, 5};
    EXPECT_EQ(records[7].link, 5);
}

TEST(FitterRouteZeroedArray, AnEmptyArrayTakesNoPages) {
    ROUTE_ZEROED_ARRAY<RECORD> records(0);
    EXPECT_EQ(records.size(), 0u);
    records.zero();
}

}  // namespace
