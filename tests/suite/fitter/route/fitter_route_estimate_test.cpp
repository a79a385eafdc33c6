// The route searches' distance estimate: a lower bound on the delay still owed to the target from
// every element that reaches it, and consistent along the edges, so that a search that closes an
// element once still finds the cheapest path; with its distance overrated, an overrating of the
// whole by no more than that.
#include "fitter/route/fitter_route_estimate.h"
#include "fitter_route_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <queue>
#include <vector>

namespace {

class FitterRouteEstimate : public ROUTE_DEVICE_FIXTURE {
protected:
    int32_t least_price(uint32_t node) const { return std::max(1, device->delay(node).max); }

    // By element: the least sum of slow delays after it on a path to the target (INT_MAX: none).
    std::vector<int64_t> owed_exactly(uint32_t target) const {
        std::vector<std::vector<uint32_t>> drivers(device->size());
        for (uint32_t node = 0; node < device->size(); ++node)
            for (uint32_t next : device->fanouts(node)) drivers[next].push_back(node);
        std::vector<int64_t> owed(device->size(), INT_MAX);
        using ITEM = std::pair<int64_t, uint32_t>;
        std::priority_queue<ITEM, std::vector<ITEM>, std::greater<>> queue;
        owed[target] = 0;
        queue.push({0, target});
        while (!queue.empty()) {
            const auto [rest, node] = queue.top();
            queue.pop();
            if (rest != owed[node]) continue;
            for (uint32_t driver : drivers[node]) {
                const int64_t through = rest + least_price(node);
                if (through >= owed[driver]) continue;
                owed[driver] = through;
                queue.push({through, driver});
            }
        }
        return owed;
    }
};

TEST_F(FitterRouteEstimate, NeverOverratesAndHoldsAlongEveryEdge) {
    uint32_t register_site = UINT32_MAX;
    for (uint32_t node = 0; node < device->size() && register_site == UINT32_MAX; ++node)
        if (device->is_zipi_site(node) && device->x(node) == 5 && device->y(node) == 4) register_site = node;
    ASSERT_NE(register_site, UINT32_MAX);
    const struct {
        const char* what;
        uint32_t target;
    } cases[] = {
        {"a cell input inside the die", lcell_input(7, 8)},
        {"a cell input next to the die's corner", lcell_input(1, 1)},
        {"a register's site on a wire", register_site},
    };
    constexpr float DISTANCE_WEIGHT = 1.5f;
    ROUTE_TARGET_ESTIMATE estimate;
    for (const auto& c : cases) {
        estimate.aim(*device, c.target);
        const ROUTE_TILE tile{device->x(c.target), device->y(c.target)};
        const auto distance_alone = [&](uint32_t node) { return node == c.target ? 0 : device->least_delay_onwards(node, tile); };
        const std::vector<int64_t> exact = owed_exactly(c.target);
        // The most an element that drives into the tile from outside saves over the wires that
        // cross as far (two wires when its step may turn).
        int32_t saved = 0;
        for (uint32_t node = 0; node < device->size(); ++node) {
            const int reach = device->reach(node);
            if (reach == 0 || reach == ROUTE_DEVICE::FAR_REACH || (device->x(node) == tile.x && device->y(node) == tile.y)) continue;
            const ROUTE_FANOUTS fanouts = device->fanouts(node);
            if (std::none_of(fanouts.begin(), fanouts.end(), [&](uint32_t next) { return device->x(next) == tile.x && device->y(next) == tile.y; }))
                continue;
            const int axes = device->runs_along_one_axis(node) ? 1 : 2;
            saved = std::max(saved, axes * device->least_wire_delay(reach) - least_price(node));
        }
        int far_elements = 0;
        for (uint32_t node = 0; node < device->size(); ++node) {
            if (exact[node] == INT_MAX) continue;
            ASSERT_LE(estimate.owed(node), exact[node]) << c.what << ": element " << node;
            // Overrating the distance overrates the whole by no more: a search that uses it finds
            // a path at most that much dearer than the cheapest.
            ASSERT_LE(estimate.owed(node, DISTANCE_WEIGHT), DISTANCE_WEIGHT * float(exact[node])) << c.what << ": element " << node;
            // The entry into the target's tile holds along every edge that the distance alone
            // holds along (the distance alone overrates a few wires whose delay per tile of their
            // reach is below the device's figure).
            for (uint32_t next : device->fanouts(node)) {
                if (exact[next] == INT_MAX || distance_alone(node) > least_price(next) + distance_alone(next)) continue;
                ASSERT_LE(estimate.owed(node), least_price(next) + estimate.owed(next)) << c.what << ": edge " << node << " " << next;
            }
            // From beyond its reach an element still pays for the target, and for the wires to its
            // tile, less what the cheapest step into the tile saves over wires.
            if (device->least_delay_onwards(node, tile) == 0) continue;
            ++far_elements;
            EXPECT_GE(estimate.owed(node), device->least_delay_onwards(node, tile) + least_price(c.target) - saved) << c.what;
        }
        EXPECT_GT(far_elements, 0) << c.what;
    }
}

}  // namespace
