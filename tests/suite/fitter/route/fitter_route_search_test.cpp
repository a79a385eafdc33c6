// The searches of the route core: the bounded search finds a path within the maximum delay whenever
// the box holds one, the cheapest path where that one meets the bound; a detour the cheapest path
// that meets the minimum delay; both give the delays of the path they found.
#include "fitter/route/fitter_route_search.h"
#include "fitter_route_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// A LAB output S reaches the LAB routing block M over a long wire L (slow) or a short wire W
// (fast); M reaches the cell input T over a long wire N.
enum : uint32_t { S, L, W, M, N, T };

std::shared_ptr<const ROUTE_DEVICE> two_way_device() {
    return hand_built_route_device("KO804-6", {{DEV_ELEMENT_LAB_RE, DEV_ELEMENT_WIRE_LONG, DEV_ELEMENT_WIRE_SHORT,
                                                DEV_ELEMENT_LAB_RE, DEV_ELEMENT_WIRE_LONG, DEV_ELEMENT_CELL_INPUT},
                                               {{S, L}, {S, W}, {L, M}, {W, M}, {M, N}, {N, T}}});
}

// The delay of a path that starts at S, S's own counted.
ROUTE_DELAY delay_of(const ROUTE_DEVICE& device, const std::vector<uint32_t>& path) {
    ROUTE_DELAY sum;
    for (uint32_t node : path) sum += device.delay(node);
    return sum;
}

const std::vector<uint32_t> SLOW_WAY = {S, L, M, N, T}, FAST_WAY = {S, W, M, N, T};

TEST(FitterRouteSearch, ABoundedSearchFindsAPathWithinTheBoundWheneverOneExists) {
    // W's congestion history makes the slow way the cheaper, and the slow way is still within a
    // bound at M that it breaks at N.
    const auto device = two_way_device();
    std::vector<ROUTE_ELEMENT_STATE> state(device->size());
    state[W].history = 10.0f;
    const ROUTE_COSTS costs{device.get(), state.data(), 0.5f};
    const auto slowest = [&](const std::vector<uint32_t>& path) { return delay_of(*device, path).max; };
    ASSERT_LT(slowest(FAST_WAY), slowest(SLOW_WAY));
    ASSERT_LE(slowest({S, L, M}), slowest(FAST_WAY));

    const struct {
        const char* what;
        int32_t max_delay;
        std::optional<std::vector<uint32_t>> chain;
    } cases[] = {
        {"no bound: the cheapest path", INT32_MAX, SLOW_WAY},
        {"a bound the cheapest path meets", slowest(SLOW_WAY), SLOW_WAY},
        {"a bound the cheapest path breaks: the dearer path that meets it", slowest(FAST_WAY), FAST_WAY},
        {"a bound no path meets", slowest(FAST_WAY) - 1, std::nullopt},
    };
    // Labels shared by searches, or sparse ones of a search's own: the same paths.
    for (const bool sparse : {false, true}) {
        ROUTE_SEARCH_LABELS labels(device->size(), sparse);
        ROUTE_SEARCH search(labels);
        for (const auto& c : cases) {
            const ROUTE_QUERY query{0, T, 0, c.max_delay, 0.0f, true, -1, nullptr, false};
            const std::optional<ROUTE_FOUND> found = search.cheapest(costs, {{S, -1, device->delay(S), true}}, query);
            ASSERT_EQ(found.has_value(), c.chain.has_value()) << c.what << " " << sparse;
            if (!found) continue;
            EXPECT_EQ(found->chain, *c.chain) << c.what << " " << sparse;
            EXPECT_EQ(found->delay, delay_of(*device, *c.chain)) << c.what << " " << sparse;
        }
    }
}

