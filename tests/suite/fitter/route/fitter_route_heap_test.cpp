// The searches' priority queue: nodes leave in the order of (key, node), pushes and pops mixed, and
// the top is the node the next pop returns.
#include "fitter/route/fitter_route_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace {

TEST(FitterRouteHeap, NodesLeaveByKeyThenNode) {
    std::mt19937 random(5);
    // Few distinct keys, so that ties on the key are common and decided by the node.
    std::uniform_int_distribution<int> key(0, 20), node(0, 50), pops(0, 3);
    ROUTE_HEAP heap;
    std::vector<std::pair<float, uint32_t>> reference;
    const auto pop_and_compare = [&] {
        const auto least = std::min_element(reference.begin(), reference.end());
        ASSERT_EQ(heap.top(), least->second);
        ASSERT_EQ(heap.pop(), least->second);
        reference.erase(least);
    };
    for (int step = 0; step < 2000; ++step) {
        const std::pair<float, uint32_t> entry{float(key(random)) * 0.5f, uint32_t(node(random))};
        heap.push(entry.first, entry.second);
        reference.push_back(entry);
        for (int p = pops(random); p > 0 && !reference.empty(); --p) pop_and_compare();
    }
    while (!reference.empty()) pop_and_compare();
    EXPECT_TRUE(heap.empty());
    heap.push(1.0f, 9);
    heap.clear();
    EXPECT_TRUE(heap.empty());
}

}  // namespace
