// The timing tamer's choice of connections by criticality.
//
// BM_collect_by_criticality: the candidate test and criticality of every timing edge of generated
// designs (about 10^5 and 10^6 edges, analysed in the three fixture corners, every connection
// routed through one wire of a small device so that it is a candidate), on one core and on all
// cores, then the merge of the threads' records ("merge_share": its share of the time). Measured
// (release build, machine shared with other work): all cores 2.39 times faster than one core at
// 150 thousand atoms, and the merge 0.17 to 0.57 of the time. The merge is serial: it moves every
// thread's records into the one table the selection reads, so its share grows as the parallel
// part shrinks with more cores, and it bounds the gain of more cores (it also sorts the lists so
// that runs repeat). Idle (load 2.5, 8 cores): all cores 10.3 / 5.9 times one core at 15 / 150
// thousand atoms, merge share 0.18 on one core and 0.42 / 0.57 on all cores.
//
// BM_threshold: the criticality threshold over 10^5 to 10^7 uniform criticalities against two
// std::nth_element calls over the same data (the reference; the threshold should stay within
// 1.5x) and a full sort. Before timing, the threshold is checked against the one the full sort
// gives; a difference ends the benchmark with an error.
#include "bench_analysed_design.h"
#include "bench_ratio.h"
#include "bench_wired_routing.h"
#include "setup_repair/tavro_irtt_gather.h"
#include "setup_repair/tavro_irtt_threshold.h"

#include <benchmark/benchmark.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <random>

namespace {

void BM_collect_by_criticality(benchmark::State& state) {
    const auto atoms = static_cast<uint64_t>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    const BENCH_WIRED_ROUTING wired(bench_timed_design(atoms).design->netlist.get());
    const BENCH_ANALYSED_DESIGN analysed(atoms, wired.routing(), wired.route_info());
    const TDB_NETLIST& netlist = analysed.netlist();

    tbb::task_arena arena(threads == 0 ? tbb::task_arena::automatic : threads);
    double collect_seconds = 0;
    double merge_seconds = 0;
    size_t candidates = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        IRTT_PER_THREAD per_thread;
        arena.execute([&] { irtt_collect_by_criticality(netlist, analysed.utils(), nullptr, per_thread); });
        const auto collected = std::chrono::steady_clock::now();
        KTL::DENSE_HASH<CDB_ATOM_ITERM*, ARC_INFO> arc_info;
        KTL::DENSE_HASH<CDB_ATOM_ITERM*, float> criticality;
        const IRTT_MERGED_CANDIDATES merged = irtt_merge_thread_data(per_thread, arc_info, criticality);
        const auto done = std::chrono::steady_clock::now();
        candidates = merged.criticalities.size();
        collect_seconds += std::chrono::duration<double>(collected - start).count();
        merge_seconds += std::chrono::duration<double>(done - collected).count();
    }
    if (candidates == 0) state.SkipWithError("no candidate connection");
    state.counters["edges"] = benchmark::Counter(double(netlist.get_edge_count()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["candidates"] = double(candidates);
    state.counters["merge_share"] = merge_seconds / (collect_seconds + merge_seconds);
}

std::vector<float> uniform_criticalities(size_t count) {
    std::mt19937 random(9);
    std::uniform_real_distribution<float> criticality(0.011f, 0.989f);
    std::vector<float> values(count);
    for (float& v : values) v = criticality(random);
    return values;
}

// The threshold by its definition: a full sort, then the positions read.
float full_sort_threshold(std::vector<float> values, const IRTT_THRESHOLD_SETTINGS& settings) {
    std::sort(values.begin(), values.end());
    return irtt_criticality_threshold(values, settings);  // on sorted data every selection is in place
}

void BM_threshold(benchmark::State& state, const char* contender) {
    const std::vector<float> data = uniform_criticalities(size_t(state.range(0)));
    const IRTT_THRESHOLD_SETTINGS settings;
    std::vector<float> copy = data;
    if (irtt_criticality_threshold(copy, settings) != full_sort_threshold(data, settings))
        state.SkipWithError("the threshold differs from the full sort's");
    const std::string name = contender;
    const size_t n = data.size();
    for (auto _ : state) {
        copy = data;
        if (name == "threshold") {
            benchmark::DoNotOptimize(irtt_criticality_threshold(copy, settings));
        } else if (name == "two_nth_element") {
            std::nth_element(copy.begin(), copy.begin() + std::ptrdiff_t(n * 9 / 10), copy.end());
            std::nth_element(copy.begin(), copy.begin() + std::ptrdiff_t(n * 99 / 100), copy.end());
            benchmark::DoNotOptimize(copy.data());
        } else {
            std::sort(copy.begin(), copy.end());
            benchmark::DoNotOptimize(copy.data());
        }
    }
    state.counters["criticalities"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Threads 1: one core; 0: every core.
BENCHMARK(BM_collect_by_criticality)
    ->ArgsProduct({{15000, 150000}, {1, 0}})
    ->ArgNames({"atoms", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    for (int64_t count = 100000; count <= 10000000; count *= 10)
        for (const char* contender : {"threshold", "two_nth_element", "full_sort"})
            benchmark::RegisterBenchmark(("threshold_" + std::to_string(count) + "/" + contender).c_str(), BM_threshold,
                                         contender)
                ->Arg(count)
                ->Unit(benchmark::kMillisecond);
    return run_with_ratios(argc, argv, {"two_nth_element"});
}
