// Arc records of every timing edge (TAVRO_IR_UTILS::init_arc_timing) of generated designs of 10^4,
// 10^5 and 10^6 atoms, analysed for setup and hold in the three fixture corners, on one core and on all cores, as
// the timing tamer's arc selection reads them. The per-edge cost is the slack query; the "edges"
// rate should stay within 2x across sizes. Measured (CPU-bound rates, load 13-15 on 8 cores):
// all cores 1.22 / 1.75 / 1.41 M edges/s at 10^4 / 10^5 / 10^6 atoms (within 1.5x), one core
// 1.61 / 1.08 / 0.67 (2.4x, the larger sizes' slack tables read at random from memory); all cores
// 2.1 times the one-core run at 10^6 (3.4 times in an earlier run), short of half the core count
// (4). The slack queries read the
// analysis's tables at random; on a machine whose other cores are busy the all-core run gets
// fewer than eight, so the figure is a floor of what eight free cores give. Idle (load 2, 8
// cores): one core 1.77 / 1.73 / 1.57 M edges/s, all cores 16.3 / 14.5 / 12.8 (9.2 / 8.4 / 8.1
// times one core).
#include "bench_analysed_design.h"
#include "tdb_paged_storage_sys.h"

#include <benchmark/benchmark.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <functional>

namespace {

void BM_init_arc_timing(benchmark::State& state) {
    const auto atoms = static_cast<uint64_t>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    const BENCH_ANALYSED_DESIGN analysed(atoms, nullptr);
    const TAVRO_IR_UTILS& utils = analysed.utils();
    std::vector<const TDB_EDGE*> edges;
    for (const TDB_EDGE* edge : tdb_live_range(analysed.netlist().m_edges)) edges.push_back(edge);

    tbb::task_arena arena(threads == 0 ? tbb::task_arena::automatic : threads);
    tbb::enumerable_thread_specific<int64_t> checksum;
    for (auto _ : state) {
        arena.execute([&] {
            tbb::parallel_for(tbb::blocked_range<size_t>(0, edges.size()), [&](const tbb::blocked_range<size_t>& range) {
                int64_t& sum = checksum.local();
                for (size_t i = range.begin(); i != range.end(); ++i) sum += utils.init_arc_timing(edges[i], {}).hold_slack;
            });
        });
    }
    benchmark::DoNotOptimize(checksum.combine(std::plus<int64_t>()));
    state.counters["edges"] = benchmark::Counter(double(edges.size()), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Threads 1: one core; 0: every core.
BENCHMARK(BM_init_arc_timing)
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 0}})
    ->ArgNames({"atoms", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
