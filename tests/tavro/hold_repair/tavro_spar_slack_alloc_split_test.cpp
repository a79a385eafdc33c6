// Propagation, seed paths and splits of the slack allocator on small components.
#include "tavro_spar_slack_alloc_fixture.h"

#include "kgl_dfs_detail_sys.h"

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

class TavroSlackAllocSplit : public SLACK_ALLOC_FIXTURE {
protected:
    // A component over fixture nodes; edges are (source index, target index, value).
    struct EDGE_SHAPE {
        int src, dst;
        COMPONENT_EDGE value;
    };
    SLACK_COMPONENT component_of(const std::vector<int>& timing_nodes, const std::vector<EDGE_SHAPE>& edges) {
        tdb.finish_structure();
        SLACK_COMPONENT component;
        for (int n : timing_nodes) component.graph.add_node(tdb.get_node(n));
        for (const EDGE_SHAPE& e : edges) {
            const int id = component.graph.add_edge(e.src, e.dst, e.value);
            if (e.value.iterm) component.arc_edges[e.value.iterm] = id;
        }
        component.topo_order.assign(timing_nodes.size(), 0);
        EXPECT_TRUE(KGL::topological_sort(&component.graph, component.topo_order.data()));
        return component;
    }
    // An edge with base slacks and deltas; an arc edge when given an iterm.
    static COMPONENT_EDGE value(int hold, int setup, int delta_hold = 0, int delta_setup = 0,
                                CDB_ATOM_ITERM* iterm = nullptr) {
        COMPONENT_EDGE edge = COMPONENT_EDGE::plain({hold, setup});
        edge.delta[HOLD] = delta_hold;
        edge.delta[SETUP] = delta_setup;
        edge.iterm = iterm;
        return edge;
    }
    static std::vector<int> current(const SLACK_COMPONENT& component, SLACK_KIND kind) {
        std::vector<int> result;
        for (int e : component.graph.edge_ids()) result.push_back(component.graph.get_edge_value(e).cur_slack[kind]);
        return result;
    }
    static std::vector<int> deltas(const SLACK_COMPONENT& component, SLACK_KIND kind) {
        std::vector<int> result;
        for (int e : component.graph.edge_ids()) result.push_back(component.graph.get_edge_value(e).delta[kind]);
        return result;
    }
    // A chosen arc that is a forest tree of its own.
    CDB_ATOM_ITERM* new_arc() {
        const int n = arc_node("arc" + std::to_string(iterm_of.size()));
        choose(n), forest_node(n);
        return iterm(n);
    }
};

TEST_F(TavroSlackAllocSplit, PropagationCutsAtKeepersAndFollowsTheWorstReconvergentPath) {
    // a -> K(keeper) -> b -> d and K -> c -> d.
    const int a = plain_node(), k = keeper_node(), b = plain_node(), c = plain_node(), d = plain_node();
    SLACK_COMPONENT component = component_of({a, k, b, c, d}, {
                                                                  {0, 1, value(-4, 5, 0, 2)},
                                                                  {1, 2, value(-10, 10, 4, 0)},
                                                                  {1, 3, value(-10, 20, 0, -5)},
                                                                  {2, 4, value(INT_MAX, 10, 0, 3)},
                                                                  {3, 4, value(-6, 20)},
                                                              });
    TAVRO_SPAR_SLACK_ALLOC::propagate_slacks(component, SETUP);
    TAVRO_SPAR_SLACK_ALLOC::propagate_slacks(component, HOLD);
    EXPECT_EQ(current(component, SETUP), (std::vector<int>{7, 13, 15, 13, 15}));
    EXPECT_EQ(current(component, HOLD), (std::vector<int>{-4, -6, -10, INT_MAX, -6}));
}

