// The zipi merge after retiming (TAVRO_RETIMER::retimer_merge_zipis) on generated netlists of a
// zipi family: one driver with k non-equivalent unplaced zipi fanouts (every pair is checked, none
// merges: k(k-1)/2 checks), and forests of depth-4 zipi register trees, two non-equivalent
// registers behind each output, with 10^3 to 10^5 registers. No merge succeeds, so every
// iteration walks the same netlist. Measured (release build, CPU time, load 13 on 8 cores): the
// "checks" rate 29.4 / 30.0 / 48.9 M/s at k = 500 / 1000 / 2000 (1.7 times) and the "registers"
// rate 2.26 / 1.52 / 1.46 M/s at 10^3 / 10^4 / 10^5 (1.55 times); an earlier run on a more
// loaded machine spread 2.59 and 2.93 times. The work per check and per register is the same at
// every size, so the spread is the larger netlists' dearer memory reads (not profiled further).
#include "bench_zipi_netlist.h"
#include "netlist_ops/tavro_retimer.h"
#include "stand_in/stand_in_journal.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

class MERGE_DESIGN : public BENCH_ZIPI_NETLIST {
public:
    // An unplaced zipi register behind the atom, with a clock of its own: no two are equivalent.
    CDB_ATOM_NODE* zipi_behind(CDB_ATOM_NODE* from) {
        CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF);
        reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
        reg->set_location_index(-1);
        connect(reg, DB_PORT_D, from);
        connect(reg, DB_PORT_CLK, add(CDB_ATOM_TYPE_LCELL_COMB));
        return reg;
    }
    void tree(CDB_ATOM_NODE* from, int depth, int branching, int64_t& registers) {
        if (depth == 0) return;
        for (int i = 0; i < branching; ++i) {
            ++registers;
            tree(zipi_behind(from), depth - 1, branching, registers);
        }
    }
    void merge(benchmark::State& state) {
        state.PauseTiming();
        journal_clear();
        state.ResumeTiming();
        TAVRO_RETIMER::retimer_merge_zipis(env());
    }
};

void BM_merge_fanouts(benchmark::State& state) {
    const int64_t k = state.range(0);
    auto design = std::make_unique<MERGE_DESIGN>();
    CDB_ATOM_NODE* driver = design->add(CDB_ATOM_TYPE_LCELL_COMB);
    for (int64_t i = 0; i < k; ++i) design->zipi_behind(driver);
    for (auto _ : state) design->merge(state);
    state.counters["checks"] = benchmark::Counter(double(k * (k - 1) / 2), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_merge_trees(benchmark::State& state) {
    const int64_t wanted = state.range(0);
    constexpr int DEPTH = 4, BRANCHING = 2;
    auto design = std::make_unique<MERGE_DESIGN>();
    int64_t registers = 0;
    while (registers < wanted) design->tree(design->add(CDB_ATOM_TYPE_LCELL_COMB), DEPTH, BRANCHING, registers);
    for (auto _ : state) design->merge(state);
    state.counters["registers"] = benchmark::Counter(double(registers), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_merge_fanouts)->Arg(500)->Arg(1000)->Arg(2000)->ArgName("k")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_merge_trees)->Arg(1000)->Arg(10000)->Arg(100000)->ArgName("registers")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
