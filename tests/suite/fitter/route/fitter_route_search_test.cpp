// The bounded search of the route core: a path within the maximum delay whenever the box holds
// one, the cheapest path where that one meets the bound.
#include "fitter/route/fitter_route_search.h"
#include "fitter_route_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

TEST(FitterRouteSearch, ABoundedSearchFindsAPathWithinTheBoundWheneverOneExists) {
    // A LAB output S reaches the LAB routing block M over a long wire L (slow) or a short wire W
    // (fast); M reaches the cell input T over a long wire N. W's congestion history makes the slow
    // way the cheaper, and the slow way is still within a bound at M that it breaks at N.
    enum : uint32_t { S, L, W, M, N, T };
    const auto device = hand_built_route_device("KO804-6", {{DEV_ELEMENT_LAB_RE, DEV_ELEMENT_WIRE_LONG, DEV_ELEMENT_WIRE_SHORT,
                                                             DEV_ELEMENT_LAB_RE, DEV_ELEMENT_WIRE_LONG, DEV_ELEMENT_CELL_INPUT},
                                                            {{S, L}, {S, W}, {L, M}, {W, M}, {M, N}, {N, T}}});
    std::vector<ROUTE_ELEMENT_STATE> state(device->size());
    state[W].history = 10.0f;
    const ROUTE_COSTS costs{device.get(), state.data(), 0.5f};
    const auto slowest = [&](const std::vector<uint32_t>& path) {
        int32_t sum = 0;
        for (uint32_t node : path) sum += device->delay(node).max;
        return sum;
    };
    const std::vector<uint32_t> slow_way = {S, L, M, N, T}, fast_way = {S, W, M, N, T};
    ASSERT_LT(slowest(fast_way), slowest(slow_way));
    ASSERT_LE(slowest({S, L, M}), slowest(fast_way));

    const struct {
        const char* what;
        int32_t max_delay;
        std::optional<std::vector<uint32_t>> chain;
    } cases[] = {
        {"no bound: the cheapest path", INT32_MAX, slow_way},
        {"a bound the cheapest path meets", slowest(slow_way), slow_way},
        {"a bound the cheapest path breaks: the dearer path that meets it", slowest(fast_way), fast_way},
        {"a bound no path meets", slowest(fast_way) - 1, std::nullopt},
    };
    ROUTE_SEARCH_LABELS labels(device->size());
    ROUTE_SEARCH search(labels);
    for (const auto& c : cases) {
        const ROUTE_QUERY query{0, T, 0, c.max_delay, 0.0f, true, -1, nullptr, false};
        const std::optional<ROUTE_FOUND> found = search.cheapest(costs, {{S, -1, device->delay(S), true}}, query);
        ASSERT_EQ(found.has_value(), c.chain.has_value()) << c.what;
        if (!found) continue;
        EXPECT_EQ(found->chain, *c.chain) << c.what;
        EXPECT_EQ(found->delay.max, slowest(*c.chain)) << c.what;
    }
}

}  // namespace
