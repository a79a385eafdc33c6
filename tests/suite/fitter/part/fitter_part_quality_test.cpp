// The solve's cuts against the enumerated optimum on tiny graphs, and planted clusters found.
#include "fitter_part_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

using PARTITIONER::NETLIST;
using PARTITIONER::PROBLEM;
using PARTITIONER::SOLVE;

// The least cut weight over the assignments of the nodes to two parts that hold at most cap0 and
// cap1 nodes.
int64_t optimum_cut(int32_t nodes, const std::vector<PART_TEST_EDGE>& edges, int32_t cap0, int32_t cap1) {
    // The value -1 means that no assignment has fitted yet. It is also the result when none can,
    // as with 8 nodes and capacities of 3 and 4.
    int64_t best = -1;
    // Bit i of the mask puts node i on part 1, so the loop tries 2^nodes assignments. The node
    // count must stay small: the 14 nodes reached in this file give 16384 masks.
    for (uint32_t mask = 0; mask < (1u << nodes); ++mask) {
        const int32_t on_1 = __builtin_popcount(mask);
        if (nodes - on_1 > cap0 || on_1 > cap1) continue;
        int64_t weight = 0;
        for (const PART_TEST_EDGE& edge : edges) {
            bool side[2] = {false, false};
            // Marks the sides an edge touches, so its weight counts once however many pins cross.
            // With mask 0b100, an edge on nodes 0, 1 and 2 touches both sides and is added once.
            for (int32_t pin : edge.pins) side[(mask >> pin) & 1] = true;
            if (side[0] && side[1]) weight += static_cast<int64_t>(edge.weight);
        }
        if (best < 0 || weight < best) best = weight;
    }
    return best;
}

// The cut is the total weight of the cut edges, not their number, so that it compares directly
// with optimum_cut.
struct SOLVED {
    bool solved;
    int64_t cut;
    int32_t on_part[2];
};

SOLVED solve_on_two_parts(int32_t nodes, const std::vector<PART_TEST_EDGE>& edges, int32_t cap0, int32_t cap1) {
    std::unique_ptr<NETLIST> netlist = make_unit_netlist(nodes, edges);
    PROBLEM problem;
    problem.define_grid(2, 1);
    problem.get_part(0).set_cap({cap0});
    problem.get_part(1).set_cap({cap1});
    SOLVE::SOLVE_CALLBACK callback;
    SOLVE solve(*netlist, problem, callback);
    // Members in a braced list are initialised from left to right, so go() has assigned the parts
    // before part_cut reads them. Swapping the first two members would break this.
    SOLVED result{solve.go(), part_cut(*netlist).second, {0, 0}};
    for (int32_t node = 0; node < nodes; ++node) ++result.on_part[netlist->get_node(node).get_part()];
    return result;
}

TEST(PartQuality, TinyGraphsCutNoLessThanTheOptimumAndRarelyMuchMore) {
    // The constant seed makes each run draw the same graphs, so the share demanded at the end does
    // not vary between runs.
    std::mt19937 random(20261213);
    int32_t graphs = 0, near_optimum = 0;
    for (const bool unit_weights : {true, false}) {
        for (int32_t round = 0; round < 25; ++round) {
            const int32_t nodes = 8 + static_cast<int32_t>(random() % 7);
            std::vector<PART_TEST_EDGE> edges;
            uint64_t heaviest = 1;
            for (int32_t e = 0; e < nodes * 3 / 2; ++e) {
                PART_TEST_EDGE edge{unit_weights ? 1 : 1 + random() % 10, {}};
                const int32_t pins = 2 + static_cast<int32_t>(random() % 3);
                std::set<int32_t> taken;
                // Draws until the edge has 2 to 4 distinct pins. The set only detects repeats;
                // edge.pins keeps the order of drawing, so the first pin drawn is the driver.
                while (static_cast<int32_t>(taken.size()) < pins) {
                    const int32_t pin = static_cast<int32_t>(random() % nodes);
                    if (taken.insert(pin).second) edge.pins.push_back(pin);
                }
                heaviest = std::max(heaviest, edge.weight);
                edges.push_back(edge);
            }
            // Capacities below the node count, together leaving one to three nodes of slack.
            const int32_t cap0 = nodes / 2 + static_cast<int32_t>(random() % 3) - 1;
            // With 10 nodes and cap0 = 4, a draw of 1 gives cap1 = 10 - 4 + 1 + 1 = 8. The two
            // hold 12 together, a slack of 2, so a solution exists.
            const int32_t cap1 = nodes - cap0 + 1 + static_cast<int32_t>(random() % 3);
            SCOPED_TRACE(testing::Message() << "nodes " << nodes << " caps " << cap0 << "/" << cap1);
            const int64_t optimum = optimum_cut(nodes, edges, cap0, cap1);
            const SOLVED solved = solve_on_two_parts(nodes, edges, cap0, cap1);
            ASSERT_TRUE(solved.solved);
            EXPECT_LE(solved.on_part[0], cap0);
            EXPECT_LE(solved.on_part[1], cap1);
            EXPECT_GE(solved.cut, optimum);
            ++graphs;
            // Near means within the weight of the graph's heaviest edge, so the tolerance grows
            // with the weights drawn.
            if (solved.cut <= optimum + static_cast<int64_t>(heaviest)) ++near_optimum;
        }
    }
    // Nine in ten without division: 2 x 25 rounds give 50 graphs, so at least 45 must be near the
    // optimum.
    EXPECT_GE(near_optimum * 10, graphs * 9) << near_optimum << " of " << graphs;
}

