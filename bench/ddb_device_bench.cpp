// Building synthetic dies of growing size, and a breadth-first walk of the routing graph through
// its compressed fanout rows against the same walk over a vector-of-vectors adjacency list.
//
// Measured (release build, shared 8-core machine heavily loaded by other work, so wall times are
// loose; the runs before and after in the same minutes): the die of 10^5 atoms (406 x 348, 27.7
// million elements, about 166 million fanout and 161 million fanin edges, 5.9 million sites,
// 24.5 million ports) on all cores, two pairs of runs at a load average of 21-29: wall 21.8 and
// 32.2 s against 34.6 and 52.5 s, CPU 22.4 and 26.0 s against 33.1 and 38.4 s (system 2.9-3.0 s
// against 6.7-7.4 s), 0.88 million page faults against 1.18 million, peak resident memory
// 2.88 GB against 3.76 GB. The die of 10^4 atoms (133 x 114,
// load 22-23): all cores 2.2-2.3 s against 3.4-4.5 s, one thread 3.0-3.3 s against 3.3-5.7 s,
// peak of the bench 0.33 GB against 0.51 GB. Where the time went before, at 10^5 (load 8-10,
// wall 11.7 s): creating elements 1.6 s and sites and ports 1.8 s, serially; adding the edges
// on the workers 1.3 s; laying out the graph 6.0 s (row counts 2.0 s, fanout rows 1.5 s, fanin
// rows 1.5 s, element records 0.8 s). Now elements, sites and ports are created on the workers,
// tile by tile; the edges are not stored (8 bytes an edge, 1.33 GB at 10^5) but added again in
// each of the layout's three passes, the rows carrying 2 bytes an edge while they fill; an
// element record takes 24 bytes (32 before). Bytes at 10^5: element record 24, node index 4 per
// element, fanout rows 4 and a graph type 1 per fanout edge, fanin rows 4 per fanin edge, site
// 24, port 8. What is left: the first touch of the arrays the layout fills (about 2.4 GB) and
// three passes of the edge generation, so one thread gains little.
// Since then the kernel backs the pages of the large arrays in slices on the workers (it backed
// each array on one thread), also the room the tiles' elements, sites and ports fill, and the two
// row passes share one rank array (80 thousand page faults fewer). Base and new side by side, one
// run each, load 17-22: 10^5 all cores wall 26.4 -> 24.7 s, system time 3.2 -> 2.1 s; 10^4 all
// cores 4.5 -> 4.2 s, one thread 7.8 -> 6.4 s wall (CPU 3.1 -> 2.4 s); 10^4 all cores, median of
// 3, two pairs at load 23-27: 3.1 and 3.1 -> 2.6 and 2.5 s. The loaded machine gave
// the build one core or two, so these figures show little of what eight free cores would.
// Since then the builder writes the element records in place (no 8-byte node array and no copy
// into the graph: 54 thousand page faults fewer at 10^5, 0.80 -> 0.75 million) and the row
// passes claim row positions a batch of 512 edges at a time before writing the batch. Base and
// new, one run each, load 9-22: 10^5 all cores 7.0 -> 5.9 s, 10.9 -> 13.7 s and 8.3 -> 8.1 s (user
// CPU 27.3 -> 18.4, 25.7 -> 25.8 and 35.3 -> 28.6 s); one thread 21.2 -> 22.6 s; 10^4 all cores, median of 5 at load 13-22,
// 2.18 -> 2.11 s. Peak unchanged (2.89 GB at 10^5, 0.31 GB at 10^4). On this VM the first
// touch of fresh memory costs 5-11 ms per MB (512 MB: 5.6 s on one thread, 3.0 s on eight) and
// the die touches about 3.1 GB, so that touch, not the edge generation, bounds the build.
// Since then the die holds fewer bytes: an element record takes 20 bytes (a row's size is read
// from the next record's row start, and one closing record follows the last element), a fanout
// edge's graph type rides in spare bits of its stored id, and the node index (4 bytes an
// element) gave way to a run of ids per tile (4 bytes a tile) and a sorted list of the clock
// network's elements only. Byte account of the die at 10^5 (27.7 million elements, 168.0 million
// fanout and 163.8 million fanin edges, 5.91 million sites, 24.8 million ports), before -> now:
// element records 665 -> 554 MB, node look-up 111 -> 0.6 MB, fanout rows 672 MB and their
// graph types 168 -> 0 MB, fanin rows 655 MB, sites 142 MB and their per-tile lists 24 MB,
// ports 199 MB: 2.64 -> 2.25 GB held. While the rows fill the build adds the ranks, 2 bytes an
// edge (336 MB), freed before the look-up is built. Base and new in the same minutes, one run
// each, load 16: 10^5 one thread 39.5 -> 27.5 s (CPU 23.7 -> 21.4 s), all cores 10.2 -> 12.5 s
// (user CPU 22.3 -> 24.6 s), within this machine's noise; peak 2.89 -> 2.62 GB, page faults
// 0.75 -> 0.65 million. 10^4, median of 3 at load 24: one thread CPU 2.32 -> 2.26 s, peak
// 0.317 -> 0.288 GB, page faults 80 -> 70 thousand. A whole compile of random:100000 peaks at
// 5.77 -> 5.42 GB (load 7-18), with the same placement and routing. What is left: the fanout
// and fanin rows (1.33 GB at 10^5) and the first touch of the rank array.
// The block-connectivity tree the host builds with the chip bundle was made serially (0.6-0.8 s
// of CPU at 10^5, about 3% of what the host spends before the first stage); it is now written row
// by row on the workers, and its routing blocks are found in a table by column and sector rather
// than a std::map. Die of 10^4 atoms, median of 3, base and new alternately at load 47-63: all
// cores 15.4 and 17.2 ms -> 7.3 and 13.1 ms wall, one thread 20.8 and 17.0 -> 19.3 and 15.6 ms.
// Tried and left out: placing each edge in its fanout row and its fanin row in one pass (two
// passes over the edges rather than three; the fanin rows filled from their ends) with a run of
// edges from one driver or into one load claiming its positions in one counter step. The edge
// generation is only 2-4% of the build (the row claims and writes are 53-57%), so it saved
// nothing measurable at load 17-37: 10^5 all cores user CPU 25.2 and 23.3 -> 21.1 and 21.1 s,
// one thread wall 20.0, 23.4, 23.0, 30.9 -> 30.9, 25.7, 26.9, 26.2 s; 10^4 one thread CPU, 5
// pairs, median 2.70 -> 2.76 s; and the fanin rows' ranks beside the fanout rows' raised the
// peak 2.62 -> 2.94 GB at 10^5.
// Since then the large arrays lie in huge pages where the kernel holds free 2 MB blocks for them:
// the row claims and writes land at random, and on this VM each TLB miss and each 4 KB fault is
// dear. Base and new, one thread, load 21-37 (user / system CPU s, page faults, peak): 10^4,
// 5 pairs, 7.4-8.7 / 0.5-0.7 -> 3.5-4.3 / 1.4-2.4, 196 -> 6-14 thousand, 289 -> 293-311 MB;
// 10^5 with memory free (an earlier variant that took huge pages unasked) 25.0 / 2.0 -> 10.3 /
// 5.4, 655 -> 22 thousand, 2.62 -> 2.63 GB. With 10 GB of page cache and few free 2 MB blocks
// little is gained, as the kernel compacts memory for the pages it gives: the host up to its
// first stage at 10^5, the earlier variant, 22.8 / 2.6 -> 16.3 / 11.6; this bench at 10^5 now
// 14.3 / 10.6. The benchmark netlists' peaks are unchanged (s38584.1 347 -> 354 MB).
// Since then the fanout and fanin rows take 2 bytes an edge rather than 4: an entry holds a code
// for the step from its row's tile to the far element's tile (the 127 most frequent steps, with
// the graph type) and the far element's place in its tile's run of ids; the few edges no entry
// fits are kept whole aside. The rows are filled at 4 bytes an edge as before, then packed, each
// far element looked up once. Base and new alternately, one run each, load 24-25: 10^4 one thread
// user CPU 2.45 and 2.28 -> 2.12 and 2.08 s, peak of the bench 293 -> 262 MB; 10^5 one thread
// user CPU 14.1 -> 19.5 s (the packing looks up each far element's tile at random), peak 2.62 ->
// 2.34 GB, the rows held 1.33 -> 0.66 GB. A whole compile of random:10000 on one thread peaks at
// 430 -> 367-370 MB with the same placement, routing and timing.
// Since then the router decodes a row once for each element it expands (the prefetch of the
// far records and the expansion walk the decoded row; they decoded it each), and a row finds its
// edges kept aside with one search. Callgrind, random:1000 on one thread: the search
// (ROUTE_SEARCH::forward with what it calls) 2.21 G instructions with 4-byte rows, 2.62 G now
// (at random:3000: 7.90 G, 10.11 G decoding twice, 9.37 G once); the decode is about 10
// instructions an edge. A whole compile of random:10000 on one thread, three pairs alternately
// at load 22-27: user CPU 21.6, 23.3 and 24.7 s with 4-byte rows, 21.8, 23.2 and 22.8 s now; peak
// 426 -> 365 MB; the same placement, routing and timing, also on the five benchmark netlists.
// Since then a run of edges from one driver, or into one load, claims its row positions in one
// counter step, and counting a real fanout takes two counter steps rather than three (a driver's
// purely redundant fanouts are counted apart): the atomic steps took most of the row passes'
// time, as each waits for the reads before it. Base and new one after the other, one thread,
// load about 20-28: 10^4 user CPU 1.57 -> 1.35 s; 10^5 user CPU 24.1 -> 22.0 s (system 6.0 -> 2.7 s),
// peak 2.34 GB both; the same die (elements, rows, sites and ports) at 10^4 on all three base
// families.
// Since then the fanin rows are laid out first and the packed fanout rows take the spent rank
// array's memory (2 bytes a fanout edge of fresh pages fewer, 336 MB at 10^5), the row passes'
// counters take plain steps when the build runs on one thread, the edges kept aside are found
// through an index by blocks of 1024 positions (4 bytes a block: 1.3 MB at 10^5) rather than a
// search of the whole list, and an edge's graph type is found in one walk of the driver's row.
// Base and new alternately, 10^4 one thread, three pairs at load 22 (user CPU of the bench
// process, page faults): 4.51, 5.67, 3.89 -> 4.03, 3.26, 3.94 s; 16.7, 17.1, 14.9 -> 14.1, 14.1, 13.9
// thousand; peak 262 MB both. Callgrind, a whole compile of random:2000 on one thread: the
// look-ups of edges kept aside about 20 -> 4 million instructions, the graph-type look-ups 14 ->
// 7 million. A whole compile of random:100000 on one thread at load about 20 (profile shares
// against those of an idle run of the base): the graph-type look-up 0.9 -> 0.2%, the row passes
// 3.9 -> 3.3%; the same routing, peak 3.27 GiB both.
// Since then the packing finds a far element's tile through the tiles' runs of ids (the tile of
// every 64th id, 4 bytes per 64 ids, and a step or two along the runs) rather than by reading its
// record at random, and counts the steps in one table per thread rather than in partials copied
// per chunk; the LEIM of a tile and the builder's look-up of an element, which the edges of every
// LAB are made from in each of the three passes, are inline. Base and new alternately, one thread,
// load 9-17 (CPU of the timed loop): 10^4, three pairs of medians of 3, 1.96, 1.37, 1.66 -> 1.62,
// 1.32, 1.39 s; 10^5, two pairs, 17.9, 16.7 -> 15.6, 15.7 s; 10^5 on all cores, two pairs at
// load 15, wall 25.9, 28.2 -> 22.1, 26.8 s (user CPU of the process 16.9, 18.2 -> 15.8, 17.4 s).
// Profile shares at 10^4 (one thread): the packing's first passes 18.8 -> 16.4%, the LEIM and
// element look-ups 6.8% -> inlined into the edge generation (7.6 -> 9.7%); the edge passes'
// claims and writes stay at 24%. The host up to
// its first stage at random:100000 on one thread (design, die, chip bundle), two pairs at load
// 14-17: user CPU 15.7, 17.5 -> 17.0, 15.7 s, within this machine's noise. The same die:
// random:10000 places and routes the same on one thread and on all cores, as do the benchmark
// netlists; a whole compile of random:100000 on one thread keeps its worst setup slack (-55.45 ns)
// and peak (3.28 GiB).
// Since then a tile's sites name their ports through a memo of the names met last (kept by the
// text's address, checked against the text) rather than hashing each port's text into the
// process-wide table, a counting pass makes no port names, and the packing's tile look-up gives
// the far tile's column and row without a division. Base and new alternately, one thread, 10^5
// (user CPU of the process, four pairs at load 4-10): 11.0, 12.6, 7.6, 11.4 -> 9.2, 8.7, 8.0,
// 7.9 s; wall 13.0, 15.3, 10.9, 12.9 -> 15.3 (5.5 s of system time), 10.8, 8.9, 8.6 s; peak
// 2.22 GB both. 10^4 one thread, two pairs of medians of 5 at load 5: 1.20, 0.82 -> 1.26, 1.16 s,
// within this machine's noise. Profile at 10^4 (one thread, 6 repetitions): hashing port names
// 4.3 -> 0.7% of the samples; the packing's samples against the edge generation's 2.19 -> 2.16
// (the division was not what held the look-up up: its read of the runs is). The same die
// (every element, row, graph type, fanin, site and port) at 14 x 12, 28 x 24 and 133 x 114 on
// three parts. A whole compile of random:100000 on one thread at load 5-8: wall 113.4 s, user
// CPU 105.3 s, system 8.2 s, peak 3.09 GB (2.94 GiB), worst setup slack -55.45 ns as before.
// Since then a build on one thread runs the edge passes' tasks in order, which fills every row in
// the order of adding: no rank array is kept or written (2 bytes an edge fewer while the rows
// fill), the fanin rows are not sorted and a fanout row only moves its purely redundant edges
// last; the counting pass checks each run's element rather than every edge of a batch, and the row
// passes check nothing; a tile lists its arriving short wires apart, so that the LEIMs' edges are
// made without reading the wires' records. Base and new alternately, one thread, load 11-14: 10^4,
// four pairs of medians of 5 (CPU of the timed loop), 1255, 1440, 932, 1052 -> 1329, 1062, 870,
// 934 ms (user CPU of the process 6.1, 6.6, 4.5, 4.8 -> 5.6, 4.5, 4.6, 4.4 s); callgrind, the 10^4
// one-thread bench process, 11.43 -> 10.58 G instructions (the row passes' take 3.02 -> 2.48 G);
// 10^5, two pairs at load 9-11, wall 12.5, 16.8 -> 11.1, 18.5 s (user CPU 9.0, 11.1 -> 8.3, 12.8
// s), within this machine's noise; peak 2,060 -> 2,066 MiB (the lists of arriving short wires,
// about 80 bytes a tile). The host up to post_plan_ops at random:100000 on one thread, two pairs
// at load 9-14: user CPU 20.5, 18.8 -> 18.1, 25.3 s (noise), peak 2,135 -> 2,149 MiB; a whole
// compile of random:100000 on one thread, one pair: user + system CPU 125.5 -> 120.9 s, peak 2,736
// -> 2,737 MiB, the same placement, routing and worst setup slack (-55.45 ns). The same placement
// and routing of the benchmark netlists and random:3000 on all cores and on one thread.
// Since then a LAB tile's edges from its feedback lines and LEIMs to its LEIMs and pins, the same
// in every LAB tile, are worked out once per die and replayed per tile from the tile's first ids.
// Callgrind of the 10^4 one-thread bench process: 10.58 -> 10.28 G instructions (the LAB tiles'
// edges 1.19 -> 0.89 G); wall times at load 10-12 were noise. The same placement and routing of
// random:2000 on the families 15, 29 and 50, of random:3000 on the default family, on all cores
// and on one thread, and of the benchmark netlists.
// Tried and left out: generating the edges twice rather than three times: the counting pass, then the
// fanout rows; the fanin rows read off the packed fanout rows (each real fanout puts its
// driver in its load's row) into the fanout rows' array, and list their drivers by node id. The
// host up to its first stage at random:100000 (base and new alternately, load 26-30): one thread
// user CPU 17.1, 19.0 -> 18.1, 19.7 s, peak 2,295, 2,297 -> 2,299, 2,300 MB; all cores one pair,
// user CPU 18.0 -> 18.4 s, peak 2,304 -> 2,303 MB. No gain beyond this machine's noise: what a
// pass costs is its scattered row claims and writes, which reading the fanin rows off the fanout
// rows makes as well. A fanin row's order decides ties where a walk takes the first of equal
// drivers: random:2000 on family 50 now places 29 of its 2,022 atoms on other routing elements
// of the same sites (every site as before), and routes and retimes differently.
// Since then the packing tries, for each far end, the tile of the row's own element and then the
// tile of the edge before, before it looks the tile up, and reads each row's end once. Callgrind,
// the 133 x 114 one-thread bench process: the packing's first passes 1.447 + 1.446 -> 1.310 + 1.165
// G instructions, the second passes 1.116 -> 1.077 G (10.703 -> 10.251 G in all). Profile samples
// of the host up to its first stage at random:100000 on one thread, two pairs at load 8-11: the
// first passes 3,146 and 2,307 -> 1,933 and 2,076 ms; wall times were noise. The same placement and
// routing of random:10000 and s38584.1 on family 29, on one thread and on all cores. Tried and left
// out: asking for the element records and row positions 16 edges ahead in the row passes (20% more
// instructions in the passes; their samples moved -22% and +40% in two pairs).
// Since then the row passes write each edge's 2-byte entry straight into its row: the counting
// pass also counts the edges by entry key (step and graph type), from which the codes are chosen,
// and an entry's far end is read from the records of the edge's two elements, so no row array of
// 4 bytes an edge (710 MB at 10^5) is filled and packed afterwards, and the tile look-up by id
// goes; a purely redundant fanout is marked in a bit array (a bit an edge) until its row is
// ordered. Base and new alternately, two pairs at load 5-7 (wall s, user / system CPU s, peak):
// 406 x 348 on one thread 10.5, 11.6 -> 9.1, 8.9 (7.0 / 3.5, 9.7 / 1.9 -> 8.1 / 1.0, 7.8 / 1.2),
// 2.21 -> 1.53 GB; on all cores 4.7, 4.5 -> 4.0, 4.4 (11.5 / 2.5, 12.6 / 3.6 -> 12.4 / 1.3,
// 13.8 / 1.4), 2.22 -> 1.89 GB. Profile samples of one run each on one thread at load 6: kernel
// page zeroing 6,623 -> 730, the layout's passes, packing and sorts about 6,630 -> 5,730. A whole
// compile of random:100000 peaks the same (2.95 GB on one thread, in routing). The same die
// (every element, row, graph type, fanin, site and port) at 14 x 12 and 133 x 114 on four parts,
// on one thread and on all cores; the same placement and routing of random:10000,
// random:100000 and s38584.1.
#include "ddb/ddb_dbcm.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dygr.h"