// A path carries the delay of the seed it leaves the tree at, whichever seed that is.
TEST(FitterRouteSearch, APathTakesTheDelayOfTheSeedItStartsAt) {
    const auto device = two_way_device();
    const std::vector<ROUTE_ELEMENT_STATE> state(device->size());
    const ROUTE_COSTS costs{device.get(), state.data(), 0.5f};
    ASSERT_LT(delay_of(*device, FAST_WAY).max, delay_of(*device, SLOW_WAY).max);
    const ROUTE_SEED source{S, -1, device->delay(S), true};
    // The tree took the slow way to M, so a delay summed from S over the fast way would differ.
    const ROUTE_SEED deep{M, 2, delay_of(*device, {S, L, M}), false};

    const struct {
        const char* what;
        std::vector<ROUTE_SEED> seeds;
        std::vector<uint32_t> chain;
        int32_t attach;
        ROUTE_DELAY delay;
    } cases[] = {
        {"the net's source", {source}, FAST_WAY, -1, delay_of(*device, FAST_WAY)},
        {"a seed deep in the tree", {source, deep}, {N, T}, 2, delay_of(*device, SLOW_WAY)},
    };
    ROUTE_SEARCH_LABELS labels(device->size());
    ROUTE_SEARCH search(labels);
    for (const auto& c : cases) {
        const ROUTE_QUERY query{0, T, 0, INT32_MAX, 0.0f, true, -1, nullptr, false};
        const std::optional<ROUTE_FOUND> found = search.cheapest(costs, c.seeds, query);
        ASSERT_TRUE(found.has_value()) << c.what;
        EXPECT_EQ(found->chain, c.chain) << c.what;
        EXPECT_EQ(found->attach, c.attach) << c.what;
        EXPECT_EQ(found->delay, c.delay) << c.what;
    }
}

// A path leaves the net's tree only at a seed: an element of the tree that is no seed (one the
// search was not offered, or without room to branch) is never passed, else it would sit in the tree
// twice and the net would share it with itself. So it goes whether the search closes the tree's
// elements first or asks a set of them as it reaches them (a large tree's; its elements are
// occupied, by their net at least).
TEST(FitterRouteSearch, APathPassesNoElementOfItsTreeButTheSeed) {
    const auto device = two_way_device();
    const ROUTE_TREE_NODE root{S, -1, device->delay(S), false};
    const struct {
        const char* what;
        std::vector<ROUTE_TREE_NODE> tree;
        std::optional<std::vector<uint32_t>> chain;
    } cases[] = {
        {"the tree is the seed alone: the fast way", {root}, std::vector<uint32_t>{W, M, N, T}},
        {"the fast way's wire is in the tree: the slow way", {root, {W, 0, {}, false}}, std::vector<uint32_t>{L, M, N, T}},
        {"both wires are in the tree: no path", {root, {W, 0, {}, false}, {L, 0, {}, false}}, std::nullopt},
    };
    ROUTE_SEARCH_LABELS labels(device->size());
    ROUTE_SEARCH search(labels);
    for (const bool as_set : {false, true})
        for (const auto& c : cases) {
            std::vector<ROUTE_ELEMENT_STATE> state(device->size());
            KTL::DENSE_HASH_SET<uint32_t> members;
            for (const ROUTE_TREE_NODE& element : c.tree) {
                state[element.node].occupancy = 1;
                members.insert(element.node);
            }
            const ROUTE_COSTS costs{device.get(), state.data(), 0.5f};
            ROUTE_QUERY query{0, T, 0, INT32_MAX, 0.0f, true, -1, nullptr, false};
            query.tree = &c.tree;
            if (as_set) query.tree_members = &members;
            const std::optional<ROUTE_FOUND> found = search.cheapest(costs, {{S, 0, device->delay(S), false}}, query);
            ASSERT_EQ(found.has_value(), c.chain.has_value()) << c.what << (as_set ? ", as a set" : "");
            if (found) {
                EXPECT_EQ(found->chain, *c.chain) << c.what << (as_set ? ", as a set" : "");
            }
        }
}