TEST(PartQuality, TwoCliquesJoinedByOneEdgeAreSplitAtThatEdge) {
    for (const int32_t size : {4, 5, 7}) {
        SCOPED_TRACE(size);
        std::vector<PART_TEST_EDGE> edges;
        for (int32_t clique = 0; clique < 2; ++clique) {
            for (int32_t a = 0; a < size; ++a) {
                for (int32_t b = a + 1; b < size; ++b) edges.push_back({3, {clique * size + a, clique * size + b}});
            }
        }
        // Joins the last node of the first clique to the first of the second. The capacities would
        // allow 5 against 3 nodes at size 4, but moving node 3 over would cut three edges of
        // weight 3, a cost of 9 instead of 2.
        edges.push_back({2, {size - 1, size}});
        const SOLVED solved = solve_on_two_parts(2 * size, edges, size + 1, size + 1);
        ASSERT_TRUE(solved.solved);
        EXPECT_EQ(solved.cut, 2);
        EXPECT_EQ(solved.cut, optimum_cut(2 * size, edges, size + 1, size + 1));
    }
}

TEST(PartQuality, FourPlantedClustersOnATwoByTwoGridAreFound) {
    constexpr int32_t kClusterSize = 8;
    for (const int32_t seed : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Node i belongs to cluster i % 4, so that clusters are not runs of ids.
        std::vector<PART_TEST_EDGE> edges;
        for (int32_t e = 0; e < 4 * kClusterSize * 3; ++e) {
            const int32_t cluster = static_cast<int32_t>(random() % 4);
            // Draws a node of the chosen cluster: cluster 2 with a draw of 3 gives 2 + 4 * 3 = 14,
            // and 14 % 4 is 2 again.
            const auto member = [&] { return cluster + 4 * static_cast<int32_t>(random() % kClusterSize); };
            const int32_t a = member();
            int32_t b = member();
            while (b == a) b = member();
            edges.push_back({1, {a, b}});
        }
        // Adds at most six edges of noise between clusters. A pair from one cluster is dropped,
        // which also removes pairs of a node with itself.
        for (int32_t e = 0; e < 6; ++e) {
            const int32_t a = static_cast<int32_t>(random() % 32), b = static_cast<int32_t>(random() % 32);
            if (a % 4 != b % 4) edges.push_back({1, {a, b}});
        }
        std::unique_ptr<NETLIST> netlist = make_unit_netlist(4 * kClusterSize, edges);
        netlist->rand_seed(seed);
        const PROBLEM problem = make_part_problem(2, 2, {10});  // each cluster at 80 %
        SOLVE::SOLVE_CALLBACK callback;
        SOLVE solve(*netlist, problem, callback);
        ASSERT_TRUE(solve.go());
        std::set<int32_t> parts;
        // Nodes 0 to 3 lie in one cluster each and serve as its representative. Which part a
        // cluster gets is left open; only its unity and the four distinct parts count.
        for (int32_t cluster = 0; cluster < 4; ++cluster) {
            const int32_t part = netlist->get_node(cluster).get_part();
            parts.insert(part);
            for (int32_t node = cluster; node < 4 * kClusterSize; node += 4) EXPECT_EQ(netlist->get_node(node).get_part(), part);
        }
        EXPECT_EQ(parts.size(), 4u);
    }
}

}  // namespace
