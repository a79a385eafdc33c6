// Full timing analysis (clock propagation, arrival, required times, edge slacks) of generated
// designs of 10^4, 10^5 and 10^6 atoms in the three fixture corners, on one core and on all
// cores. The "edge_corners" rate gives the time per edge and corner, which should stay flat
// across sizes; the all-core run should beat the one-core run by at least half the core count.
//
// Measured on 8 cores shared with other builds (load average 17-19), ns per edge and corner,
// mean of 2 repetitions, before and after the dense level-ordered node index, run back to back:
//   atoms          10^4   10^5   10^6
//   before, 1 core  175    287    366   (edge slacks were then written on every core)
//   before, all      75    165    244   (speed-up 2.4x / 1.7x / 1.5x)
//   after,  1 core  141    266    303
//   after,  all      36    122    179   (speed-up 4.0x / 2.1x / 1.7x)
// Neither flatness nor the speed-up target is reached yet at 10^5 and 10^6 under this load.
#include "pti/tsm_pti.h"
#include "project/project_design_generator.h"
#include "tsm/tsm_design.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_sta_constraints.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

// One generated design per size, annotated in every corner; kept for the whole run.
struct PREPARED {
    std::unique_ptr<PROJECT_DESIGN> design;
    std::unique_ptr<TDB_NETLIST> netlist;
    std::vector<STA_CLOCK_CONSTRAINT> clocks;
};

PREPARED& prepared(uint64_t atoms) {
    static std::map<uint64_t, PREPARED> designs;
    PREPARED& p = designs[atoms];
    if (p.design) return p;
    PROJECT_GENERATOR_OPTIONS options;
    options.atoms = atoms;
    p.design = project_generate_design(options);
    for (const PROJECT_CLOCK& c : p.design->clocks) p.clocks.push_back({c.name, c.driver_id, c.period_ps});
    TSM_DESIGN::set(p.design->netlist.get(), nullptr);
    TDB_MANAGER::get()->delete_tdb_netlist();
    PTI_DELAY_ANNOTATOR annotator(nullptr, true);
    for (const TDB_TIMING_MODEL& model : TDB_TIMING_MODEL::get_list_of_timing_models(0))
        annotator.start(INVOKE_MODE_POST_FIT, false, model, false);
    // Setup and hold in every corner, the hold-only one included.
    std::vector<TDB_TIMING_MODEL> models = TDB_TIMING_MODEL::get_list_of_timing_models(0);
    sta_set_corners_for_analysis(models, std::vector<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS>(models.size(), STA_LONG_AND_SHORT_PATH));
    p.netlist = TDB_MANAGER::get()->release_tdb_netlist();
    return p;
}

void BM_full_timing_analysis(benchmark::State& state) {
    const auto atoms = static_cast<uint64_t>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    PREPARED& p = prepared(atoms);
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