TEST_F(TavroSlackAllocSplit, EqualSplitGivesTheRemainderToTheLastArc) {
    struct CASE {
        int slack, arcs;
        std::vector<int> deltas;
    };
    const CASE cases[] = {{10, 4, {-2, -2, -2, -4}}, {-1, 3, {0, 0, 1}}, {-7, 3, {2, 2, 3}}};
    for (const CASE& c : cases) {
        std::vector<int> nodes{plain_node()};
        std::vector<EDGE_SHAPE> edges;
        SLACK_PATH path{{}, c.slack};
        for (int i = 0; i < c.arcs; ++i) {
            nodes.push_back(plain_node());
            edges.push_back({i, i + 1, value(0, 0, 0, 0, new_arc())});
            path.edges.push_back(i);
        }
        SLACK_COMPONENT component = component_of(nodes, edges);
        TAVRO_SPAR_SLACK_ALLOC::split_equally(component, HOLD, path);
        EXPECT_EQ(deltas(component, HOLD), c.deltas) << c.slack;
    }
}

TEST_F(TavroSlackAllocSplit, SplitLoopSettlesEveryReroutableArcAtZero) {
    // Chain, fanout tree and diamond; arcs fail hold by 30 along every path and have setup to spare.
    // Last, two arcs in a row whose base slacks disagree at the node between them (as slacks
    // normalised per clock domain may): settling either arc alone unsettles the other. Their path
    // gains the 30 of hold and gives up the 100 of setup that its tighter end has, the hold half
    // of the setup charged at the delay ratio 0.5.
    struct CASE {
        const char* name;
        int nodes;
        std::vector<std::pair<int, int>> arcs, plain;  // (src, dst)
        std::vector<std::pair<int, int>> arc_slacks = {};  // (hold, setup) of each arc; else (-30, 400)
        std::vector<std::pair<int, int>> arc_deltas = {};  // (hold, setup) deltas expected, when given
    };
    const CASE cases[] = {
        {"chain", 6, {{0, 1}, {2, 3}, {4, 5}}, {{1, 2}, {3, 4}}},
        {"tree", 6, {{0, 1}, {2, 3}, {2, 4}}, {{1, 2}, {3, 5}, {4, 5}}},
        {"diamond", 7, {{0, 1}, {2, 3}, {2, 4}, {5, 6}}, {{1, 2}, {3, 5}, {4, 5}}},
        {"discontinuous", 3, {{0, 1}, {1, 2}}, {}, {{-30, 110}, {-20, 100}}, {{15, -50}, {15, -50}}},
    };
    for (const CASE& c : cases) {
        std::vector<int> nodes;
        for (int i = 0; i < c.nodes; ++i) nodes.push_back(plain_node());
        std::vector<EDGE_SHAPE> edges;
        for (size_t i = 0; i < c.arcs.size(); ++i) {
            const auto [hold, setup] = c.arc_slacks.empty() ? std::pair(-30, 400) : c.arc_slacks[i];
            edges.push_back({c.arcs[i].first, c.arcs[i].second, value(hold, setup, 0, 0, new_arc())});
        }
        for (auto [s, d] : c.plain) edges.push_back({s, d, value(-30, 400)});
        SLACK_COMPONENT component = component_of(nodes, edges);
        TAVRO_SPAR_SLACK_ALLOC alloc = allocator();
        for (SLACK_KIND kind : {HOLD, SETUP}) TAVRO_SPAR_SLACK_ALLOC::propagate_slacks(component, kind);
        for (SLACK_KIND kind : {HOLD, SETUP}) alloc.split_loop(component, kind);
        for (const auto& entry : component.arc_edges) {
            const COMPONENT_EDGE& edge = component.graph.get_edge_value(entry.value);
            EXPECT_EQ(edge.cur_slack[HOLD], 0) << c.name << " edge " << entry.value;
            EXPECT_EQ(edge.cur_slack[SETUP], 0) << c.name << " edge " << entry.value;
        }
        for (size_t i = 0; i < c.arc_deltas.size(); ++i) {
            const COMPONENT_EDGE& edge = component.graph.get_edge_value(static_cast<int>(i));
            EXPECT_EQ(std::pair(edge.delta[HOLD], edge.delta[SETUP]), c.arc_deltas[i]) << c.name << " arc " << i;
        }
    }
}

