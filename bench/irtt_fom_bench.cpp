// The timing tamer's bulk work. The statistical figure of merit over 10^4 to 10^6 slacks of one
// clock domain: the "slacks" rate should stay within 2x across sizes. The FTI run's edge reset
// and slack-ratio annotation over a timing netlist of 10^6 edges, on one core and on all cores:
// the all-core run should beat the one-core run by at least half the core count.
#include "setup_repair/tavro_irtt_fom.h"
#include "setup_repair/tavro_irtt_fti.h"
#include "tsm/tsm_tdb.h"

#include <benchmark/benchmark.h>
#include <oneapi/tbb/task_arena.h>

#include <limits>
#include <random>

namespace {

void BM_stat_fom(benchmark::State& state) {
    const auto count = static_cast<size_t>(state.range(0));
    std::mt19937 random(1);
    std::uniform_int_distribution<int> slack(-100, 3000);
    IRTT_SLACK_LISTS lists;
    std::vector<int>& slacks = lists[{0, 0}];
    for (size_t i = 0; i < count; ++i) slacks.push_back(slack(random));
    const auto period = [](int) { return 1000; };
    for (auto _ : state) benchmark::DoNotOptimize(irtt_stat_fom(lists, 60.0, period));
    state.counters["slacks"] = benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate);
}

// A timing netlist of `count` edges between two nodes, every tenth deleted.
TDB_NETLIST& edge_netlist(int32_t count) {
    static TDB_NETLIST netlist(nullptr);
    if (netlist.get_edge_count() == 0) {
        const int32_t a = netlist.add_node(0, TDB_STA_INPUT, nullptr, nullptr);
        const int32_t b = netlist.add_node(0, TDB_STA_INPUT, nullptr, nullptr);
        for (int32_t i = 0; i < count; ++i) netlist.add_edge(0x80000, a, b, nullptr);
        for (int32_t i = 0; i < count; i += 10) netlist.delete_edge(i);
    }
    return netlist;
}

void BM_reset_and_annotate(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    constexpr int32_t EDGES = 1000000;
    TDB_NETLIST& netlist = edge_netlist(EDGES);
    std::vector<float> ratios(EDGES);
    // FTI has no ratio for the deleted edges and for a third of the others.
    for (int32_t i = 0; i < EDGES; ++i)
        ratios[i] = i % 10 == 0 || i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.5f;
    tbb::task_arena arena(threads == 0 ? tbb::task_arena::automatic : threads);
    for (auto _ : state) {
        arena.execute([&] {
            irtt_reset_edge_slacks(netlist);
            annotate_slack_ratio_on_tdb_netlist(&netlist, netlist, ratios);
        });
    }
    state.counters["edges"] = benchmark::Counter(double(EDGES), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_stat_fom)->Arg(10000)->Arg(100000)->Arg(1000000)->ArgName("slacks")->Unit(benchmark::kMillisecond);
// Threads 1: one core; 0: every core.
BENCHMARK(BM_reset_and_annotate)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