#include <benchmark/benchmark.h>

#include <oneapi/tbb/task_arena.h>

#include <deque>
#include <memory>
#include <vector>

namespace {

const DEV_PART_ENUM PART = dev_find_part_by_name("KO804-6");

// What the die's arrays hold, for its byte account.
void count_arrays(const DYGR_DIE_INFO& die, benchmark::State& state) {
    const DYGR_ROUTE_GRAPH* graph = die.get_route_info()->get_route_graph(0);
    const DYGR_PLACE_INFO* place = die.get_place_info();
    double fanins = 0, ports = 0;
    for (uint32_t id = 0; id < graph->get_num_elements(); ++id) fanins += graph->get_dygr_route_element(id)->get_fanin_size();
    for (const DYGR_PLACE_BLOCK& site : place->get_place_blocks()) ports += double(place->get_ports(site.get_gid()).size());
    state.counters["elements"] = graph->get_num_elements();
    state.counters["fanouts"] = double(graph->get_num_edges());
    state.counters["fanins"] = fanins;
    state.counters["sites"] = double(place->get_place_blocks().size());
    state.counters["ports"] = ports;
}

// Width, height and worker threads (0: the default arena, all cores).
void BM_GenerateDie(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    tbb::task_arena arena(state.range(2) ? int(state.range(2)) : tbb::task_arena::automatic);
    for (auto _ : state) {
        std::shared_ptr<DEV_DEVICE> device;
        arena.execute([&] { device = ddb_create_device(PART, width, height); });
        state.PauseTiming();
        count_arrays(*device->get_die_info()->get_dygr_die_info(), state);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(state.counters["elements"]));
}
BENCHMARK(BM_GenerateDie)
    ->Args({14, 12, 0})
    ->Args({28, 24, 0})
    ->Args({44, 40, 0})
    ->Args({133, 114, 1})
    ->Args({133, 114, 0})
    ->Unit(benchmark::kMillisecond);
// The die of a generated design of 10^5 atoms.
BENCHMARK(BM_GenerateDie)->Args({406, 348, 1})->Args({406, 348, 0})->Iterations(1)->Unit(benchmark::kMillisecond);

// The block-connectivity tree of a die (tiles, sites and routing blocks), built when the host
// loads the chip bundle: width, height and worker threads (0: all cores).
void BM_BlockConnectivityTree(benchmark::State& state) {
    const auto device = ddb_create_device(PART, int(state.range(0)), int(state.range(1)));
    const DYGR_DIE_INFO* die = device->get_die_info()->get_dygr_die_info();
    tbb::task_arena arena(state.range(2) ? int(state.range(2)) : tbb::task_arena::automatic);
    for (auto _ : state) arena.execute([&] { benchmark::DoNotOptimize(std::make_unique<DBCM_DEVICE>(die)); });
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(die->get_place_info()->get_place_blocks().size()));
}
BENCHMARK(BM_BlockConnectivityTree)->Args({133, 114, 1})->Args({133, 114, 0})->Unit(benchmark::kMillisecond);