TEST_F(TavroSlackAllocSplit, PooledHoldSplitChargesSetupByTheDelayRatio) {
    struct CASE {
        const char* name;
        int setup;
        int delta_hold, delta_setup;
    };
    const CASE cases[] = {{"pool with setup to spare", 100, 10, -20},
                          {"no positive pool: equal hold split", -5, 10, 0}};
    for (const CASE& c : cases) {
        SLACK_COMPONENT component =
            component_of({plain_node(), plain_node()}, {{0, 1, value(-10, c.setup, 0, 0, new_arc())}});
        TAVRO_SPAR_SLACK_ALLOC alloc = allocator();  // delay ratio 0.5
        for (SLACK_KIND kind : {HOLD, SETUP}) TAVRO_SPAR_SLACK_ALLOC::propagate_slacks(component, kind);
        const SLACK_PATH path = TAVRO_SPAR_SLACK_ALLOC::find_seed_path(component, HOLD, -INT_MAX);
        ASSERT_EQ(path.slack, -10) << c.name;
        alloc.split_by_pools(component, path);
        EXPECT_EQ(deltas(component, HOLD), std::vector<int>{c.delta_hold}) << c.name;
        EXPECT_EQ(deltas(component, SETUP), std::vector<int>{c.delta_setup}) << c.name;
    }
}

TEST_F(TavroSlackAllocSplit, LockedArcIsNeverASeedAndKeepsItsPresetDelta) {
    COMPONENT_EDGE locked = value(-20, 100, 5, 0, new_arc());
    locked.locked[HOLD] = true;
    SLACK_COMPONENT component = component_of({plain_node(), plain_node()}, {{0, 1, locked}});
    TAVRO_SPAR_SLACK_ALLOC::propagate_slacks(component, HOLD);
    EXPECT_TRUE(TAVRO_SPAR_SLACK_ALLOC::find_seed_path(component, HOLD, -INT_MAX).edges.empty());
    allocator().split_loop(component, HOLD);
    EXPECT_EQ(deltas(component, HOLD), std::vector<int>{5});
}

TEST_F(TavroSlackAllocSplit, SplitThatNeverSettlesEndsInTheBoundsInternalError) {
    // Arcs in a row under a split that changes nothing: 4 splits per re-routable arc, plus 4, and
    // where the arcs' hold slacks disagree at a node, as many again with one reference per node.
    struct CASE {
        const char* name;
        std::vector<int> arc_holds;
        int splits;
    };
    const CASE cases[] = {{"one arc", {-10}, 8}, {"discontinuous", {-10, -20}, 24}};
    for (const CASE& c : cases) {
        std::vector<int> nodes{plain_node()};
        std::vector<EDGE_SHAPE> edges;
        for (int hold : c.arc_holds) {
            edges.push_back({static_cast<int>(nodes.size()) - 1, static_cast<int>(nodes.size()),
                             value(hold, 100, 0, 0, new_arc())});
            nodes.push_back(plain_node());
        }
        SLACK_COMPONENT component = component_of(nodes, edges);
        TAVRO_SPAR_SLACK_ALLOC alloc = allocator();
        int splits = 0;
        alloc.replace_split_for_test([&](SLACK_COMPONENT&, SLACK_KIND, const SLACK_PATH&) { ++splits; });
        TAVRO_SPAR_SLACK_ALLOC::propagate_slacks(component, HOLD);
        EXPECT_INTERNAL_ERROR(alloc.split_loop(component, HOLD), "slack split did not settle");
        EXPECT_EQ(splits, c.splits) << c.name;
    }
}

TEST_F(TavroSlackAllocSplit, MinusIntMaxArcIsNeverTheSeed) {
    // k -> a -> p -> b -> k2; a has no hold slack (-INT_MAX), b fails hold by 10.
    const int a = arc_node("a"), bb = arc_node("b"), p = plain_node();
    edge(keeper_node(), a);
    edge_slacks[edge(a, p)] = {-10, INT_MAX};
    edge(p, bb);
    edge_slacks[edge(bb, keeper_node())] = {-10, INT_MAX};
    choose(a, -INT_MAX, INT_MAX), choose(bb, -10, INT_MAX);
    const int root = forest_node(a);
    ring({forest_node(bb, root)});
    allocator().run(0);
    EXPECT_EQ(arc(a).hold_slack, -INT_MAX);
    EXPECT_EQ(arc(bb).hold_slack, -10);
}

