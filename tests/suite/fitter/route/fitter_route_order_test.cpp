// Nets routed several at once: a net's steps wait for the earlier nets whose regions overlap the
// step's box, so the results are those of running the nets one after another; the spread order
// keeps those waits short.
#include "fitter/route/fitter_route_order.h"

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr int SQUARE = 4;  // tiles on a side of the squares overlap is judged on

// Regions whose work reads and writes tiles in steps, each step's box within its region.
struct STEPPED_WORK {
    std::vector<ROUTE_BOX> regions;
    std::vector<std::vector<ROUTE_BOX>> steps;  // by region
};

// A die of `side` tiles with regions of random sizes, a few of them the die, each of up to four
// steps in random boxes of its region.
STEPPED_WORK random_stepped_work(int side, size_t count) {
    uint64_t seed = 12345;
    const auto next = [&](int below) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return int((seed >> 33) % uint64_t(below));
    };
    const auto box_within = [&](const ROUTE_BOX& outer, int largest) {
        const int x0 = outer.x0 + next(outer.x1 - outer.x0 + 1), y0 = outer.y0 + next(outer.y1 - outer.y0 + 1);
        return ROUTE_BOX{x0, y0, std::min(outer.x1, x0 + next(largest)), std::min(outer.y1, y0 + next(largest))};
    };
    STEPPED_WORK work;
    for (size_t r = 0; r < count; ++r) {
        const ROUTE_BOX die{0, 0, side - 1, side - 1};
        const ROUTE_BOX region = next(16) == 0 ? die : box_within(die, side / 3);
        work.regions.push_back(region);
        work.steps.emplace_back();
        for (int s = next(4); s >= 0; --s) work.steps.back().push_back(box_within(region, side / 4));
    }
    return work;
}

// Runs the steps: each reads the tiles of its box (a checksum kept per step), pauses, so that a
// step let in too early overlaps another, and writes its region's index into them.
std::vector<uint64_t> run_steps(const STEPPED_WORK& work, int side, std::vector<int>& calls) {
    ROUTE_NET_ORDER order(work.regions, side, side);
    std::vector<int> tiles(size_t(side) * side, -1);
    std::vector<size_t> next_step(work.regions.size(), 0), first_read(work.regions.size(), 0);
    std::vector<uint64_t> reads;
    for (size_t r = 0; r < work.steps.size(); ++r) {
        first_read[r] = reads.size();
        reads.resize(reads.size() + work.steps[r].size(), 0);
    }
    calls.assign(work.regions.size(), 0);
    order.run([&](size_t r) {
        ++calls[r];
        for (; next_step[r] < work.steps[r].size(); ++next_step[r]) {
            const ROUTE_BOX& box = work.steps[r][next_step[r]];
            if (!order.clear(r, box)) return false;
            uint64_t& read = reads[first_read[r] + next_step[r]];
            for (int y = box.y0; y <= box.y1; ++y)
                for (int x = box.x0; x <= box.x1; ++x) read = read * 31 + uint64_t(tiles[size_t(y) * side + x] + 1);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            for (int y = box.y0; y <= box.y1; ++y)
                for (int x = box.x0; x <= box.x1; ++x) tiles[size_t(y) * side + x] = int(r);
        }
        return true;
    });
    return reads;
}

TEST(FitterRouteOrder, StepsSeeWhatTheEarlierRegionsLeftAsIfTheyRanOneAfterAnother) {
    const int side = 48;
    const STEPPED_WORK work = random_stepped_work(side, 400);
    std::vector<int> calls;
    std::vector<uint64_t> one_after_another;
    {
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
        one_after_another = run_steps(work, side, calls);
    }
    // One thread takes the regions in order and is never refused a box.
    EXPECT_TRUE(std::all_of(calls.begin(), calls.end(), [](int c) { return c == 1; }));
    for (const size_t threads : {2, 4, 8}) {
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        EXPECT_EQ(run_steps(work, side, calls), one_after_another) << threads << " threads";
    }
}

