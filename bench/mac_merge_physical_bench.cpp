// The physical MAC merge (TAVRO_MAC_MERGE_PHYSICAL_OP::do_transformation) on generated netlists of
// 10^3 and 10^4 18x18 MACs on one clock, analytic-placed on a die with 20 DSP columns, each with
// 5/4 of a twentieth of the MACs in DSP locations:
//   "room": MAC i in DSP column i % 20, each column's MACs spread evenly over its DSP rows; every
//           pair finds a location in its own column near its rows;
//   "full": every MAC in the first DSP column; once that column is full, pairs and split MACs take
//           the fallback scan of the columns from the left.
// The die holds every MAC alone, so without the density option both runs split every pair they
// formed and merge none: each iteration finds the netlist as the first did (checked). The closing
// table gives the CPU time per MAC of each run at both sizes and the 10^4 / 10^3 ratio (target for
// "room": within 2x). Measured in one run on two cores at load 10: "room" 1.22 / 1.34 us per MAC
// (1.10; 2.19 in an earlier run at load 12 on 8 cores), "full" 4.96 / 32.7 us (6.6: the fallback
// scan of the columns grows with the MACs that took them).
#include "db/db_cdb_atom.h"
#include "dsp/tavro_mac_merge_physical.h"
#include "fitter/fitcc/fitter_fitcc_device.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "stand_in/stand_in_journal.h"

#include "bench_mac_design.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int DSP_COLUMNS = 20;
// With DSP columns every 6 device columns from column 4, a die this wide has exactly 20 of them.
constexpr int DIE_WIDTH = 122;

enum class SPREAD { ROOM, FULL };

// The die of 20 DSP columns each holding at least `per_column` DSP locations.
std::shared_ptr<DEV_DEVICE> die_with_dsp_column_height(int64_t per_column) {
    const DEV_PART_ENUM part = dev_default_part_of_family(DEV_FAMILY_PELKOR);
    for (int height = int(2 * per_column + 2);; height += 2) {
        std::shared_ptr<DEV_DEVICE> device = ddb_create_device(part, DIE_WIDTH, height);
        const DEV_ELEMENT_DESC* dsp = device->get_basic_info()->get_element_by_enum(DEV_ELEMENT_DSP);
        if (dsp && dsp->get_int_data(1) >= DSP_COLUMNS * per_column) return device;
    }
}

class PLACED_MACS : public BENCH_MAC_DESIGN {
public:
    explicit PLACED_MACS(int64_t macs)
        : BENCH_MAC_DESIGN(die_with_dsp_column_height((macs + DSP_COLUMNS - 1) / DSP_COLUMNS * 5 / 4 + 1), macs, 1) {
        const FITCC_DEVICE* device = env()->get_device();
        for (int x = 0; x < device->get_nx(); ++x) {
            std::vector<int> rows;
            for (int y = 0; y < device->get_ny(); ++y)
                if (device->get_physical_location_type(x, y, 0) == DEV_ELEMENT_DSP) rows.push_back(y);
            if (!rows.empty()) m_dsp_columns.emplace_back(x, std::move(rows));
        }
    }

    // Gives every MAC its analytic position for the spread.
    void place(SPREAD spread) {
        const size_t columns = spread == SPREAD::ROOM ? m_dsp_columns.size() : 1;
        const size_t per_column = (macs().size() + columns - 1) / columns;
        for (size_t i = 0; i < macs().size(); ++i) {
            const auto& [x, rows] = m_dsp_columns[i % columns];
            const int y = rows[(i / columns) * rows.size() / per_column];
            macs()[i]->set_parameter(CDB_EPLACE_XY_PARAMETER, uint64_t(std::bit_cast<uint32_t>(float(x))) << 32 | std::bit_cast<uint32_t>(float(y)));
        }
    }
    size_t dsp_columns() const { return m_dsp_columns.size(); }

private:
    std::vector<std::pair<int, std::vector<int>>> m_dsp_columns;  // device column, its DSP rows
};

PLACED_MACS& design(int64_t macs) {
    static std::map<int64_t, std::unique_ptr<PLACED_MACS>> designs;
    std::unique_ptr<PLACED_MACS>& made = designs[macs];
    if (!made) made = std::make_unique<PLACED_MACS>(macs);
    return *made;
}

void BM_physical(benchmark::State& state, SPREAD spread) {
    PLACED_MACS& d = design(state.range(0));
    if (d.dsp_columns() != DSP_COLUMNS) return state.SkipWithError("the die does not have 20 DSP columns");
    d.place(spread);
    FMAIN_ENV::set_cmp_facade(&d.facade());
    const size_t atoms = d.netlist().size();
    for (auto _ : state) {
        state.PauseTiming();
        journal_clear();
        auto op = std::make_unique<TAVRO_MAC_MERGE_PHYSICAL_OP>(d.env());
        state.ResumeTiming();
        const bool merged = op->do_transformation();
        state.PauseTiming();
        op.reset();
        if (!merged || d.netlist().size() != atoms) return state.SkipWithError("the merge failed or changed the netlist");
        state.ResumeTiming();
    }
    FMAIN_ENV::set_cmp_facade(nullptr);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["macs"] = double(state.range(0));
}

// Console output, then the CPU time per MAC of every run by size, with the ratio of the largest
// size's to the smallest's.
class PER_MAC_REPORTER : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const auto macs = run.counters.find("macs");
            if (run.error_occurred || !(median || run.run_type == Run::RT_Iteration) || macs == run.counters.end()) continue;
            auto [time, made] = m_runs[run.run_name.function_name].try_emplace(int64_t(macs->second.value), 0.0);
            if (made || median) time->second = run.GetAdjustedCPUTime() / macs->second.value;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nCPU time per MAC (us), and largest size / smallest size:\n");
        for (const auto& [name, by_size] : m_runs) {
            std::printf("  %-18s", name.c_str());
            for (const auto& [macs, time] : by_size) std::printf("  %lld: %.3f", static_cast<long long>(macs), time);
            if (by_size.size() > 1 && by_size.begin()->second > 0)
                std::printf("  ratio %.2f", by_size.rbegin()->second / by_size.begin()->second);
            std::printf("\n");
        }
    }

private:
    std::map<std::string, std::map<int64_t, double>> m_runs;  // run -> MACs -> CPU time per MAC
};

}  // namespace

int main(int argc, char** argv) {
    for (const auto& [name, spread] : {std::pair{"physical/room", SPREAD::ROOM}, std::pair{"physical/full", SPREAD::FULL}})
        benchmark::RegisterBenchmark(name, BM_physical, spread)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    PER_MAC_REPORTER reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
