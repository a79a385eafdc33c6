// Arc records of every timing edge (TAVRO_IR_UTILS::init_arc_timing) of generated designs of 10^4,
// 10^5 and 10^6 atoms, analysed for setup and hold in the three fixture corners, on one core and on all cores, as
// the timing tamer's arc selection reads them. The per-edge cost is the slack query; the "edges"
// rate should stay within 2x across sizes and the all-core run should beat the one-core run by at
// least half the core count.
#include "bench_timed_designs.h"
#include "hold_repair/tavro_ir_utils.h"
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
    BENCH_TIMED_DESIGN& p = bench_timed_design(atoms);
    sta_set_clock_constraints(p.clocks);
    TDB_MANAGER::get()->set_tdb_netlist(std::move(p.netlist));
    TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist();
    sta_full_update_timing();
    const std::vector<TDB_TIMING_MODEL> models = TDB_TIMING_MODEL::get_list_of_timing_models(0);
    TAVRO_IR_UTILS utils(DEV_DEVICE_ENUM(0), 0, nullptr, nullptr, netlist, models,
                         netlist->get_corner_manager()->get_internal_corner(models.front()), 15);
    utils.create_slack_calculator();
    utils.calc_setup_ws_per_domain();
    std::vector<const TDB_EDGE*> edges;
    for (const TDB_EDGE* edge : tdb_live_range(netlist->m_edges)) edges.push_back(edge);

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
    sta_get_db_mgr()->set_results(nullptr);
    p.netlist = TDB_MANAGER::get()->release_tdb_netlist();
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
