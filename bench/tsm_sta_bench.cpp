// Full timing analysis (clock propagation, arrival, required times, edge slacks) of generated
// designs of 10^4, 10^5 and 10^6 atoms in the three fixture corners, on one core and on all
// cores. The "edge_corners" rate gives the time per edge and corner. Aims: the one-core time per
// edge and corner within 1.3x from 10^4 to 10^6 atoms, and all cores at least 4x one core at
// every size.
//
// History (ns per edge and corner, 10^4 / 10^5 / 10^6 atoms, 1 core | 8 cores): dense level order
// 87/179/184 | 14.5/28/57; walks per (corner, clock) 47/73/88 | 13/17/19; a task per (corner, path
// type) 50.1/57.8/68.0 | 21.7/20.0/19.1; forward and backward walks meeting in the middle
// 40.9/50.6/53.9 | 11.8/11.0/11.2 (load 6); every step a job, walks by turns, a count per level of
// the path types done with it 43.0/51.9/56.3 | 11.3/12.6/13.0 (3.8x / 4.1x / 4.3x, load 3-4);
// walks reporting once a turn, slacks stored by idle workers, at load ~2: 43.0/52.6/56.4 |
// 8.0/8.2/8.8 (5.2-5.4x / 6.1-6.7x / 6.3-6.6x); the same at load 6.6-8.2 with the generator's
// bounded depth: 54.7/59.5/91.9 | 18.3/19.4/19.0 (3.0x / 3.1x / 4.8x). One delay array per path
// type in fan-in order, which the backward walk reads through each fan-out edge's fan-in
// position, so a corner gathers its delays once and keeps two edge arrays fewer (8 bytes per
// edge); register seeds with their clock arrival and clock edge delay prefetched and the borrow
// flag in the graph instead of the node record, base and this version one after the other at
// load 6-8 (medians of 3): one core before 12.0 / 160 / 1465 ms (64 / 84 / 77 ns per
// edge-corner), now 12.5 / 153 / 1541 ms (66 / 81 / 81 ns), a change within the noise; it saves
// memory and a pass, not time.
// Design: the generated designs have bounded logic depth (24 levels at 10^4 and 10^5 atoms, the
// widest 29% of the levelled nodes), so the cores share 12 walks, a forward and a backward
// one per (corner, path type), which meet in the middle, and a level is split among the workers.
// Every step of the analysis is a job started by the last step it needs, so no worker sleeps in a
// wait while there is work; the walks take turns of 16K edges, so that 12 walks on 8 cores end
// together. Once every walk is complete, the edge slacks go into the netlist in jobs by edge id.
// The per-corner slacks of the netlist are reset on the workers before the walks. The nodes of a
// level are in id order, so a level's reads of earlier levels move forward. The passes over the
// netlist's per-edge tables (the delay gather, the slack writes) go in edge id order through a map
// from edge id to fan-in position, so they read and write those tables front to back instead of
// sweeping them once per level; an edge's delay and slack share a cell, so the walk that works out
// a slack writes the line it has just read. A requirement and its latch clock share a cell, an
// edge's slacks of every corner share a line of the netlist, and register micro delays are a dense
// table by node.
// What holds now, on an idle 8-core machine (load 1.1-1.6, medians of 3; 62.9K / 632K / 6.31M
// edges): one core 10.7 / 124 / 1588 ms, 56.8 / 65.2 / 83.9 ns per edge-corner, so the one-core
// time grows 1.48x from 10^4 to 10^6 and the 1.3x aim does not hold; all cores 1.81 / 17.6 /
// 201 ms, 5.9x / 7.0x / 7.9x one core, so the 4x aim holds at every size. One core, base and
// this version run alternately at load 10-14: before 13.8 / 145 / 1940 ms (73 / 76 / 102 ns per
// edge-corner), now 10.9 / 127 / 1700 ms (58 / 67 / 90 ns). Where one core's time went at 10^6
// before the change: the level walks about 45%, gathering the delays by edge id 15%, the
// register seeds 13% (half of it a hash look-up of each register's micro delays), the slack
// writes 8%, clock arrival 4%. The figures above are of the version before the single delay
// gather; what holds with it, at load 6-8 (medians of 3): one core 66 / 81 / 81 ns per
// edge-corner, 1.23x from 10^4 to 10^6 (the version before, in the same minutes, 1.22x), so the
// 1.3x aim holds in this run, where load slows the small size too; all cores 2.69 / 26.5 / 306
// ms, 4.6x / 5.8x / 5.0x one core, so the 4x aim holds. Sampled on one core before it (this VM has no
// cache-miss counters), 10^4 / 10^5 atoms: delay gathers 9.5% / 14%, slack writes into the
// netlist 6.4% / 12%, register seeds 4.4% / 7.6% (the clock edge's delay and the node record,
// each read at random, nearly all of it), the level walks about half at both; the shares that
// grow are the reads and writes by edge or node id, which is where the one-core time per
// edge-corner grows.
// Gather and slack writes by edge id (this version) against the one before, same minutes, one core,
// medians of 3: at load 4-8, now 10.7 / 102 / 1101 ms (56.7 / 53.8 / 58.1 ns per edge-corner, 1.03x
// from 10^4 to 10^6), before 11.2 / 109 / 1093 ms (59.3 / 57.5 / 57.7 ns); at load 10-11, now
// 52.2 / 53.3 / 71.9 ns (1.38x), before 56.7 / 55.9 / 70.2 ns (1.24x); at load 11-21 now 54.6 / 55.9
// / 74.2 ns, before 52.2 / 57.5 / 73.8 ns. So the 1.3x aim holds at load 4-8 for both versions and
// not at load 10 or more; the one-core difference is within the noise. Sampled at 10^6 on one
// core: the gather and the slack writes fell from 32% to 16% of the analysis (from 0.53 to 0.21 of
// the walks' samples); the level walks are now about three quarters of it. All cores at load 4-6:
// now 3.15 / 29.3 / 294 ms (3.4x / 3.5x / 3.7x one core), before in the next minute 3.50 / 29.2 /
// 391 ms (3.2x / 3.7x / 2.8x): the 4x aim does not hold at that load for either version (at load
// 1.1-1.6 before: 5.9x / 7.0x / 7.9x).
// What holds now, idle (load 1.7-2.7, medians of 3; the version before and this one run by turns,
// two rounds, then this one alone at all three sizes): one core at 10^4 / 10^6, before 9.44 / 1475
// and 9.66 / 1252 ms (1.56x and 1.29x from 10^4 to 10^6 per edge-corner), now 9.34 / 1185 and
// 9.20 / 1106 ms (1.26x and 1.20x), and 11.5 / 114 / 1235 ms at 10^4 / 10^5 / 10^6 (1.07x): the
// 1.3x aim holds. All cores now 1.74-2.00 / 14.2 / 161-172 ms, 4.6-6.5x / 8.0x / 6.5-7.4x one
// core: the 4x aim holds at every size.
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
