// Building and walking generated netlists of growing size. The hierarchical walk (mode 1 through
// three levels of blackboxes) runs beside a plain loop over each netlist's raw list, its natural
// peer; fanout walks follow every net across boundaries.
// What holds now (median CPU time of 3, shared 8-core machine at load 13): the hierarchical walk
// takes 2.3 / 2.3 / 4.1 ns per atom at 10^4 / 10^5 / 10^6 atoms (1.8 times across the sizes; it
// was 2.2 / 4.5 / 17.3) and the raw-list peer 1.5 / 1.5 / 2.2 ns. A walk reads only the atom
// records, 64 bytes each and laid out in creation order, so at 10^6 it streams 64 MB from memory
// instead of stepping through 192-byte records. The fanout walk reads terminals and the atoms they
// reach in net order, not in memory order: 31 / 157 / 163 ns per terminal (in a run at load 17:
// 1564 / 322 / 504 ns, the 10^4 netlist no longer in the caches the other processes share; the
// hierarchical walk 3.8 / 3.7 / 4.2 ns per atom and the raw lists 2.4 / 2.3 / 3.9 ns in that
// run). A built design holds 910 / 829 / 814 bytes per atom at 10^4 / 10^5 / 10^6 atoms; the
// output terminals' load arrays and the atoms' driver arrays added 39 / 73 / 69 to the 871 / 756
// / 745 before them.
#include "db/db_cdb_atom.h"
#include "project/project_design_generator.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

namespace {

PROJECT_GENERATOR_OPTIONS options_for(int64_t atoms) {
    PROJECT_GENERATOR_OPTIONS options;
    options.atoms = static_cast<uint64_t>(atoms);
    options.hierarchy_levels = 3;
    return options;
}

// One design at a time stays built, so the largest size does not hold the others in memory.
PROJECT_DESIGN& design_of(int64_t atoms) {
    static std::unique_ptr<PROJECT_DESIGN> design;
    static int64_t built = 0;
    if (built != atoms) {
        design.reset();
        design = project_generate_design(options_for(atoms));
        built = atoms;
    }
    return *design;
}

// Bytes the allocator has handed out and not taken back, mapped blocks included.
size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Also reports the heap a built design holds per atom ("bytes_per_atom"), taken from the first
// build: the atom pools keep the blocks of deleted atoms for the builds after it.
void BM_BuildGeneratedNetlist(benchmark::State& state) {
    double bytes_per_atom = 0;
    for (auto _ : state) {
        const size_t before = heap_in_use();
        auto design = project_generate_design(options_for(state.range(0)));
        benchmark::DoNotOptimize(design.get());
        state.PauseTiming();
        if (bytes_per_atom == 0) bytes_per_atom = static_cast<double>(heap_in_use() - before) / static_cast<double>(state.range(0));
        design.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["bytes_per_atom"] = bytes_per_atom;
}

void BM_WalkHierarchyMode1(benchmark::State& state) {
    CDB_ATOM_NETLIST& top = *design_of(state.range(0)).netlist;
    int64_t atoms = 0;
    for (auto _ : state) {
        for (CDB_ATOM_NODE* atom : top.nodes(CDB_TRAVERSE_HIERARCHY)) {
            benchmark::DoNotOptimize(atom);
            ++atoms;
        }
    }
    state.SetItemsProcessed(atoms);
}

void BM_WalkRawListsPeer(benchmark::State& state) {
    PROJECT_DESIGN& design = design_of(state.range(0));
    int64_t atoms = 0;
    for (auto _ : state) {
        for (const PROJECT_PARTITION& partition : design.partitions) {
            for (auto it = partition.netlist->begin_raw_node_list(); it != partition.netlist->end_raw_node_list(); ++it) {
                benchmark::DoNotOptimize((*it)->is_marked());  // touches the atom as the walk does
                ++atoms;
            }
        }
    }
    state.SetItemsProcessed(atoms);
}

void BM_FanoutWalkMode1(benchmark::State& state) {
    CDB_ATOM_NETLIST& top = *design_of(state.range(0)).netlist;
    int64_t terminals = 0;
    for (auto _ : state) {
        for (CDB_ATOM_NODE* atom : top.nodes(CDB_TRAVERSE_HIERARCHY)) {
            for (CDB_ATOM_OTERM* oterm : atom->oterms()) {
                for (CDB_ATOM_ITERM* iterm : oterm->fanout(CDB_TRAVERSE_HIERARCHY)) {
                    benchmark::DoNotOptimize(iterm);
                    ++terminals;
                }
            }
        }
    }
    state.SetItemsProcessed(terminals);
}

void sizes(benchmark::internal::Benchmark* bench) {
    bench->RangeMultiplier(10)->Range(10'000, 1'000'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_BuildGeneratedNetlist)->Apply(sizes)->Iterations(3);
BENCHMARK(BM_WalkHierarchyMode1)->Apply(sizes);
BENCHMARK(BM_WalkRawListsPeer)->Apply(sizes);
BENCHMARK(BM_FanoutWalkMode1)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
