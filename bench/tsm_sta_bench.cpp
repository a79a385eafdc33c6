// Full timing analysis (clock propagation, arrival, required times, edge slacks) of generated
// designs of 10^4, 10^5 and 10^6 atoms in the three fixture corners, on one core and on all
// cores. The "edge_corners" rate gives the time per edge and corner, which should stay flat
// across sizes; the all-core run should beat the one-core run by at least half the core count.
//
// History (ns per edge and corner, 10^4 / 10^5 / 10^6 atoms, 1 core | 8 cores): dense level order
// 87/179/184 | 14.5/28/57; walks per (corner, clock) 47/73/88 | 13/17/19; a task per (corner, path
// type) 50.1/57.8/68.0 | 21.7/20.0/19.1; forward and backward walks meeting in the middle
// 40.9/50.6/53.9 | 11.8/11.0/11.2 (load 6); every step a job, walks by turns, a count per level of
// the path types done with it 43.0/51.9/56.3 | 11.3/12.6/13.0 (3.8x / 4.1x / 4.3x, load 3-4).
// Now: a generated design is deep (10^4 atoms: 2400 levels of about 16 nodes), so the cores share
// 12 walks, a forward and a backward one per (corner, path type), which meet in the middle. Every
// step of the analysis is a job started by the last step it needs, so no worker sleeps in a wait
// while there is work; the walks take turns of 16K edges, so that 12 walks on 8 cores end
// together. A walk reports how far it has come once a turn, and the edge slacks of the levels
// every walk has passed go into the netlist in jobs on the cores the walks leave idle. (Before,
// each walk added to a count per level and the last path type to pass a level took a lock: on a
// busy host the two walks that came last ran three to four times slower from there on, which left
// two cores working for the last millisecond at 10^4 atoms.) Load ~2, median of 5, two runs: 1 core 8.5 /
// 100-104 / 1093-1113 ms (43.0/52.6/56.4 ns), all cores 1.57-1.66 / 15.6-16.3 / 168-173 ms
// (8.0/8.2/8.8 ns): 5.2-5.4x / 6.1-6.7x / 6.3-6.6x. The one-core time depends on the core the
// bench lands on: the same run took 7.9-11.9 ms on this machine's eight cores.
#include "bench_timed_designs.h"

#include <benchmark/benchmark.h>

namespace {

void BM_full_timing_analysis(benchmark::State& state) {
    const auto atoms = static_cast<uint64_t>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    BENCH_TIMED_DESIGN& p = bench_timed_design(atoms);
    sta_set_clock_constraints(p.clocks);
    const double edges = p.netlist->get_live_edge_count();
    TDB_MANAGER::get()->set_tdb_netlist(std::move(p.netlist));
    // The first update builds the timing graph, which later updates of the same structure reuse;
    // from the second on, each update takes the result arrays of the one before last.
    for (int warm_up = 0; warm_up < 2; ++warm_up) sta_full_update_timing_with_threads(threads);
    for (auto _ : state) benchmark::DoNotOptimize(sta_full_update_timing_with_threads(threads));
    sta_get_db_mgr()->set_results(nullptr);
    p.netlist = TDB_MANAGER::get()->release_tdb_netlist();
    state.counters["edges"] = edges;
    state.counters["edge_corners"] = benchmark::Counter(edges * 3.0, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Threads 1: one core; 0: every core.
BENCHMARK(BM_full_timing_analysis)
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 0}})
    ->ArgNames({"atoms", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
