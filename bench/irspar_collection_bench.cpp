// The hold repair's failing-arc collection over every timing edge of generated designs (about
// 10^4 to 10^6 timing edges), analysed for setup and hold in the three fixture corners, on one
// core and on all cores, timed as the timing benchmarks time them. The designs are not routed:
// every arc takes the non-routable branch after the same slack query, and the arcs that fail hold
// are listed ("listed"). The all-core run should beat the one-core run by at least half the core
// count, and the serial merge ("merge_share") should stay under a tenth of the collection's time.
#include "bench_analysed_design.h"
#include "db/db_cdb_re.h"
#include "hold_repair/tavro_spar_collect.h"

#include <benchmark/benchmark.h>
#include <oneapi/tbb/task_arena.h>

#include <chrono>
#include <ctime>

namespace {

double process_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void BM_collect_failing_arcs(benchmark::State& state) {
    const auto atoms = static_cast<uint64_t>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    CDB_RE_ROUTING routing;  // no connection is routed
    routing.attach_atom_netlist(bench_timed_design(atoms).design->netlist.get());
    const BENCH_ANALYSED_DESIGN analysed(atoms, &routing);
    const TDB_NETLIST& netlist = analysed.netlist();
    const TAVRO_IR_UTILS& utils = analysed.utils();
    const SPAR_COLLECTION_SETTINGS settings;
    const SPAR_ARC_TIMING timing = [&utils](TDB_EDGE* edge) { return utils.init_arc_timing(edge, {}); };
    const SPAR_THREAD_HISTORY no_history = [](CDB_ATOM_ITERM*, int, SPAR_HISTORY_CACHE*) { return nullptr; };

    tbb::task_arena arena(threads == 0 ? tbb::task_arena::automatic : threads);
    double collect_seconds = 0;
    double merge_seconds = 0;
    double collect_cpu_seconds = 0;
    uint32_t listed = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double start_cpu = process_cpu_seconds();
        SPAR_THREAD_RECORDS records;
        arena.execute([&] { spar_collect_edges(netlist, utils, settings, timing, no_history, records); });
        collect_cpu_seconds += process_cpu_seconds() - start_cpu;
        const auto collected = std::chrono::steady_clock::now();
        SPAR_THREAD_DATA total;
        KTL::DENSE_HASH<CDB_ATOM_ITERM*, int32_t> non_routable;
        for (const SPAR_THREAD_DATA& data : records) {
            spar_merge_counts(total, data);
            for (const auto& entry : data.non_routable) non_routable.insert(entry.key, entry.value);
        }
        listed = non_routable.size();
        const auto merged = std::chrono::steady_clock::now();
        collect_seconds += std::chrono::duration<double>(collected - start).count();
        merge_seconds += std::chrono::duration<double>(merged - collected).count();
        benchmark::DoNotOptimize(total.hold_total);
    }
    state.counters["edges"] = benchmark::Counter(double(netlist.get_edge_count()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["listed"] = listed;
    state.counters["merge_share"] = merge_seconds / (collect_seconds + merge_seconds);
    state.counters["cores"] = collect_cpu_seconds / collect_seconds;
    state.counters["cpu_ns_per_edge"] =
        collect_cpu_seconds * 1e9 / (double(state.iterations()) * double(netlist.get_edge_count()));
}

}  // namespace

// Threads 1, 2 and 4, and 0: every core.
BENCHMARK(BM_collect_failing_arcs)
    ->ArgsProduct({{3000, 30000, 300000}, {1, 2, 4, 0}})
    ->ArgNames({"atoms", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
