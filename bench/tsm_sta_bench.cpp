// Full timing analysis (clock propagation, arrival, required times, edge slacks) of generated
// designs of 10^4, 10^5 and 10^6 atoms in the three fixture corners, on one core and on all
// cores. The "edge_corners" rate gives the time per edge and corner, which should stay flat
// across sizes; the all-core run should beat the one-core run by at least half the core count.
//
// Earlier figures, quiet machine (8 cores, ns per edge and corner, 10^4 / 10^5 / 10^6 atoms):
//   dense level-ordered index, 1 core   87 / 179 / 184;  all cores 14.5 / 28 / 57
//   (speed-up 5.9x / 6.4x / 3.2x: at 10^6 the corners' result arrays were allocated, zeroed and
//   faulted in on every update, clock arrival relaxed on one core, and the level walks of a
//   corner ran one after the other).
// The generated designs are deep: at 10^6 atoms 232 242 levels, 2.57 M of the 3.75 M levelled
// nodes in levels of at most 64 nodes, which a level walk can only take serially. Each
// (corner, launch clock) walk forward and backward is therefore its own task (12 at 3 corners
// and 2 clocks), beside the parallel walk inside the wide levels.
//
// Measured back to back on the shared machine (load average 23-25 on 8 cores: every figure is
// dominated by the other builds' load), ns per edge and corner, one run each, before and after
// reusing the result arrays, per-clock walk tasks, clock arrival by levels, delays read in walk
// order and edge slacks written by source in dense order:
//   atoms          10^4   10^5   10^6
//   before, 1 core  243    452    520
//   before, all     148    157    190   (speed-up 1.6x / 2.9x / 2.7x)
//   after,  1 core  231    308    317
//   after,  all     131    168    109   (speed-up 1.8x / 1.8x / 2.9x)
// Phases of one update at 10^6, one core, after (ms, summed over the three corners): array
// reset and delay gather 587, clock arrival 65, register seeds 259, forward walks 277, backward
// walks 518, edge slack write 1219 (then still reading the delays by edge id). The first update
// of a graph also allocates the arrays (their page faults cost seconds under this load), hence
// the two warm-up updates.
// The same code on the quiet machine (load average 3-5; 2 repetitions, 5 at 10^4), ns per edge
// and corner, against the quiet figures of the dense level-ordered index above:
//   atoms          10^4   10^5   10^6
//   1 core           47     73     88   (was 87 / 179 / 184)
//   all cores        13     17     19   (was 14.5 / 28 / 57)
//   speed-up       3.6x   4.4x   4.6x
// Still growing with size (1.9x on one core, 1.4x on all from 10^4 to 10^6), and at 10^4 the
// whole update takes 2.6 ms on all cores, too little work for eight of them.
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
