// The component build's queue: first in, first out, across the wrap of its ring and its growth.
#include "hold_repair/tavro_spar_slack_alloc_scratch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

BUILD_ITEM item(int node) { return {node, BUILD_DIRECTION::FANOUT}; }

std::vector<int> drain(BUILD_QUEUE& queue) {
    std::vector<int> nodes;
    while (!queue.empty()) nodes.push_back(queue.pop().node);
    return nodes;
}

}  // namespace

TEST(TavroSlackAllocQueue, KeepsOrderAcrossWrapGrowthAndSwap) {
    // Rounds of (pushes, pops): the second round wraps the ring, the third makes it grow while
    // wrapped.
    struct ROUND {
        int pushes;
        int pops;
    };
    BUILD_QUEUE queue;
    std::vector<int> expected, popped;
    int next = 0;
    for (ROUND round : {ROUND{50, 40}, ROUND{40, 30}, ROUND{200, 100}}) {
        for (int i = 0; i < round.pushes; ++i) queue.push(item(next)), expected.push_back(next++);
        for (int i = 0; i < round.pops; ++i) popped.push_back(queue.pop().node);
    }
    BUILD_QUEUE other;
    other.push(item(-1));
    queue.swap(other);
    EXPECT_EQ(drain(queue), std::vector<int>{-1});
    for (int node : drain(other)) popped.push_back(node);
    EXPECT_EQ(popped, expected);

    other.clear();
    other.push(item(7));
    EXPECT_EQ(drain(other), std::vector<int>{7});
}