const DYGR_ROUTE_GRAPH* bench_graph() {
    static const auto device = ddb_create_device(PART, 28, 24);
    return device->get_die_info()->get_dygr_die_info()->get_route_info()->get_route_graph(0);
}

template <typename FANOUTS>
size_t walk(uint32_t count, FANOUTS&& for_each_fanout) {
    std::vector<bool> seen(count, false);
    std::deque<uint32_t> queue;
    size_t visited = 0;
    for (uint32_t start = 0; start < count; ++start) {
        if (seen[start]) continue;
        seen[start] = true;
        queue.push_back(start);
        while (!queue.empty()) {
            const uint32_t id = queue.front();
            queue.pop_front();
            ++visited;
            for_each_fanout(id, [&](uint32_t next) {
                if (!seen[next]) {
                    seen[next] = true;
                    queue.push_back(next);
                }
            });
        }
    }
    return visited;
}

void BM_WalkCompressedRows(benchmark::State& state) {
    const DYGR_ROUTE_GRAPH* graph = bench_graph();
    for (auto _ : state) {
        benchmark::DoNotOptimize(walk(graph->get_num_elements(), [&](uint32_t id, auto&& visit) {
            const DYGR_ROUTE_ELEMENT* element = graph->get_dygr_route_element(id);
            for (uint32_t i = 0; i < element->get_fanout_size(); ++i)
                visit(element->get_fanout_incl_purely_redundant_edges(i) & 0x7fffffffu);
        }));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * graph->get_num_elements());
}
BENCHMARK(BM_WalkCompressedRows)->Unit(benchmark::kMicrosecond);

void BM_WalkVectorOfVectors(benchmark::State& state) {
    const DYGR_ROUTE_GRAPH* graph = bench_graph();
    std::vector<std::vector<uint32_t>> adjacency(graph->get_num_elements());
    for (uint32_t id = 0; id < graph->get_num_elements(); ++id) {
        const DYGR_ROUTE_ELEMENT* element = graph->get_dygr_route_element(id);
        for (uint32_t i = 0; i < element->get_fanout_size(); ++i)
            adjacency[id].push_back(element->get_fanout_incl_purely_redundant_edges(i) & 0x7fffffffu);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(walk(graph->get_num_elements(), [&](uint32_t id, auto&& visit) {
            for (uint32_t next : adjacency[id]) visit(next);
        }));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * graph->get_num_elements());
}
BENCHMARK(BM_WalkVectorOfVectors)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
