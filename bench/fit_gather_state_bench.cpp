// Gathering the fitter-API state and timing it on generated netlists of growing size. The work per
// atom (per connection for timing) is flat: with the freed heap kept in the process ("KeptHeap")
// the time per atom stays within 1.5x across the sizes. Without it the time at 10^6 is that of
// writing fresh pages: glibc gives the freed heap back at once, so every iteration faults its
// bytes in again. The hierarchical walk of the same netlist runs beside the gathering as its
// peer. Each run also counts, per atom (per connection), the page faults, heap allocations and
// heap bytes of one iteration, and gathering the bytes the state keeps ("held"). The floor:
// writing the held bytes into fresh or warm pages.
// Measured on two cores at load 9 (CPU time, one run) at 10^4 / 10^5 / 10^6 atoms: gathering
// 0.84 / 1.15 / 4.26 us per atom, 559 / 548 / 590 bytes allocated and 425 / 415 / 458 held; with
// the heap kept 0.91 / 1.29 / 1.26 us (1.4x); writing the held bytes into fresh pages alone 1.93 /
// 1.91 / 1.98 us per atom, into warm pages 11 / 11 / 18 ns; the walk 3.9 / 3.7 / 3.9 ns; a timing
// run 0.14 / 0.16 / 0.77 us per connection, with the heap kept 0.14 / 0.19 / 0.18 us (1.3x).
// Writing into warm pages alone is three to five times the walk: the state's member types hold
// about 390 bytes and three heap blocks per atom at the least. Causes and the byte count:
// suite/fitter/README.md.
#include "bench_generated_design.h"
#include "bench_heap_peak.h"
#include "fitter/fit/fit_gather_state.h"
#include "fitter/fit/fit_timing.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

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

// From here on the process keeps the heap memory it frees: no block is mapped on its own and the
// heap's top is never trimmed. glibc otherwise gives blocks above 32 MB and the freed top back to
// the kernel at once, so that at 10^6 atoms every iteration writes fresh pages while smaller sizes
// reuse warm ones; benchmarks with "KeptHeap" set this first and are registered last.
void keep_freed_heap() {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

// The heap bytes that a gathered state of the generated design holds, per atom.
double held_bytes_per_atom(int64_t size) {
    const CDB_ATOM_NETLIST& top = *bench_generated_design(size).netlist;
    const int64_t before = g_heap_bytes;
    const FIT::STATE gathered = FIT::KI::gather_state(top, nullptr);
    return double(g_heap_bytes - before) / double(gathered.netlist.nodes.size());
}

void BM_GatherState(benchmark::State& state) {
    const bool kept_heap = state.range(1) != 0;
    if (kept_heap) keep_freed_heap();
    const CDB_ATOM_NETLIST& top = *bench_generated_design(state.range(0)).netlist;
    if (kept_heap) FIT::KI::gather_state(top, nullptr);  // grows the kept heap to its size once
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

// The floor under gathering: writing as many bytes as a gathered state holds, per atom, into
// pages never touched before (mapped and unmapped each iteration) or into pages written before.
void BM_WriteHeldBytes(benchmark::State& state) {
    const double per_atom = held_bytes_per_atom(state.range(0));
    const size_t bytes = size_t(per_atom * double(state.range(0)));
    const bool fresh = state.range(1) != 0;
    std::vector<char> warm(fresh ? 0 : bytes, 1);
    for (auto _ : state) {
        char* target = warm.data();
        if (fresh) target = static_cast<char*>(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        std::memset(target, 2, bytes);
        benchmark::ClobberMemory();
        if (fresh) munmap(target, bytes);
    }
    state.counters["held"] = per_atom;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Items are connections (input terminals with a driver).
void BM_TimingRun(benchmark::State& state) {
    if (state.range(1) != 0) keep_freed_heap();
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

// The sizes, each with the second argument (the heap kept, fresh pages) given.
template <int SECOND>
void sizes(benchmark::internal::Benchmark* bench) {
    for (const int64_t size : {10'000, 100'000, 1'000'000}) bench->Args({size, SECOND});
    bench->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_GatherState)->Apply(sizes<0>);
BENCHMARK(BM_WalkHierarchyPeer)->Apply(sizes<0>);
BENCHMARK(BM_TimingRun)->Apply(sizes<0>);
BENCHMARK(BM_WriteHeldBytes)->Name("BM_WriteHeldBytesFreshPages")->Apply(sizes<1>);
BENCHMARK(BM_WriteHeldBytes)->Name("BM_WriteHeldBytesWarmPages")->Apply(sizes<0>);
BENCHMARK(BM_GatherState)->Name("BM_GatherStateKeptHeap")->Apply(sizes<1>);
BENCHMARK(BM_TimingRun)->Name("BM_TimingRunKeptHeap")->Apply(sizes<1>);

}  // namespace

BENCHMARK_MAIN();
