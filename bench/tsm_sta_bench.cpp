// Full timing analysis (clock propagation, arrival, required times, edge slacks) of generated
// designs of 10^4, 10^5 and 10^6 atoms in the three fixture corners, on one core and on all
// cores. The "edge_corners" rate gives the time per edge and corner, which should stay flat
// across sizes; the all-core run should beat the one-core run by at least half the core count.
//
// History (ns per edge and corner at 10^4 / 10^5 / 10^6 atoms, 1 core | 8 cores, quiet machine):
// dense level order 87/179/184 | 14.5/28/57; reused arrays, walks per (corner, clock) 47/73/88 |
// 13/17/19. Now: a node's launch-clock cells side by side, one task per (corner, path type) walks
// forward then backward and leaves the edge slacks, reads at random asked for ahead, big arrays
// on huge pages, one micro-delay look-up per register, clock sources found once per structure.
// Phases at 10^6, one core, load 4-7 (ms, three corners): walks 850, delay gather 220 (650-900
// before asking ahead), register seeds 130 (350 with three look-ups), slack write 80, clock
// sources 0 (95 serially on every update before).
// Interleaved before -> after on the shared machine (load 5-7, best of 2-3, ms per update):
// 10^4 1 core 8.8 -> 9.2, all 3.9 -> 3.9; 10^5 117 -> 114, 32.5 -> 31.9; 10^6 1328-1355 ->
// 1353-1427, all 261-371 -> 322-566: equal within the noise, which swings whole runs by 2x (under
// heavier load the old code took 1.8-3.4 s at 10^6 on one core, this one 1.3-1.5 s). Neither the
// 4x speed-up at 10^4 nor flat time per edge (1.4x from 10^4 to 10^6, one core) shows here.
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
