// The periphery router's route search on a hand-built die of 10^6 routing elements (a 1000 x 1000
// grid of short wires, each driving the element to its right, below and above), 10^3 searches
// from an element to one 12 rows and 12 columns away, with 0 %, 50 % and 90 % of the elements
// taken ("oN/find_path"), beside Boost.Graph's breadth-first visit over the same graph with the
// same element filter, stopped at the target ("oN/boost_bfs"). "per_search" is the CPU time of
// one search, "found" how many targets were reached. find_path should be within 2 times of the
// peer at 0 %, and a search at 90 % should take at most 2 times one at 0 %.
//
// One run on a shared machine (load average 13 on 8 cores): CPU time beside the peer 0.96 at 0 %,
// 1.15 at 50 %, 0.84 at 90 %; a search takes about 340 us at 0 % (every target found), 37 us at
// 50 % (10 found) and 4.5 us at 90 % (none found: the taken elements wall the starts in).
#include "bench_ratio.h"
#include "ddb/ddb_dygr.h"
#include "periphery/tavro_route_bfs.h"
#include "tavro_routing_fixture.h"

#include <boost/graph/breadth_first_search.hpp>
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/filtered_graph.hpp>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t SIDE = 1000;
constexpr uint32_t ELEMENTS = SIDE * SIDE;
constexpr int SEARCHES = 1000;
constexpr uint32_t REACH = 12;  // rows and columns between a start and its target

TAVRO_TEST_DIE grid_die() {
    TAVRO_TEST_DIE die;
    die.elements.assign(ELEMENTS, DEV_ELEMENT_WIRE_SHORT);
    die.edges.reserve(size_t(ELEMENTS) * 3);
    for (uint32_t row = 0; row < SIDE; ++row)
        for (uint32_t column = 0; column < SIDE; ++column) {
            const uint32_t at = row * SIDE + column;
            if (column + 1 < SIDE) die.edges.push_back({at, at + 1});
            if (row + 1 < SIDE) die.edges.push_back({at, at + SIDE});
            if (row > 0) die.edges.push_back({at, at - SIDE});
        }
    return die;
}

struct SEARCH {
    uint32_t start;
    uint32_t target;
};

// The die, its searches and, per occupancy, the taken gids (never a start or a target).
struct WORLD {
    TAVRO_ROUTING_FIXTURE fixture{"KO804-6", grid_die()};
    std::vector<SEARCH> searches;
    DYGR_BLACKLISTING* blacklist = nullptr;

    WORLD() {
        DYGR_DIE_INFO* die = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
        DYGR_BLACKLISTING_LOADER::setup_blacklisting(die);
        blacklist = die->get_blacklisting();
        std::mt19937 random(7);
        std::uniform_int_distribution<uint32_t> corner(0, SIDE - REACH - 1);
        for (int s = 0; s < SEARCHES; ++s) {
            const uint32_t row = corner(random), column = corner(random);
            searches.push_back({row * SIDE + column, (row + REACH) * SIDE + column + REACH});
        }
    }
    std::unordered_set<unsigned> taken(int percent) const {
        std::unordered_set<uint32_t> ends;
        for (const SEARCH& s : searches) ends.insert({s.start, s.target});
        std::unordered_set<unsigned> gids;
        std::mt19937 random(11);
        std::uniform_int_distribution<int> draw(0, 99);
        for (uint32_t e = 0; e < ELEMENTS; ++e)
            if (draw(random) < percent && !ends.count(e)) gids.insert(TAVRO_ROUTING_FIXTURE::gid(e));
        return gids;
    }
};

WORLD& world() {
    static WORLD built;
    return built;
}

void report(benchmark::State& state, size_t found) {
    state.counters["found"] = static_cast<double>(found);
    state.counters["per_search"] =
        benchmark::Counter(double(SEARCHES), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FindPath(benchmark::State& state, int percent) {
    const std::unordered_set<unsigned> taken = world().taken(percent);
    const TAVRO_ROUTE_USABILITY usable{TAVRO_ROUTING_FIXTURE::route_info_of_device(), &taken, world().blacklist};
    TAVRO_ROUTE_BFS bfs(*TAVRO_ROUTING_FIXTURE::route_info_of_device()->get_route_graph(0), usable);
    std::vector<uint32_t> path;
    size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const SEARCH& s : world().searches) {
            bfs.find_path({s.start}, s.target, path);
            found += !path.empty();
        }
    }
    report(state, found);
}

using CSR = boost::compressed_sparse_row_graph<boost::directedS>;

// Stops the visit when the target is discovered; notes every discovered vertex so that only
// those get their colour back.
struct STOP_AT_TARGET : boost::default_bfs_visitor {
    uint32_t target;
    std::vector<uint32_t>* touched;
    template <class GRAPH>
    void discover_vertex(uint32_t v, const GRAPH&) const {
        touched->push_back(v);
        if (v == target) throw v;
    }
};

void BM_BoostBfs(benchmark::State& state, int percent) {
    const std::unordered_set<unsigned> taken = world().taken(percent);
    const DYGR_ROUTE_INFO* route_info = TAVRO_ROUTING_FIXTURE::route_info_of_device();
    const DYGR_ROUTE_GRAPH& graph = *route_info->get_route_graph(0);
    const TAVRO_ROUTE_USABILITY usable{route_info, &taken, world().blacklist};
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    for (uint32_t e = 0; e < graph.get_num_elements(); ++e)
        for (auto out = route_info->begin_fanout_gids(TAVRO_ROUTING_FIXTURE::gid(e)); out != route_info->end_fanout_gids(TAVRO_ROUTING_FIXTURE::gid(e)); ++out)
            edges.emplace_back(e, dygr_node_of_gid(*out));
    const CSR csr(boost::edges_are_unsorted_multi_pass, edges.begin(), edges.end(), graph.get_num_elements());
    const auto keep = [&](uint32_t v) { return usable(graph.get_dygr_route_element(v)->get_route_node()); };
    const boost::filtered_graph<CSR, boost::keep_all, std::function<bool(uint32_t)>> filtered(csr, boost::keep_all(), keep);
    std::vector<boost::default_color_type> colours(graph.get_num_elements(), boost::white_color);
    const auto colour_map = boost::make_iterator_property_map(colours.begin(), boost::get(boost::vertex_index, csr));
    std::vector<uint32_t> touched;
    boost::queue<uint32_t> queue;
    size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const SEARCH& s : world().searches) {
            touched.clear();
            try {
                boost::breadth_first_visit(filtered, s.start, queue, STOP_AT_TARGET{{}, s.target, &touched}, colour_map);
            } catch (uint32_t) {
                ++found;
                while (!queue.empty()) queue.pop();
            }
            for (uint32_t v : touched) colours[v] = boost::white_color;
        }
    }
    report(state, found);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int percent : {0, 50, 90}) {
        const std::string prefix = "o" + std::to_string(percent);
        benchmark::RegisterBenchmark((prefix + "/find_path").c_str(), BM_FindPath, percent)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((prefix + "/boost_bfs").c_str(), BM_BoostBfs, percent)->Unit(benchmark::kMillisecond);
    }
    RATIO_REPORTER reporter({"boost_bfs"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
