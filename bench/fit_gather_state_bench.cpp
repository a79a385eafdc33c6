// Gathering the fitter-API state and timing it on generated netlists of growing size: the time
// per atom (per connection for timing) should stay flat. The hierarchical walk of the same
// netlist runs beside the gathering as its peer. Each run also counts, per atom (per connection),
// the page faults, heap allocations and heap bytes of one iteration. Figures and their causes:
// suite/fitter/README.md.
#include "bench_generated_design.h"
#include "bench_heap_peak.h"
#include "fitter/fit/fit_gather_state.h"
#include "fitter/fit/fit_timing.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>

namespace {

int64_t page_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Page faults, allocations and allocated bytes from construction to `report`, per item.
class HEAP_TALLY {
public:
    HEAP_TALLY()
        : m_faults(page_faults()), m_allocations(g_heap_allocations), m_bytes(g_heap_allocated_bytes) {}

    void report(benchmark::State& state, int64_t items) const {
        const double per_item = items == 0 ? 0.0 : 1.0 / double(items);
        state.counters["faults"] = double(page_faults() - m_faults) * per_item;
        state.counters["allocs"] = double(g_heap_allocations - m_allocations) * per_item;
        state.counters["bytes"] = double(g_heap_allocated_bytes - m_bytes) * per_item;
    }

private:
    int64_t m_faults, m_allocations, m_bytes;
};

void BM_GatherState(benchmark::State& state) {
    const CDB_ATOM_NETLIST& top = *bench_generated_design(state.range(0)).netlist;
    int64_t atoms = 0, held = 0;
    const HEAP_TALLY tally;
    for (auto _ : state) {
        const int64_t before = g_heap_bytes;
        const FIT::STATE gathered = FIT::KI::gather_state(top, nullptr);
        held += g_heap_bytes - before;
        atoms += int64_t(gathered.netlist.nodes.size());
        benchmark::DoNotOptimize(gathered.netlist.nodes.data());
    }
    tally.report(state, atoms);
    state.counters["held"] = atoms == 0 ? 0.0 : double(held) / double(atoms);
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
    FIT::timing_run(*engine);  // the engine's first run sizes the storage it keeps between runs
    int64_t connections = 0;
    const HEAP_TALLY tally;
    for (auto _ : state) {
        const FIT::TIMING timing = FIT::timing_run(*engine);
        connections += int64_t(timing.slack.size());
        benchmark::DoNotOptimize(timing.period);
    }
    tally.report(state, connections);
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