// The split loop against the plain reading of its steps: a whole seed search and a whole
// propagation after every split. Both must take the same seeds in the same order and end with the
// same deltas and current slacks, whatever the shape.
class TavroSlackAllocSplitLoop : public TavroSlackAllocSplit {
protected:
    // Arcs between keepers, each a path of its own, failing hold by amounts that differ.
    SLACK_COMPONENT arcs_between_keepers() {
        std::vector<int> nodes;
        std::vector<EDGE_SHAPE> edges;
        for (int i = 0; i <= 40; ++i) nodes.push_back(keeper_node());
        for (int i = 0; i < 40; ++i)
            edges.push_back({i, i + 1, value(-10 * (i % 7 + 1) - i % 3, 50 + 13 * (i % 5), 0, 0, new_arc())});
        return component_of(nodes, edges);
    }
    // Layers of plain nodes between two keepers, each node feeding two of the next layer; every
    // third edge is no arc. Slacks are those of a timing analysis (worst path through the edge),
    // hold failing and setup to spare.
    SLACK_COMPONENT reconvergent_mesh() {
        constexpr int layers = 6, width = 4;
        std::vector<int> nodes{keeper_node()};
        for (int i = 0; i < layers * width; ++i) nodes.push_back(plain_node());
        nodes.push_back(keeper_node());
        const int sink = static_cast<int>(nodes.size()) - 1;
        auto at = [&](int layer, int j) { return 1 + layer * width + (j % width); };
        std::vector<std::pair<int, int>> links;
        for (int j = 0; j < width; ++j) links.push_back({0, at(0, j)});
        for (int layer = 0; layer + 1 < layers; ++layer)
            for (int j = 0; j < width; ++j)
                for (int next : {j, j + 1}) links.push_back({at(layer, j), at(layer + 1, next)});
        for (int j = 0; j < width; ++j) links.push_back({at(layers - 1, j), sink});
        auto delay = [](std::pair<int, int> link) { return 1 + (link.first * 7 + link.second * 3) % 5; };
        std::vector<int> arrival(nodes.size(), 0), required(nodes.size(), INT_MAX);
        for (auto link : links)
            arrival[link.second] = std::max(arrival[link.second], arrival[link.first] + delay(link));
        required[sink] = arrival[sink];
        for (auto it = links.rbegin(); it != links.rend(); ++it)
            required[it->first] = std::min(required[it->first], required[it->second] - delay(*it));
        std::vector<EDGE_SHAPE> edges;
        for (size_t i = 0; i < links.size(); ++i) {
            const auto [src, dst] = links[i];
            const int slack = required[dst] - arrival[src] - delay(links[i]);
            edges.push_back({src, dst, value(slack - 12, slack + 40, 0, 0, i % 3 == 2 ? nullptr : new_arc())});
        }
        return component_of(nodes, edges);
    }

    // The loop's steps one after another; with `equal_only` every split is an equal one, as the
    // test seam below makes it.
    void reference_loop(TAVRO_SPAR_SLACK_ALLOC& alloc, SLACK_COMPONENT& component, SLACK_KIND kind,
                        bool equal_only, std::vector<SLACK_PATH>& paths) {
        for (int splits = 0; splits < 10000; ++splits) {
            const SLACK_PATH path = TAVRO_SPAR_SLACK_ALLOC::find_seed_path(component, kind, -INT_MAX);
            std::vector<int> essential;
            TAVRO_SPAR_SLACK_ALLOC::add_essential_edges(component, kind, path, essential);
            alloc.mark_essential_edges(component, essential);
            if (path.edges.empty()) return;
            paths.push_back(path);
            if (!equal_only && kind == HOLD && path.slack < 0) {
                alloc.split_by_pools(component, path);
                for (SLACK_KIND k : {HOLD, SETUP}) TAVRO_SPAR_SLACK_ALLOC::propagate_slacks(component, k);
            } else {
                TAVRO_SPAR_SLACK_ALLOC::split_equally(component, kind, path);
                TAVRO_SPAR_SLACK_ALLOC::propagate_slacks(component, kind);
            }
        }
        FAIL() << "the reference did not settle";
    }
};

