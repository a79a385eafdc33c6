// Nets routed several at once: a net waits for the earlier nets whose regions overlap its own, and
// runs only after them; the spread order keeps those waits short.
#include "fitter/route/fitter_route_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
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

// The longest chain of regions each waiting for the one before it, the regions run in `order`.
size_t longest_wait_chain(const std::vector<ROUTE_BOX>& regions, const std::vector<size_t>& order, int columns, int rows) {
    std::vector<ROUTE_BOX> ordered;
    for (size_t r : order) ordered.push_back(regions[r]);
    const ROUTE_NET_ORDER net_order(ordered, columns, rows);
    std::vector<size_t> depth(ordered.size(), 1);
    for (size_t r = 0; r < ordered.size(); ++r)
        for (size_t earlier : net_order.waits_for(r)) depth[r] = std::max(depth[r], depth[earlier] + 1);
    return *std::max_element(depth.begin(), depth.end());
}

TEST(FitterRouteOrder, SpreadOrderPutsLowRanksAndWideRegionsFirstNeighboursApartAndRegionsApartTogether) {
    // A 16 x 16 die: areas over 64 tiles are in the widest class, over 16 in the next.
    const struct {
        const char* what;
        std::vector<ROUTE_BOX> regions;
        std::vector<uint8_t> ranks;
        std::vector<size_t> order;
    } cases[] = {
        {"the die before a small region", {{5, 5, 6, 6}, {0, 0, 15, 15}}, {0, 0}, {1, 0}},
        {"wider classes first", {{0, 0, 1, 1}, {0, 0, 4, 4}, {0, 0, 8, 8}}, {0, 0, 0}, {2, 1, 0}},
        {"same class and centre: given order", {{4, 4, 6, 6}, {4, 4, 6, 6}, {3, 4, 7, 6}}, {0, 0, 0}, {0, 1, 2}},
        {"a region apart from the widest joins its level", {{0, 0, 11, 11}, {0, 0, 5, 5}, {12, 12, 12, 12}}, {0, 0, 0}, {0, 2, 1}},
        {"the other half of the die before the next tile", {{0, 0, 0, 0}, {1, 0, 1, 0}, {8, 0, 8, 0}}, {0, 0, 0}, {0, 2, 1}},
        {"a lower rank before a wider region", {{0, 0, 15, 15}, {5, 5, 6, 6}}, {1, 0}, {1, 0}},
        {"ranks first, then classes", {{0, 0, 1, 1}, {0, 0, 8, 8}, {0, 0, 4, 4}, {0, 0, 15, 15}}, {0, 0, 1, 1}, {1, 0, 3, 2}},
        {"a higher rank apart from the others joins the lowest level", {{0, 0, 5, 5}, {0, 0, 5, 5}, {12, 12, 12, 12}}, {0, 0, 1}, {0, 2, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(ROUTE_NET_ORDER::spread_order(c.regions, c.ranks, 16, 16), c.order) << c.what;
}

TEST(FitterRouteOrder, SpreadOrderShortensTheChainsOfWaitsOfNeighbouringRegions) {
    // Regions in rows as a placement lists them: each overlaps the next.
    const int side = 64;
    std::vector<ROUTE_BOX> regions;
    for (int y = 0; y + 6 <= side; y += 3)
        for (int x = 0; x + 6 <= side; x += 3) regions.push_back({x, y, x + 5, y + 5});
    std::vector<size_t> given(regions.size());
    for (size_t r = 0; r < given.size(); ++r) given[r] = r;
    const size_t in_given_order = longest_wait_chain(regions, given, side, side);
    const std::vector<uint8_t> ranks(regions.size(), 0);
    const size_t spread = longest_wait_chain(regions, ROUTE_NET_ORDER::spread_order(regions, ranks, side, side), side, side);
    EXPECT_LE(spread * 4, in_given_order) << spread << " vs " << in_given_order;
}

}  // namespace
