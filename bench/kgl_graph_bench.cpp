// The graph library's bulk operations:
// - topological_sort on random DAGs of 10^3 to 10^7 edges (four out-edges per node, added node by
//   node, to targets ranked later in a random order), beside Boost Graph's topological_sort on
//   the same graph, its order reversed so that both give sources first;
// - merging 65536 single-path forests with distinct roots, into destinations of 1k, 8k or 64k
//   forests each: equal work per run, so the ratios are those of the time per merged forest.
#include "bench_ratio.h"
#include "kgl_adjacency_list_detail_sys.h"
#include "kgl_dfs_detail_sys.h"
#include "kgl_forest_sort.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/topological_sort.hpp>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using GRAPH = KGL::ADJACENCY_LIST<int, int>;
using BOOST_GRAPH = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;

// Both graphs get the same nodes and edges in the same order, so the two sorts do equal work. Node
// n is used directly as an id in both, which relies on ids running from 0 in the order nodes are
// added.
struct DAG {
    GRAPH ours;
    BOOST_GRAPH boost;

    // An edge_count of 1000 gives 250 nodes and 996 edges, since the node of the last rank has
    // none.
    explicit DAG(int64_t edge_count) : boost(static_cast<size_t>(edge_count / 4)) {
        const int node_count = static_cast<int>(edge_count / 4);
        std::mt19937 random(11);
        std::vector<int> by_rank(node_count);
        std::iota(by_rank.begin(), by_rank.end(), 0);
        std::shuffle(by_rank.begin(), by_rank.end(), random);
        std::vector<int> rank(node_count);
        // Inverts by_rank, so the rank of a node and the node at a rank can both be read directly.
        for (int r = 0; r < node_count; ++r) rank[by_rank[r]] = r;
        for (int n = 0; n < node_count; ++n) ours.add_node(n);
        for (int n = 0; n < node_count; ++n) {
            const int later = node_count - 1 - rank[n];
            for (int e = 0; e < 4 && later > 0; ++e) {
                // The target's rank is above n's, which keeps the graph acyclic. With 250 nodes
                // and rank 247, later is 2 and the target has rank 248 or 249. Targets may repeat,
                // giving parallel edges.
                const int target = by_rank[rank[n] + 1 + static_cast<int>(random() % later)];
                ours.add_edge(n, target, 0);
                // The name before :: is looked up among namespaces and types only, so the member
                // called boost does not hide the library.
                boost::add_edge(n, target, boost);
            }
        }
    }
};

// One graph at a time stays built.
DAG& dag_of(int64_t edge_count) {
    static std::unique_ptr<DAG> dag;
    static int64_t built = 0;
    if (built != edge_count) {
        // Frees the old graph first, so that two large ones are never held at once. References
        // from earlier calls dangle from here on.
        dag.reset();
        dag = std::make_unique<DAG>(edge_count);
        built = edge_count;
    }
    return *dag;
}

void sort_ours(benchmark::State& state) {
    const GRAPH& graph = dag_of(state.range(0)).ours;
    std::vector<int> order(graph.get_num_node_ids());
    for (auto _ : state) {
        if (!KGL::topological_sort(&graph, order.data())) state.SkipWithError("cycle");
        benchmark::DoNotOptimize(order.data());
    }
    // Counts the nominal edges, as sort_boost does, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void sort_boost(benchmark::State& state) {
    const BOOST_GRAPH& graph = dag_of(state.range(0)).boost;
    std::vector<size_t> order;
    for (auto _ : state) {
        order.clear();
        order.reserve(boost::num_vertices(graph));
        boost::topological_sort(graph, std::back_inserter(order));
        // Boost writes sinks first; the reversal is timed as part of getting the same order as
        // ours.
        std::reverse(order.begin(), order.end());
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

using FOREST = KGL::FOREST<int, int>;
constexpr int MERGED_FORESTS = 65536;

// Paths of four nodes, roots distinct, in random order.
const std::vector<FOREST>& single_paths() {
    static const std::vector<FOREST> paths = [] {
        std::vector<int> roots(MERGED_FORESTS);
        std::iota(roots.begin(), roots.end(), 0);
        std::shuffle(roots.begin(), roots.end(), std::mt19937(5));
        std::vector<FOREST> forests(MERGED_FORESTS);
        for (int i = 0; i < MERGED_FORESTS; ++i) {
            FOREST& forest = forests[i];
            // The root's id starts the chain: each append_child returns the parent for the next
            // depth, giving the values root, 1, 2, 3.
            int node = forest.first_root = forest.last_root = forest.allocate_node(roots[i]);
            for (int depth = 1; depth < 4; ++depth) node = forest.append_child(node, depth);
        }
        return forests;
    }();
    return paths;
}

void merge_paths(benchmark::State& state) {
    const std::vector<FOREST>& paths = single_paths();
    const auto per_destination = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        for (size_t first = 0; first < paths.size(); first += per_destination) {
            FOREST destination;
            KGL::ROOT_MERGE<int, int> merge(destination);
            // The inner bound is not clamped to paths.size(), so per_destination must divide
            // 65536: 1024, 8192 and 65536 give 64, 8 and 1 destinations.
            for (size_t i = first; i < first + per_destination; ++i) merge.merge(paths[i]);
            benchmark::DoNotOptimize(destination.nodes.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * MERGED_FORESTS);
}

}  // namespace

int main(int argc, char** argv) {
    for (int64_t edges = 1000; edges <= 10000000; edges *= 10) {
        const std::string name = "topological_sort_" + std::to_string(edges) + "_edges";
        // Registering both contenders of a size together lets them share one build in dag_of.
        benchmark::RegisterBenchmark((name + "/kgl").c_str(), sort_ours)->Arg(edges)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/boost").c_str(), sort_boost)->Arg(edges)->Unit(benchmark::kMicrosecond);
    }
    for (int64_t forests : {1024, 8192, 65536}) {
        const std::string name = "merge_65536_paths/into_" + std::to_string(forests / 1024) + "k";
        benchmark::RegisterBenchmark(name.c_str(), merge_paths)->Arg(forests)->Unit(benchmark::kMillisecond);
    }
    // These names repeat the last parts of the benchmark names registered above, so change them
    // together.
    return run_with_ratios(argc, argv, {"boost", "into_1k"});
}
