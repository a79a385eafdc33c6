// The periphery router's breadth-first route search (TAVRO_ROUTE_BFS::find_path, not the route
// core's searches) on a hand-built die of 10^6 routing elements (a 1000 x 1000 grid of short
// wires, each driving the element to its right, below and above), 10^3 searches from an element
// to one 12 rows and 12 columns away, with 0 %, 50 % and 90 % of the elements taken
// ("oN/find_path"), beside Boost.Graph's breadth-first visit over the same graph with the same
// element filter, stopped at the target ("oN/boost_bfs"). "per_search" is the CPU time of one
// search, "found" how many targets were reached.
//
// One run on a shared machine (load average 13 on 8 cores): CPU time beside the peer 0.96 at 0 %,
// 1.15 at 50 %, 0.84 at 90 %; a search takes about 340 us at 0 % (every target found), 37 us at
// 50 % (10 found) and 4.5 us at 90 % (none found: the taken elements wall the starts in).
// The die then put its elements 65,536 to a tile (the hand-built die's default), and the search's
// usability test finds each element it reaches by a scan of its tile: a search took 58 ms, 1.98 ms
// and 136 us, and a default run did not end within 5 minutes. The elements now fill the columns
// about 240 to a tile, as a generated die's tiles hold a few hundred.
#include "bench_ratio.h"
#include "bench_route_searches.h"
#include "ddb/ddb_dygr.h"
#include "tavro_routing_fixture.h"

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
// The elements fill the columns of row 0 in id order, about 240 to a tile, as a generated die's
// tiles hold a few hundred: an element is found by a scan of its tile.
constexpr uint32_t DIE_COLUMNS = 4096;

TAVRO_TEST_DIE grid_die() {
    TAVRO_TEST_DIE die;
    die.elements.assign(ELEMENTS, DEV_ELEMENT_WIRE_SHORT);
    die.element_x.reserve(ELEMENTS);
    for (uint32_t at = 0; at < ELEMENTS; ++at) die.element_x.push_back(static_cast<int>(uint64_t(at) * DIE_COLUMNS / ELEMENTS));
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


// The die, its searches and, per occupancy, the taken gids (never a start or a target).
struct WORLD {
    TAVRO_ROUTING_FIXTURE fixture{"KO804-6", grid_die()};
    std::vector<ROUTE_SEARCH> searches;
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
        for (const ROUTE_SEARCH& s : searches) ends.insert({s.start, s.target});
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
    report(state, time_find_path(state, *TAVRO_ROUTING_FIXTURE::route_info_of_device(), usable, world().searches));
}

void BM_BoostBfs(benchmark::State& state, int percent) {
    const std::unordered_set<unsigned> taken = world().taken(percent);
    const TAVRO_ROUTE_USABILITY usable{TAVRO_ROUTING_FIXTURE::route_info_of_device(), &taken, world().blacklist};
    report(state, time_boost_bfs(state, *TAVRO_ROUTING_FIXTURE::route_info_of_device(), usable, world().searches));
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
