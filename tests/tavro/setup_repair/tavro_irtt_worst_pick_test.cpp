// The choice of a clock domain's connections by worst setup slack, with the default limits.
#include "setup_repair/tavro_irtt_worst_pick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

namespace {

// Checks which candidates irtt_pick_worst_setup_arcs chooses and in what order. The function
// returns indices into the candidate list, so the tests look the slacks up through them. The worst
// slack is passed in separately and need not occur among the candidates, which lets a test put all
// of them out of range.
constexpr int32_t PICK_WORST = -500;

// Candidates with the given slacks, each on its own atom, shuffled.
std::vector<IRTT_RANKED_ARC> worst_pick_arcs(size_t count, const std::function<int32_t(size_t)>& slack) {
    std::vector<IRTT_RANKED_ARC> arcs;
    for (size_t i = 0; i < count; ++i) arcs.push_back({slack(i), CDB_ATOM_LOGICAL_PORT(uint32_t(i + 1), 0, 0)});
    std::shuffle(arcs.begin(), arcs.end(), std::mt19937(5));
    return arcs;
}

TEST(TavroIrttWorstPick, DefaultLimitsTakeTheRangeWithinTheMinimumAndMaximumCounts) {
    struct CASE {
        const char* name;
        std::vector<IRTT_RANKED_ARC> arcs;
        size_t chosen;
    };
    // The minimum count wins over the range: 30 candidates starting 1000 ps from the worst are all
    // taken, and 20 in range are filled up to 100. The maximum cuts 50000 down to 40000. In the
    // last case INT_MAX - 1 minus -500 does not fit in 32 bits.
    const CASE cases[] = {
        {"30 candidates", worst_pick_arcs(30, [](size_t i) { return PICK_WORST + 1000 + int32_t(i); }), 30},
        {"1000 candidates, all within 250 ps of the worst",
         worst_pick_arcs(1000, [](size_t i) { return PICK_WORST + int32_t(i % 251); }), 1000},
        {"1000 candidates, only the 20 worst within range",
         worst_pick_arcs(1000, [](size_t i) { return i < 20 ? PICK_WORST + int32_t(i) : PICK_WORST + 300 + int32_t(i); }), 100},
        {"50000 candidates, all within range", worst_pick_arcs(50000, [](size_t i) { return PICK_WORST + int32_t(i % 200); }),
         40000},
        {"slacks far from the worst do not overflow",
         worst_pick_arcs(150, [](size_t i) { return i == 0 ? -INT_MAX + 1 : INT_MAX - 1 - int32_t(i); }), 100},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> chosen = irtt_pick_worst_setup_arcs(c.arcs, PICK_WORST, IRTT_WORST_SLACK_LIMITS{});
        ASSERT_EQ(chosen.size(), c.chosen);
        // The chosen are the smallest slacks, taken in increasing order.
        std::vector<int32_t> slacks;
        for (const IRTT_RANKED_ARC& arc : c.arcs) slacks.push_back(arc.setup_slack);
        std::sort(slacks.begin(), slacks.end());
        // Slacks are compared, not indices, because many candidates share a slack.
        for (size_t i = 0; i < chosen.size(); ++i) ASSERT_EQ(c.arcs[chosen[i]].setup_slack, slacks[i]) << i;
    }
}

TEST(TavroIrttWorstPick, EqualSlacksGoByDescendingLogicalPort) {
    // Index 2 has the smallest slack. The four at -10 follow by first number 3, 2, 1, 1, and the
    // last two by third number, 1 before 0.
    const std::vector<IRTT_RANKED_ARC> arcs = {
        {-10, {1, 5, 0}}, {-10, {3, 0, 0}}, {-20, {1, 0, 0}}, {-10, {1, 5, 1}}, {-10, {2, 9, 0}},
    };
    EXPECT_EQ(irtt_pick_worst_setup_arcs(arcs, -20, IRTT_WORST_SLACK_LIMITS{}), (std::vector<uint32_t>{2, 1, 4, 3, 0}));
}

TEST(TavroIrttWorstPick, MaximumOfZeroStillTakesTheWorstWhenInRange) {
    const std::vector<IRTT_RANKED_ARC> arcs = worst_pick_arcs(10, [](size_t i) { return int32_t(i) * 1000; });
    // The smallest slack is 0, which lies 5000 from the given worst, so a range of 0 excludes it.
    EXPECT_EQ(irtt_pick_worst_setup_arcs(arcs, -5000, {.slack_range = 0, .min_number = 0, .max_number = 0}).size(),
              0u) << "out of range before the first";
    EXPECT_EQ(irtt_pick_worst_setup_arcs(arcs, 0, {.slack_range = 0, .min_number = 0, .max_number = 0}).size(), 1u);
    EXPECT_TRUE(irtt_pick_worst_setup_arcs({}, 0, IRTT_WORST_SLACK_LIMITS{}).empty());
}

}  // namespace
