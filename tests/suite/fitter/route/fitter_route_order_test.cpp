// Nets routed several at once: a net waits for the earlier nets whose regions overlap its own, and
// runs only after them.
#include "fitter/route/fitter_route_order.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

TEST(FitterRouteOrder, ARegionWaitsForTheLastEarlierRegionOnEachOfItsSquares) {
    // Squares are four tiles on a side: tiles 0-3 form the first, 4-7 the second.
    const struct {
        const char* what;
        std::vector<ROUTE_BOX> regions;
        std::vector<std::vector<size_t>> waits;
    } cases[] = {
        {"apart", {{0, 0, 3, 3}, {8, 8, 11, 11}}, {{}, {}}},
        {"overlapping", {{0, 0, 5, 5}, {4, 4, 9, 9}}, {{}, {0}}},
        {"near enough to share a square", {{0, 0, 1, 1}, {2, 2, 3, 3}}, {{}, {0}}},
        {"only the last on a square", {{0, 0, 3, 3}, {0, 0, 3, 3}, {0, 0, 3, 3}}, {{}, {0}, {1}}},
        {"the last on each square", {{0, 0, 3, 3}, {4, 0, 7, 3}, {0, 0, 7, 3}}, {{}, {}, {0, 1}}},
        {"the die waits for all", {{0, 0, 3, 3}, {8, 8, 11, 11}, {0, 0, 11, 11}, {4, 4, 5, 5}}, {{}, {}, {0, 1}, {2}}},
    };
    for (const auto& c : cases) {
        const ROUTE_NET_ORDER order(c.regions, 12, 12);
        for (size_t r = 0; r < c.regions.size(); ++r) EXPECT_EQ(order.waits_for(r), c.waits[r]) << c.what << ", region " << r;
    }
}

TEST(FitterRouteOrder, EachRegionRunsOnceAfterThoseItWaitsFor) {
    // A row of regions, each overlapping the next, and regions apart from all others between them.
    std::vector<ROUTE_BOX> regions;
    for (int i = 0; i < 40; ++i)
        regions.push_back(i % 2 ? ROUTE_BOX{4 * (i % 10), 40, 4 * (i % 10) + 1, 41} : ROUTE_BOX{i, 0, i + 5, 3});
    const ROUTE_NET_ORDER order(regions, 48, 48);
    const auto done = std::make_unique<std::atomic<int>[]>(regions.size());
    std::mutex mutex;
    std::vector<std::pair<size_t, size_t>> too_early;  // (region, region it waits for)
    order.run([&](size_t r) {
        for (size_t earlier : order.waits_for(r))
            if (done[earlier].load() == 0) {
                std::lock_guard lock(mutex);
                too_early.emplace_back(r, earlier);
            }
        done[r].fetch_add(1);
    });
    EXPECT_TRUE(too_early.empty());
    for (size_t r = 0; r < regions.size(); ++r) EXPECT_EQ(done[r].load(), 1) << r;
}

}  // namespace
