/*
 * Checks a directed graph held as an adjacency list, together with the depth-first search and
 * topological sort that run on it. Small graphs are built from literal edge lists, and a search is
 * constructed, initialised and run before its colours, times, parents and edge classes are read.
 * Sorting and searching are held against each other, since a graph sorts exactly when it has no
 * back edge. Larger random and very deep graphs then test properties instead of fixed results, and
 * broken preconditions are captured as internal errors.
 */
#include "internal_error_capture.h"
#include "kgl_adjacency_list_detail_sys.h"
#include "kgl_dfs_detail_sys.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using GRAPH = KGL::ADJACENCY_LIST<int, int>;
using EDGES = std::vector<std::pair<int, int>>;

// Node n gets id n and value n, and edge i of the list gets id i, so the tests can name an edge by
// its place in the list. Every edge value is 0.
GRAPH graph_of(int node_count, const EDGES& edges) {
    GRAPH graph;
    for (int n = 0; n < node_count; ++n) graph.add_node(n);
    for (const auto& [src, dst] : edges) graph.add_edge(src, dst, 0);
    return graph;
}

// Edge classes as letters: T tree, B back, F forward, C cross.
std::string classes(const KGL::DFS<GRAPH>& search, const GRAPH& graph) {
    std::string letters;
    // The numeric value of the class indexes the literal, so the letters must stay in the order of
    // the enumerator values 0 to 3.
    for (int edge : graph.edge_ids()) letters += "TBFC"[static_cast<int>(search.class_of(edge))];
    return letters;
}

// Follows the links from the first out-edge until -1, so a node without out-edges gives an empty
// vector.
std::vector<int> out_list(const GRAPH& graph, int node) {
    std::vector<int> edges;
    for (int e = graph.first_out_edge(node); e != -1; e = graph.next_out_edge(e)) edges.push_back(e);
    return edges;
}

std::vector<int> in_list(const GRAPH& graph, int node) {
    std::vector<int> edges;
    for (int e = graph.first_in_edge(node); e != -1; e = graph.next_in_edge(e)) edges.push_back(e);
    return edges;
}

// Roots are expected from the highest id down, and the out-edge added last is followed first. The
// diamond is therefore discovered as 3, 2, 1, 0, and each of its edges meets a node that is
// already finished, hence four cross edges. The sorted order is the reverse of finishing: with 2
// -> 0 and 2 -> 1, node 1 finishes first, then 0, then 2, which gives 2, 0, 1.
TEST(KglGraph, SearchAndSortOfSmallGraphs) {
    const struct {
        const char* name;
        int node_count;
        EDGES edges;
        bool sorted;
        std::vector<int> order;  // as written; untouched (-7) when not sorted
        std::string classes;
        std::vector<int> discovery_order;
    } cases[] = {
        {"empty", 0, {}, true, {-7}, "", {}},
        {"self-loop", 1, {{0, 0}}, false, {-7}, "B", {0}},
        {"one edge", 2, {{0, 1}}, true, {0, 1}, "C", {1, 0}},
        {"diamond", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, true, {0, 1, 2, 3}, "CCCC", {3, 2, 1, 0}},
        {"two-cycle", 2, {{0, 1}, {1, 0}}, false, {-7, -7}, "BT", {1, 0}},
        {"parallel edges", 2, {{0, 1}, {0, 1}}, true, {0, 1}, "CC", {1, 0}},
        {"later out-edge first", 3, {{2, 0}, {2, 1}}, true, {2, 0, 1}, "TT", {2, 1, 0}},
        {"target pushed twice", 3, {{2, 0}, {2, 1}, {1, 0}}, true, {2, 1, 0}, "TTT", {2, 1, 0}},
    };
    for (const auto& c : cases) {
        const GRAPH graph = graph_of(c.node_count, c.edges);
        // Every slot starts as -7, so a failed sort passes only if it leaves the buffer unwritten.
        // The empty graph still gets one slot, which shows that sorting no nodes writes nothing.
        std::vector<int> order(c.order.size(), -7);
        EXPECT_EQ(KGL::topological_sort(&graph, order.data()), c.sorted) << c.name;
        EXPECT_EQ(order, c.order) << c.name;

        KGL::DFS<GRAPH> search(&graph);
        search.init();
        search.run();
        EXPECT_EQ(classes(search, graph), c.classes) << c.name;
        EXPECT_EQ(search.discovery_order(), c.discovery_order) << c.name;
        // A back edge means a cycle, so its absence from the search has to agree with the result
        // of the sort.
        EXPECT_EQ(search.class_count(KGL::EDGE_CLASS::BACK_EDGE) == 0, c.sorted) << c.name;
        for (int node : graph.node_ids()) EXPECT_EQ(search.color_of(node), KGL::NODE_COLOR::BLACK) << c.name;
    }
}

