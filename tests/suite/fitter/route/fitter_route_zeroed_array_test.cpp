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
    // Spans several pages, so that written and untouched pages sit side by side: 4 KB pages, and
    // whole 2 MB pages (which the kernel may back at once when asked) besides a partial one.
    constexpr size_t RECORDS_PER_2MB = (size_t(2) << 20) / sizeof(RECORD);
    const struct {
        size_t size;
        bool huge_pages;
    } cases[] = {{100'000, false}, {3 * RECORDS_PER_2MB + 1'000, false}, {3 * RECORDS_PER_2MB + 1'000, true}};
    for (const auto& [size, huge_pages] : cases) {
        SCOPED_TRACE(huge_pages);
        ROUTE_ZEROED_ARRAY<RECORD> records(size, huge_pages);
        ASSERT_EQ(records.size(), size);
        const size_t written[] = {0, 1, 4'095, size / 2, size - 1};
        for (size_t i : written) EXPECT_TRUE(reads_zero(records[i])) << size << " " << i;
        for (size_t i : written) records[i] = {uint32_t(i + 1), 1.5f, -1};
        for (size_t i : written) EXPECT_EQ(records[i].stamp, uint32_t(i + 1)) << size << " " << i;
        EXPECT_TRUE(reads_zero(records[2])) << size;
        EXPECT_TRUE(reads_zero(records[size / 2 + 1])) << size;

        records.zero();
        for (size_t i : written) EXPECT_TRUE(reads_zero(records[i])) << size << " " << i;
        records[7] = {3, 2.0f, 5};
        EXPECT_EQ(records[7].link, 5) << size;
    }
}

TEST(FitterRouteZeroedArray, AnEmptyArrayTakesNoPages) {
    ROUTE_ZEROED_ARRAY<RECORD> records(0);
    EXPECT_EQ(records.size(), 0u);
    records.zero();
}

}  // namespace
