// The compiler-placed region chosen for an unplaced atom from its early placement and its Zorvel
// region.
#include "partitioner/tavro_compiler_placed_regions.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The chosen region is compared by address, so the function must return a pointer into the
// caller's vector, or null. The point must lie in a region first: (12, 3) gives null even when its
// boxes lie in region 2.
TEST(TavroCompilerPlacedRegions, ChoosesTheFirstRegionHoldingThePointOrTheZorvelCorner) {
    // Region 0 and 1 overlap on x 4..5; region 2 lies apart.
    const std::vector<CDB_ATOM_REGION> regions = {
        {1, 0, 0, 5, 5, 2}, {1, 4, 0, 9, 5, 2}, {1, 20, 20, 29, 29, 2}};
    const std::vector<TAVRO_BOX> inside_region0 = {{{1, 1}, {2, 2}}};
    // Only the second box meets region 0, at its inclusive corner (5, 5). Looking at the first box
    // alone would find no region at (6, 6).
    const std::vector<TAVRO_BOX> touching_region0 = {{{6, 6}, {8, 8}}, {{5, 5}, {5, 9}}};
    // The first corner (22, 21) decides; the second box lies in no region and must not turn the
    // answer into null.
    const std::vector<TAVRO_BOX> at_region2 = {{{22, 21}, {23, 23}}, {{40, 0}, {40, 0}}};
    const std::vector<TAVRO_BOX> nowhere = {{{40, 40}, {41, 41}}};
    // An empty list is not the same as a null pointer: at (2, 3) null gives region 0, the empty
    // list gives none.
    const std::vector<TAVRO_BOX> no_box;
    struct CASE {
        const char* name;
        int32_t x, y;
        const std::vector<TAVRO_BOX>* zorvel;
        std::optional<size_t> region;  // index in regions; none: no constraint
    };
    const CASE cases[] = {
        {"inside", 2, 3, nullptr, 0},
        {"lower-left corner is inside", 0, 0, nullptr, 0},
        {"upper-right corner is inside", 29, 29, nullptr, 2},
        {"overlap: the first region wins", 4, 4, nullptr, 0},
        {"outside every region", 12, 3, nullptr, std::nullopt},
        {"Zorvel region inside keeps the region", 2, 3, &inside_region0, 0},
        {"Zorvel box touching the region keeps it", 2, 3, &touching_region0, 0},
        {"Zorvel region elsewhere: region of its first corner", 2, 3, &at_region2, 2},
        {"Zorvel region where no region lies", 2, 3, &nowhere, std::nullopt},
        {"Zorvel region without a box", 2, 3, &no_box, std::nullopt},
        {"point outside with a Zorvel region", 12, 3, &at_region2, std::nullopt},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const CDB_ATOM_REGION* chosen = tavro_compiler_placed_region_for(regions, c.x, c.y, c.zorvel);
        // This tests whether an index is present, not its value, so index 0 still reaches the
        // address comparison.
        if (c.region)
            EXPECT_EQ(chosen, &regions[*c.region]);
        else
            EXPECT_EQ(chosen, nullptr);
    }
}

}  // namespace
