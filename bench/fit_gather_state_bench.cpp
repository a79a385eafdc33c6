// Gathering the fitter-API state and timing it on generated netlists of growing size: the time
// per atom (per connection for timing) should stay flat. The hierarchical walk of the same
// netlist runs beside the gathering as its peer. Figures and their causes: suite/fitter/README.md.
#include "bench_generated_design.h"
#include "fitter/fit/fit_gather_state.h"
#include "fitter/fit/fit_timing.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void BM_GatherState(benchmark::State& state) {
    const CDB_ATOM_NETLIST& top = *bench_generated_design(state.range(0)).netlist;
    int64_t atoms = 0;
    for (auto _ : state) {
        const FIT::STATE gathered = FIT::KI::gather_state(top, nullptr);
        atoms += int64_t(gathered.netlist.nodes.size());
        benchmark::DoNotOptimize(gathered.netlist.nodes.data());
    }
    state.SetItemsProcessed(atoms);
}

void BM_WalkHierarchyPeer(benchmark::State& state) {
    const CDB_ATOM_NETLIST& top = *bench_generated_design(state.range(0)).netlist;
    int64_t atoms = 0;
    for (auto _ : state) {
        for (const CDB_ATOM_NODE* atom : top.cnodes(CDB_TRAVERSE_HIERARCHY)) {
            benchmark::DoNotOptimize(atom);
            ++atoms;
        }
    }
    state.SetItemsProcessed(atoms);
}

// Items are connections (input terminals with a driver).
void BM_TimingRun(benchmark::State& state) {
    const FIT::STATE gathered = FIT::KI::gather_state(*bench_generated_design(state.range(0)).netlist, nullptr);
    const std::unique_ptr<FIT::TIMING_ENGINE_BASE> engine = FIT::KI::create_kormund_engine(gathered, true, false);
    int64_t connections = 0;
    for (auto _ : state) {
        const FIT::TIMING timing = FIT::timing_run(*engine);
        connections += int64_t(timing.slack.size());
        benchmark::DoNotOptimize(timing.period);
    }
    state.SetItemsProcessed(connections);
}

void sizes(benchmark::internal::Benchmark* bench) {
    bench->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_GatherState)->Apply(sizes);
BENCHMARK(BM_WalkHierarchyPeer)->Apply(sizes);
BENCHMARK(BM_TimingRun)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
