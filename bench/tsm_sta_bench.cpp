// Full timing analysis (clock propagation, arrival, required times, edge slacks) of generated
// designs of 10^4, 10^5 and 10^6 atoms in the three fixture corners, on one core and on all
// cores. The "edge_corners" rate gives the time per edge and corner. Aims: the one-core time per
// edge and corner within 1.3x from 10^4 to 10^6 atoms, and all cores at least 4x one core at
// every size.
// Design: the generated designs have bounded logic depth (24 levels at 10^4 and 10^5 atoms, the
// widest 29% of the levelled nodes), so the cores share 12 walks, a forward and a backward
// one per (corner, path type), which meet in the middle, and a level is split among the workers.
// Every step of the analysis is a job started by the last step it needs, so no worker sleeps or
// spins in a wait while there is work; the walks take turns of 16K edges, so that 12 walks on 8
// cores end together. Once every walk is complete, the edge slacks go into the netlist in jobs by
// edge id. The passes over the netlist's per-edge tables (the delay gather, the slack writes) go
// in edge id order through a map from edge id to fan-in position; an edge's delay and slack share
// a cell, and an edge's slacks of every corner share a line of the netlist. The level walks are
// about three quarters of one core's time at 10^6.
// What holds, idle (load 1.7-2.7, medians of 3, 8 cores): one core 11.5 / 114 / 1235 ms at 10^4 /
// 10^5 / 10^6 (1.07x from 10^4 to 10^6 per edge-corner); all cores 1.74-2.00 / 14.2 / 161-172 ms,
// 4.6-6.5x / 8.0x / 6.5-7.4x one core. Both aims hold there; at load 4-11 the 1.3x aim held in
// some runs and not others, and all cores fell to 3.4-3.7x one core. On two cores (taskset) at
// load 4: one core 13.4 / 127 / 1241 ms (67.6 / 63.9 / 62.5 ns per edge-corner, 0.92x); both
// cores 12.1 / 113 / 558 ms.
// A default run takes about a minute on two cores at load 4, most of it spent before anything is
// timed: building the 10^6-atom fixture (the design, its timing netlist annotated in three
// corners) takes about 50 s of one core (40 s user, 12 s system: 1.0 million page faults into a
// 4.7 GB peak), against about 10 s for the timed analyses and their warm-up runs. That build
// runs mostly on one thread and mostly faults in fresh pages, so on a machine at load 30 it
// stretches to several minutes.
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