TEST(FitterRouteOrder, ALaterRegionWorksOutsideAnEarlierOneBeforeThatIsDone) {
    // The second region overlaps the first; its first step's box does not, its second one does.
    const std::vector<ROUTE_BOX> regions{{0, 0, 3, 3}, {0, 0, 11, 3}};
    const std::vector<std::vector<ROUTE_BOX>> steps{{{0, 0, 3, 3}}, {{8, 0, 11, 3}, {0, 0, 3, 3}}};
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 2);
    ROUTE_NET_ORDER order(regions, 12, 4);
    std::atomic<bool> asks_inside{false}, first_done{false}, inside_too_early{false};
    std::vector<size_t> next_step(regions.size(), 0);
    order.run([&](size_t r) {
        for (; next_step[r] < steps[r].size(); ++next_step[r]) {
            if (r == 1 && next_step[r] == 1) asks_inside = true;
            if (!order.clear(r, steps[r][next_step[r]])) return false;
            if (r == 1 && next_step[r] == 1 && !first_done) inside_too_early = true;
        }
        if (r == 0) {
            // Stays unfinished until the second region, done outside it, asks for a box inside it
            // (or a while has passed), and a moment longer for a step let in too early.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!asks_inside && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
            EXPECT_TRUE(asks_inside);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            first_done = true;
        }
        return true;
    });
    EXPECT_FALSE(inside_too_early);
}

// A region's work shares items: each runs once, the workers waiting for that region take some,
// and on one thread the caller runs them all.
TEST(FitterRouteOrder, SharedItemsRunOnceEachAndIdleWorkersTakeThem) {
    const std::vector<ROUTE_BOX> regions{{0, 0, 7, 7}, {0, 0, 3, 3}, {4, 4, 7, 7}, {0, 4, 3, 7}};
    constexpr size_t ITEMS = 64;
    for (const size_t threads : {1, 4}) {
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        ROUTE_NET_ORDER order(regions, 8, 8);
        std::vector<std::atomic<int>> runs(ITEMS);
        std::atomic<size_t> helped{0};
        order.run([&](size_t r) {
            if (r != 0) return order.clear(r, regions[r]);
            order.share(ITEMS, [&](size_t item, bool helper) {
                ++runs[item];
                if (helper) ++helped;
                // The first item waits for a helper (or a while), so that the others are there to take.
                const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (item == 0 && threads > 1 && helped == 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
            });
            return true;
        });
        EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](const std::atomic<int>& n) { return n == 1; })) << threads;
        if (threads == 1) EXPECT_EQ(helped, 0u);
        else EXPECT_GT(helped, 0u);
    }
}

TEST(FitterRouteOrder, AnItemThatThrowsStopsTheRun) {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 4);
    const std::vector<ROUTE_BOX> regions{{0, 0, 7, 7}, {0, 0, 3, 3}};
    ROUTE_NET_ORDER order(regions, 8, 8);
    EXPECT_THROW(order.run([&](size_t r) {
        if (r != 0) return order.clear(r, regions[r]);
        order.share(16, [](size_t item, bool) {
            if (item == 5) throw std::runtime_error("item");
        });
        return true;
    }),
                 std::runtime_error);
}

// The longest chain of regions each waiting for an earlier one it overlaps (on squares), the
// regions run in `order`.
size_t longest_wait_chain(const std::vector<ROUTE_BOX>& regions, const std::vector<size_t>& order) {
    const auto squares_overlap = [](const ROUTE_BOX& a, const ROUTE_BOX& b) {
        return a.x0 / SQUARE <= b.x1 / SQUARE && b.x0 / SQUARE <= a.x1 / SQUARE && a.y0 / SQUARE <= b.y1 / SQUARE &&
               b.y0 / SQUARE <= a.y1 / SQUARE;
    };
    std::vector<size_t> depth(order.size(), 1);
    for (size_t r = 0; r < order.size(); ++r)
        for (size_t earlier = 0; earlier < r; ++earlier)
            if (squares_overlap(regions[order[r]], regions[order[earlier]])) depth[r] = std::max(depth[r], depth[earlier] + 1);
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
    const size_t in_given_order = longest_wait_chain(regions, given);
    const std::vector<uint8_t> ranks(regions.size(), 0);
    const size_t spread = longest_wait_chain(regions, ROUTE_NET_ORDER::spread_order(regions, ranks, side, side));
    EXPECT_LE(spread * 4, in_given_order) << spread << " vs " << in_given_order;
}

}  // namespace