// A detour meets the minimum delay with both its delays those of the path it takes.
TEST(FitterRouteSearch, ADetourTakesTheCheapestPathThatMeetsTheMinimumDelay) {
    // L's congestion history makes the fast way the cheaper.
    const auto device = two_way_device();
    std::vector<ROUTE_ELEMENT_STATE> state(device->size());
    state[L].history = 10.0f;
    const ROUTE_COSTS costs{device.get(), state.data(), 0.5f};
    const auto fastest = [&](const std::vector<uint32_t>& path) { return delay_of(*device, path).min; };
    ASSERT_LT(fastest(FAST_WAY), fastest(SLOW_WAY));

    const struct {
        const char* what;
        int32_t min_delay;
        int32_t max_delay;
        std::optional<std::vector<uint32_t>> chain;
    } cases[] = {
        {"no minimum: the cheapest path", 0, INT32_MAX, FAST_WAY},
        {"a minimum the cheapest path breaks: the dearer path that meets it", fastest(FAST_WAY) + 1, INT32_MAX, SLOW_WAY},
        {"a minimum no path meets", fastest(SLOW_WAY) + 1, INT32_MAX, std::nullopt},
        {"a maximum the path that meets the minimum breaks", fastest(FAST_WAY) + 1, delay_of(*device, SLOW_WAY).max - 1, std::nullopt},
    };
    for (const bool sparse : {false, true}) {
        ROUTE_SEARCH_LABELS labels(device->size(), sparse);
        ROUTE_SEARCH search(labels);
        for (const auto& c : cases) {
            const ROUTE_QUERY query{0, T, c.min_delay, c.max_delay, 0.0f, true, -1, nullptr, false};
            const std::optional<ROUTE_FOUND> found = search.detour(costs, {{S, -1, device->delay(S), true}}, query);
            ASSERT_EQ(found.has_value(), c.chain.has_value()) << c.what << " " << sparse;
            if (!found) continue;
            EXPECT_EQ(found->chain, *c.chain) << c.what << " " << sparse;
            EXPECT_EQ(found->delay, delay_of(*device, *c.chain)) << c.what << " " << sparse;
        }
    }
}

// Of the ways that meet the minimum delay, a detour takes the cheapest, whatever the order of
// their elements.
TEST(FitterRouteSearch, ADetourTakesTheCheapestOfTheWaysThatMeetTheMinimumDelay) {
    // A second long wire K beside L: the ways over L and over K both meet a minimum that the fast
    // way breaks, and congestion history on one of them makes the other the cheaper.
    enum : uint32_t { K = T + 1 };
    const auto device = hand_built_route_device(
        "KO804-6", {{DEV_ELEMENT_LAB_RE, DEV_ELEMENT_WIRE_LONG, DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_LAB_RE, DEV_ELEMENT_WIRE_LONG,
                     DEV_ELEMENT_CELL_INPUT, DEV_ELEMENT_WIRE_LONG},
                    {{S, L}, {S, W}, {S, K}, {L, M}, {W, M}, {K, M}, {M, N}, {N, T}}});
    ASSERT_EQ(device->fanouts(S).size(), 3u);
    const int32_t min_delay = delay_of(*device, FAST_WAY).min + 1;
    ASSERT_GE(delay_of(*device, SLOW_WAY).min, min_delay);

    const struct {
        const char* what;
        uint32_t dearer;
        std::vector<uint32_t> chain;
    } cases[] = {
        {"the way over the later element the cheaper", L, {S, K, M, N, T}},
        {"the way over the earlier element the cheaper", K, SLOW_WAY},
    };
    ROUTE_SEARCH_LABELS labels(device->size());
    ROUTE_SEARCH search(labels);
    for (const auto& c : cases) {
        std::vector<ROUTE_ELEMENT_STATE> state(device->size());
        state[c.dearer].history = 10.0f;
        const ROUTE_COSTS costs{device.get(), state.data(), 0.5f};
        const ROUTE_QUERY query{0, T, min_delay, INT32_MAX, 0.0f, true, -1, nullptr, false};
        const std::optional<ROUTE_FOUND> found = search.detour(costs, {{S, -1, device->delay(S), true}}, query);
        ASSERT_TRUE(found.has_value()) << c.what;
        EXPECT_EQ(found->chain, c.chain) << c.what;
    }
}

}  // namespace
