// The FTI edge-id range: its validity checks, its splits, and a parallel loop over it that meets
// every id once.
#include "fti_utils_sys.h"
#include "parallel_hand_off.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

TEST(FtiEdgeIdRange, InvalidRangesAreInternalErrors) {
    // A begin above the end and a third argument of zero are both refused. Equal bounds are valid
    // and give an empty range.
    EXPECT_INTERNAL_ERROR(FTI_EDGE_ID_RANGE(5, 4), "is_valid()");
    EXPECT_INTERNAL_ERROR(FTI_EDGE_ID_RANGE(0, 4, 0), "is_valid()");
    EXPECT_TRUE(FTI_EDGE_ID_RANGE(4, 4).empty());
}

TEST(FtiEdgeIdRange, SplitsKeepTheLowerPartAndHandOverTheUpper) {
    // The splitting constructor shrinks its argument: 11 ids are cut at 10 + 11 / 2 = 15, so the
    // lower range keeps 5 and the upper gets 6.
    FTI_EDGE_ID_RANGE lower(10, 21);
    const FTI_EDGE_ID_RANGE upper(lower, tbb::split());
    EXPECT_EQ(lower, FTI_EDGE_ID_RANGE(10, 15));
    EXPECT_EQ(upper, FTI_EDGE_ID_RANGE(15, 21));

    FTI_EDGE_ID_RANGE left(0, 100, 4);
    // One part to three cuts 100 ids at 25, and both ranges keep the third argument, 4.
    tbb::proportional_split one_to_three(1, 3);
    const FTI_EDGE_ID_RANGE right(left, one_to_three);
    EXPECT_EQ(left, FTI_EDGE_ID_RANGE(0, 25, 4));
    EXPECT_EQ(right, FTI_EDGE_ID_RANGE(25, 100, 4));
    EXPECT_FALSE(FTI_EDGE_ID_RANGE(0, 4, 4).is_divisible());
}

TEST(FtiEdgeIdRange, ParallelLoopMeetsEveryIdOnce) {
    constexpr FTI_EDGE_ID COUNT = 100000;
    // The counters are atomic because several threads may run the loop body at once.
    std::vector<std::atomic<int>> visits(COUNT);
    par::parallel_for(
        FTI_EDGE_ID_RANGE(0, COUNT),
        [&](const FTI_EDGE_ID_RANGE& range) {
            for (FTI_EDGE_ID id = range.begin(); id != range.end(); ++id) ++visits[id];
        },
        tbb::auto_partitioner());
    for (FTI_EDGE_ID id = 0; id < COUNT; ++id) ASSERT_EQ(visits[id].load(), 1) << id;
}

}  // namespace
