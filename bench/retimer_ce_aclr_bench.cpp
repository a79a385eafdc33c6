// The clock-enable and clear removal before early retiming (remove_ce_aclr_for_early_retiming)
// with dangling cells deleted, on generated netlists of 10^3 to 10^5 registers: each register's
// clock enable is fed by a chain of three logic cells of its own (deleted level by level) and its
// clear by a cell it shares with 15 other registers. The netlist is rebuilt outside the timing
// before each iteration. The "registers" rate is flat from 10^4 to 10^5 registers; at 10^3 the
// netlist stays in the caches and runs 2.2 to 2.7 times faster. Measured (CPU time, load 14 on
// 8 cores): 272 / 130 / 125 k registers/s at 10^3 / 10^4 / 10^5; on two cores at load 10: 539 /
// 198 / 242 k registers/s.
#include "bench_zipi_netlist.h"
#include "ccl/ccl_cfg_ini.h"
#include "netlist_ops/tavro_retimer_ce_aclr.h"
#include "netlist_ops/tavro_retimer_texts.h"
#include "stand_in/stand_in_journal.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int CHAIN_LENGTH = 3;
constexpr int64_t REGISTERS_PER_CLEAR = 16;

class REMOVAL_DESIGN : public BENCH_ZIPI_NETLIST {
public:
    explicit REMOVAL_DESIGN(int64_t registers) {
        CDB_ATOM_NODE* clear = nullptr;
        for (int64_t r = 0; r < registers; ++r) {
            CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF);
            if (r % REGISTERS_PER_CLEAR == 0) clear = add(CDB_ATOM_TYPE_LCELL_COMB);
            connect(reg, DB_PORT_ACLR, clear);
            CDB_ATOM_NODE* sink = reg;
            DB_INPUT_PORT_TYPE port = DB_PORT_ENA;
            for (int level = 0; level < CHAIN_LENGTH; ++level) {
                CDB_ATOM_NODE* cell = add(CDB_ATOM_TYPE_LCELL_COMB);
                connect(sink, port, cell);
                sink = cell;
                port = DB_PORT_DATAA;
            }
        }
    }
    void remove() { remove_ce_aclr_for_early_retiming(env()); }
};

void BM_remove_ce_aclr(benchmark::State& state) {
    const int64_t registers = state.range(0);
    cfg_set_on(RETIMER_TEXT::CE_ACLR_GOBBLE);
    for (auto _ : state) {
        state.PauseTiming();
        journal_clear();
        auto design = std::make_unique<REMOVAL_DESIGN>(registers);
        state.ResumeTiming();
        design->remove();
        state.PauseTiming();
        design.reset();
        state.ResumeTiming();
    }
    state.counters["registers"] = benchmark::Counter(double(registers), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_remove_ce_aclr)->Arg(1000)->Arg(10000)->Arg(100000)->ArgName("registers")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