TEST_F(TavroSlackAllocSplitLoop, TakesTheSeedsAndEndsWithTheSlacksOfWholeSearchesAndPropagations) {
    struct CASE {
        const char* name;
        bool mesh;
    };
    const CASE cases[] = {{"arcs between keepers", false}, {"reconvergent mesh", true}};
    auto same_paths = [](const std::vector<SLACK_PATH>& a, const std::vector<SLACK_PATH>& b) {
        return std::ranges::equal(a, b, [](const SLACK_PATH& x, const SLACK_PATH& y) {
            return x.edges == y.edges && x.slack == y.slack;
        });
    };
    for (const CASE& c : cases) {
        for (bool equal_only : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (equal_only ? ", equal splits" : ", pooled hold splits"));
            auto make = [&] { return c.mesh ? reconvergent_mesh() : arcs_between_keepers(); };
            SLACK_COMPONENT expected = make(), actual = make();
            TAVRO_SPAR_SLACK_ALLOC alloc = allocator();
            std::vector<SLACK_PATH> expected_paths, actual_paths;
            if (equal_only) {
                alloc.replace_split_for_test([&](SLACK_COMPONENT& split, SLACK_KIND kind, const SLACK_PATH& p) {
                    actual_paths.push_back(p);
                    TAVRO_SPAR_SLACK_ALLOC::split_equally(split, kind, p);
                });
            }
            for (SLACK_COMPONENT* component : {&expected, &actual})
                for (SLACK_KIND kind : {HOLD, SETUP}) TAVRO_SPAR_SLACK_ALLOC::propagate_slacks(*component, kind);
            for (SLACK_KIND kind : {HOLD, SETUP}) {
                reference_loop(alloc, expected, kind, equal_only, expected_paths);
                alloc.split_loop(actual, kind);
            }
            ASSERT_GT(expected_paths.size(), 10u) << "the shape takes many splits";
            if (equal_only) {
                EXPECT_TRUE(same_paths(actual_paths, expected_paths));
            }
            for (SLACK_KIND kind : {HOLD, SETUP}) {
                EXPECT_EQ(deltas(actual, kind), deltas(expected, kind)) << kind;
                EXPECT_EQ(current(actual, kind), current(expected, kind)) << kind;
            }
        }
    }
}

TEST_F(TavroSlackAllocSplitLoop, ArcsBetweenKeepersAreSplitWorstFirst) {
    // Three arcs on paths of their own: the worst first, each taking its whole failure.
    SLACK_COMPONENT component = component_of({keeper_node(), keeper_node(), keeper_node(), keeper_node()},
                                             {{0, 1, value(-10, 100, 0, 0, new_arc())},
                                              {1, 2, value(-30, 100, 0, 0, new_arc())},
                                              {2, 3, value(-20, 100, 0, 0, new_arc())}});
    TAVRO_SPAR_SLACK_ALLOC alloc = allocator();
    std::vector<std::pair<int, int>> seeds;  // (edge, slack)
    alloc.replace_split_for_test([&](SLACK_COMPONENT& c, SLACK_KIND kind, const SLACK_PATH& path) {
        seeds.push_back({path.edges.front(), path.slack});
        TAVRO_SPAR_SLACK_ALLOC::split_equally(c, kind, path);
    });
    TAVRO_SPAR_SLACK_ALLOC::propagate_slacks(component, HOLD);
    alloc.split_loop(component, HOLD);
    EXPECT_EQ(seeds, (std::vector<std::pair<int, int>>{{1, -30}, {2, -20}, {0, -10}}));
    EXPECT_EQ(deltas(component, HOLD), (std::vector<int>{10, 30, 20}));
    EXPECT_EQ(current(component, HOLD), (std::vector<int>{0, 0, 0}));
}