// An edge gets its class when its source is expanded, not when its target is taken up. Both 2 -> 0
// and 1 -> 0 see node 0 undiscovered and count as tree edges, which makes three tree edges for
// three nodes. The parent of 0 is still only the later pusher, node 1, through edge 2.
TEST(KglGraph, SearchRecordsTimesParentsAndFirstEdgeOfEachClass) {
    // 2 -> 0, 2 -> 1, 1 -> 0, 0 -> 2: node 0 is pushed from 2, then again from 1.
    const GRAPH graph = graph_of(3, {{2, 0}, {2, 1}, {1, 0}, {0, 2}});
    KGL::DFS<GRAPH> search(&graph);
    search.init();
    search.run();
    EXPECT_EQ(search.parent(0), 1);
    EXPECT_EQ(search.parent_edge(0), 2);
    EXPECT_EQ(search.parent(2), -1);
    EXPECT_EQ(search.parent_edge(2), -1);
    // Discovered 2, 1, 0 at times 1 to 3; finished 0, 1, 2 at 4 to 6.
    EXPECT_EQ((std::vector<int>{search.discovery_time(0), search.discovery_time(1), search.discovery_time(2)}), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ((std::vector<int>{search.finish_time(0), search.finish_time(1), search.finish_time(2)}), (std::vector<int>{4, 5, 6}));
    // The node finished last comes first, so this runs against the finish times 4, 5, 6 of nodes
    // 0, 1, 2.
    EXPECT_EQ(search.finish_order(), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(search.class_count(KGL::EDGE_CLASS::TREE_EDGE), 3);
    EXPECT_EQ(search.first_edge_of_class(KGL::EDGE_CLASS::TREE_EDGE), 0);
    EXPECT_EQ(search.source_of_first_edge(KGL::EDGE_CLASS::TREE_EDGE), 2);
    EXPECT_EQ(search.class_count(KGL::EDGE_CLASS::BACK_EDGE), 1);
    EXPECT_EQ(search.first_edge_of_class(KGL::EDGE_CLASS::BACK_EDGE), 3);
    EXPECT_EQ(search.source_of_first_edge(KGL::EDGE_CLASS::BACK_EDGE), 0);
    // -1 is the answer for a class that no edge fell into, for the edge as well as for its source.
    EXPECT_EQ(search.first_edge_of_class(KGL::EDGE_CLASS::CROSS_EDGE), -1);
    EXPECT_EQ(search.source_of_first_edge(KGL::EDGE_CLASS::FORWARD_EDGE), -1);
}

TEST(KglGraph, EdgeListsKeepTheOrderOfAddition) {
    // The node count comes first, then the initial value. Nodes 0 to 2 exist at once, which is why
    // add_node further down returns 3.
    GRAPH graph(3, 5);
    EXPECT_EQ(graph.get_node_value(2), 5);
    EXPECT_EQ(graph.first_in_edge(1), -1);
    const int a = graph.add_edge(0, 1, 10);
    EXPECT_EQ(graph.first_in_edge(1), a);
    EXPECT_EQ(graph.next_in_edge(a), -1);
    const int b = graph.add_edge(2, 1, 11);
    const int c = graph.add_edge(0, 2, 12);
    const int d = graph.add_edge(0, 1, 13);
    EXPECT_EQ(out_list(graph, 0), (std::vector<int>{a, c, d}));
    EXPECT_EQ(in_list(graph, 1), (std::vector<int>{a, b, d}));
    EXPECT_EQ(in_list(graph, 2), (std::vector<int>{c}));
    EXPECT_EQ(graph.add_node(6), 3);
    EXPECT_EQ(graph.get_num_valid_node_ids(), 4);
    EXPECT_EQ(graph.get_num_edge_ids(), 4);
    EXPECT_TRUE(graph.is_valid_node_id(3));
    EXPECT_FALSE(graph.is_valid_node_id(4));
    EXPECT_FALSE(graph.is_valid_node_id(-1));
    // The accessor returns a reference into the graph, so the assignment is visible to the next
    // read.
    graph.get_edge_value(b) = 21;
    EXPECT_EQ(graph.get_edge_value(b), 21);
    EXPECT_EQ(graph.get_edge_src(b), 2);
    EXPECT_EQ(graph.get_edge_dst(b), 1);
    // An edge made in place has a value-initialised value and joins the ends of both lists.
    const int e = graph.add_edge(3, 1);
    EXPECT_EQ(graph.get_edge_value(e), 0);
    EXPECT_EQ(graph.get_edge_src(e), 3);
    EXPECT_EQ(in_list(graph, 1), (std::vector<int>{a, b, d, e}));
    EXPECT_EQ(out_list(graph, 3), (std::vector<int>{e}));

    // A cleared list, finalized or not, numbers from 0 again with empty lists.
    graph.finalize();
    graph.clear();
    // Clearing also lifts the finalized state; otherwise the additions below would fail their
    // !is_finalized() check.
    EXPECT_FALSE(graph.is_finalized());
    EXPECT_EQ(graph.get_num_node_ids(), 0);
    EXPECT_EQ(graph.get_num_edge_ids(), 0);
    EXPECT_EQ(graph.add_node(7), 0);
    EXPECT_EQ(graph.add_node(8), 1);
    EXPECT_EQ(graph.add_edge(1, 0, 14), 0);
    EXPECT_EQ(graph.get_node_value(0), 7);
    EXPECT_EQ(out_list(graph, 0), std::vector<int>{});
    EXPECT_EQ(in_list(graph, 0), (std::vector<int>{0}));
    EXPECT_EQ(out_list(graph, 1), (std::vector<int>{0}));
}

TEST(KglGraph, FindEdge) {
    // 0 -> 1, 0 -> 2, 0 -> 3, 4 -> 3, 0 -> 3 again, 3 -> 0.
    const GRAPH graph = graph_of(5, {{0, 1}, {0, 2}, {0, 3}, {4, 3}, {0, 3}, {3, 0}});
    // Expected values are edge ids by position in the list, or -1 for no edge. For 0 -> 3 the
    // out-list of 0 is {0, 1, 2, 4} and the in-list of 3 is {2, 3, 4}; edges 2 and 4 both match
    // and the lower one is wanted.
    const struct {
        int src, dst, expected;
    } cases[] = {
        {0, 1, 0},
        {0, 3, 2},  // the first of the parallel edges, found on the in-list
        {4, 3, 3},
        {3, 0, 5},
        {1, 0, -1},  // 1 has no out-edge
        {0, 4, -1},  // 4 has no in-edge
        {4, 1, -1},  // both lists end without a match
        {3, 2, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(graph.find_edge(c.src, c.dst), c.expected) << c.src << "->" << c.dst;
}

// Each statement breaks one precondition, and internal_error_of runs it and returns the error
// raised. The condition text is compared exactly, which separates the null check of the sort, ptr
// != 0, from that of the search, m_ptr != 0.
TEST(KglGraph, BrokenConditionsAreInternalErrors) {
    const struct {
        const char* name;
        std::function<void()> statement;
        const char* condition;
        const char* file;
    } cases[] = {
        {"negative node count", [] { GRAPH graph(-1, 0); }, "num_nodes >= 0", "h/kgl_adjacency_list_detail_sys"},
        {"node on a finalized list",
         [] {
             GRAPH graph(2, 0);
             graph.finalize();
             graph.add_node(0);
         },
         "!is_finalized()", "h/kgl_adjacency_list_detail_sys"},
        {"edge on a finalized list",
         [] {
             GRAPH graph(2, 0);
             graph.finalize();
             graph.add_edge(0, 1, 0);
         },
         "!is_finalized()", "h/kgl_adjacency_list_detail_sys"},
        {"edge made in place on a finalized list",
         [] {
             GRAPH graph(2, 0);
             graph.finalize();
             graph.add_edge(0, 1);
         },
         "!is_finalized()", "h/kgl_adjacency_list_detail_sys"},
        {"colour pattern 2", [] { KGL::node_color_of_bits(2); }, "Invalid NODE_COLOR", "h/kgl_dfs_detail_sys"},
        {"sort of no graph", [] { KGL::topological_sort<GRAPH>(nullptr, nullptr); }, "ptr != 0", "h/kgl_dfs_detail_sys"},
        {"search of no graph", [] { KGL::DFS<GRAPH>(nullptr).init(); }, "m_ptr != 0", "h/kgl_dfs_detail_sys"},
    };
    for (const auto& c : cases) {
        const MSG_INTERNAL_ERROR_ABORT error = internal_error_of(c.statement);
        EXPECT_EQ(error.condition, c.condition) << c.name;
        EXPECT_EQ(error.file, c.file) << c.name;
    }
    EXPECT_EQ(KGL::node_color_of_bits(3), KGL::NODE_COLOR::BLACK);
}

TEST(KglGraph, SortsSharingStorageGiveTheResultsOfFreshSorts) {
    // A larger graph with a cycle first: nothing an earlier sort leaves behind reaches a later one.
    const struct {
        const char* name;
        int node_count;
        EDGES edges;
    } cases[] = {
        {"cycle", 6, {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}}},
        {"diamond", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}},
        {"chain against the ids", 3, {{2, 1}, {1, 0}}},
        {"empty", 0, {}},
    };
    // One scratch object lives across all four sorts, while the overload without it serves as the
    // reference for each graph.
    KGL::TOPOLOGICAL_SORT_SCRATCH scratch;
    for (const auto& c : cases) {
        const GRAPH graph = graph_of(c.node_count, c.edges);
        // Both buffers start with the same -7 marks, so slots that a failed sort leaves unwritten
        // compare equal too.
        std::vector<int> fresh(static_cast<size_t>(c.node_count), -7), shared = fresh;
        EXPECT_EQ(KGL::topological_sort(&graph, shared.data(), scratch), KGL::topological_sort(&graph, fresh.data()))
            << c.name;
        EXPECT_EQ(shared, fresh) << c.name;
    }
}

TEST(KglGraph, RandomDagsSortAndAClosingEdgeMakesACycle) {
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        std::mt19937 random(seed);
        const int node_count = 1000;
        // Edges go forward in a random ranking of the nodes.
        std::vector<int> ranked(node_count);
        for (int i = 0; i < node_count; ++i) ranked[i] = i;
        // std::shuffle may rank the nodes differently under another standard library; the checks
        // below hold for any ranking.
        std::shuffle(ranked.begin(), ranked.end(), random);
        EDGES edges;
        for (int e = 0; e < 4 * node_count; ++e) {
            const int a = static_cast<int>(random() % node_count);
            const int b = static_cast<int>(random() % node_count);
            // The lower rank is always the source, so no cycle can arise: a = 7 and b = 3 give
            // ranked[3] -> ranked[7]. Equal draws are dropped because a self-loop is itself a
            // cycle, while parallel edges may occur.
            if (a != b) edges.push_back({ranked[std::min(a, b)], ranked[std::max(a, b)]});
        }
        GRAPH graph = graph_of(node_count, edges);
        std::vector<int> order(node_count, -1);
        ASSERT_TRUE(KGL::topological_sort(&graph, order.data())) << seed;
        // This is the inverse of order. There are as many slots as nodes, so a node listed twice
        // leaves another one at -1, which the next loop catches.
        std::vector<int> position(node_count, -1);
        for (int i = 0; i < node_count; ++i) position[order[i]] = i;
        for (int p : position) ASSERT_NE(p, -1) << seed;
        for (const auto& [src, dst] : edges) ASSERT_LT(position[src], position[dst]) << seed;

        // Reversing the first edge closes a cycle of two nodes, whatever the rest of the graph
        // looks like.
        graph.add_edge(edges.front().second, edges.front().first, 0);
        EXPECT_FALSE(KGL::topological_sort(&graph, order.data())) << seed;
    }
}

TEST(KglGraph, LongChainSortsOnASmallCallStack) {
    // Edges from each node to the next lower one: the search path runs a million nodes deep.
    struct RUN {
        bool sorted = false;
        bool in_order = true;
        // pthread_create takes a plain function pointer, hence a static member that receives its
        // RUN as the untyped argument. It only sets flags; the expectations are evaluated on the
        // calling thread.
        static void* body(void* argument) {
            auto& run = *static_cast<RUN*>(argument);
            const int node_count = 1000000;
            GRAPH graph(node_count, 0);
            for (int n = 1; n < node_count; ++n) graph.add_edge(n, n - 1, 0);
            std::vector<int> order(node_count);
            run.sorted = KGL::topological_sort(&graph, order.data());
            // A chain has just one valid order: order[0] is 999999 and order[999999] is 0.
            for (int i = 0; i < node_count; ++i) run.in_order = run.in_order && order[i] == node_count - 1 - i;
            return nullptr;
        }
    } run;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 256 KiB for a path of a million nodes is about a quarter of a byte per node, so a search
    // that called itself once per node would overflow this stack.
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, &RUN::body, &run), 0);
    // The thread writes to run, a local of this test, so it has to end before run is read or goes
    // out of scope.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(run.sorted);
    EXPECT_TRUE(run.in_order);
}

}  // namespace
