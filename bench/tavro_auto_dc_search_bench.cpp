// The delay-chain optimiser's setting searches over a group's settings: groups of 2 to 4 chains
// with 16 to 64 settings each and 10, 100 and 10^4 edges per chain, random delay tables and
// slacks in three corners.
// Exhaustive search ("BM_Exhaustive"): the time per evaluated combination (its evaluation and the
// odometer's advance to the next), over the first combinations of one group while the optimiser
// holds 1 or 8 such groups; it should grow with the edges of the elements that change, not with
// the number of groups.
// Branch-and-bound ("BM_BranchAndBound"): bounds evaluated, the open list's peak, and the peak of
// the heap during the search, measured by counting every allocation; at 4 elements of 64
// settings it should stay under 50 MB.
//
// Release build on a loaded 8-core machine: about 0.7 / 2.5 / 200 us per combination at 10 / 100
// / 10^4 edges per chain, alike with 1 and 8 groups and for 2 and 4 chains of 16 and 64 settings;
// branch-and-bound at 4 chains of 64 settings and 10^4 edges: 256 bounds, heap peak 4.8 MB.
#include "bench_dieless_device.h"
#include "bench_heap_peak.h"
#include "comp/comp_khd.h"
#include "delay_chains/tavro_auto_delay_chain_records.h"
#include "delay_chains/tavro_auto_delay_chain_setting_tree.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fsac/fitter_fsac_utilities.h"
#include "project/project_netlist_builder.h"
#include "tavro_auto_delay_chain_probe.h"
#include "tavro_test_run.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct BENCH_GROUP {
    std::vector<std::unique_ptr<TDB_EDGE_SLACK_INFO>> records;
    std::vector<std::unique_ptr<OPTIMIZATION_ELEMENT>> elements;
    OPTIMIZATION_GROUP group;
    std::vector<TAVRO_DC_ELEMENT_CHANGES> changes;
};

std::unique_ptr<BENCH_GROUP> make_group(int element_count, int settings, int edges_per_element) {
    std::mt19937 random(unsigned(element_count * 1000 + settings * 10 + edges_per_element));
    std::uniform_int_distribution<int> slack(-300, 300);
    std::uniform_int_distribution<int> delay(0, 40);
    auto made = std::make_unique<BENCH_GROUP>();
    for (int e = 0; e < element_count; ++e) {
        auto element = std::make_unique<OPTIMIZATION_ELEMENT>();
        element->max_setting = settings - 1;
        element->tmp_setting = settings / 2;
        TAVRO_DC_ELEMENT_CHANGES changes;
        int setup = 0;
        int hold = 0;
        for (int s = 0; s < settings; ++s) {
            setup += delay(random);
            hold += delay(random);
            changes.at_setting.push_back({{{-setup, -setup, -setup}, {hold, hold, hold}}});
        }
        for (int i = 0; i < edges_per_element; ++i) {
            auto record = std::make_unique<TDB_EDGE_SLACK_INFO>();
            for (int corner = 0; corner < 3; ++corner) {
                record->slack[0][corner] = slack(random);
                record->slack[1][corner] = slack(random);
            }
            record->elements.emplace_back(element.get(), -1);
            element->pos_edges.push_back(record.get());
            element->pos_edge_set.insert(record.get());
            made->records.push_back(std::move(record));
        }
        made->group.elements.push_back(element.get());
        made->changes.push_back(std::move(changes));
        made->elements.push_back(std::move(element));
    }
    return made;
}

// An optimiser on a dieless device whose groups each hold `elements` input pins with a 446 chain
// of `settings` settings, every pin on `edges` edge records of its own (positive and negative in
// turn), random slacks in three corners.
class EXHAUSTIVE_SEARCH {
public:
    EXHAUSTIVE_SEARCH(int elements, int settings, int edges, int groups) : m_facade(DEV_FAMILY_OBDANA) {
        bench_make_dieless_device_current(DEV_FAMILY_OBDANA);
        KHD_ROOT::get()->create_design("");
        m_env = std::make_unique<FITCC_ENV>(&m_facade, 0, fsac_device_factory_fn);
        m_op = std::make_unique<TAVRO_DELAY_CHAIN_OP>(m_env.get());
        m_optimiser = std::make_unique<TAVRO_AUTO_DELAY_CHAIN_OP>(m_env.get(), m_op.get());
        m_probe = std::make_unique<TAVRO_AUTO_DELAY_CHAIN_OP_PROBE>(*m_optimiser);
        m_probe->set_corners({CUT_TIMING_MODEL_SLOW_HOT, CUT_TIMING_MODEL_SLOW_COLD, CUT_TIMING_MODEL_FAST});
        std::mt19937 random(unsigned(elements * 1000 + settings * 10 + edges + groups));
        std::uniform_int_distribution<int> slack(-300, 300);
        std::uniform_int_distribution<int> step(0, 40);
        std::vector<int32_t> rise(1, 0), fall(1, 0);
        for (int s = 1; s < settings; ++s) {
            rise.push_back(rise.back() + step(random));
            fall.push_back(fall.back() + step(random));
        }
        m_probe->add_table(CHAIN, rise, fall);
        PROJECT_NETLIST_BUILDER b(&m_facade.netlist);
        for (int g = 0; g < groups; ++g) {
            std::vector<OPTIMIZATION_ELEMENT*> members;
            for (int e = 0; e < elements; ++e) {
                CDB_ATOM_NODE* pin = b.input_pin("din" + std::to_string(g * elements + e), g * elements + e);
                OPTIMIZATION_ELEMENT* element = m_probe->add_element(CHAIN, pin, PIN_TO_CORE, settings - 1);
                for (int i = 0; i < edges; ++i) {
                    TDB_EDGE_SLACK_INFO* record = m_probe->add_record(i, PIN_TO_CORE);
                    for (int corner = 0; corner < 3; ++corner) {
                        record->slack[0][corner] = slack(random);
                        record->slack[1][corner] = slack(random);
                    }
                    TAVRO_AUTO_DELAY_CHAIN_OP_PROBE::link(record, element, i % 2 == 0);
                }
                members.push_back(element);
            }
            m_groups.push_back(m_probe->add_group(members));
        }
    }
    ~EXHAUSTIVE_SEARCH() {
        m_probe.reset();
        m_optimiser.reset();
        m_op.reset();
        m_env.reset();
        DMGR_UTILITY::set_current_device(nullptr);
        KHD_ROOT::get()->reset();
    }
    EXHAUSTIVE_SEARCH(const EXHAUSTIVE_SEARCH&) = delete;
    EXHAUSTIVE_SEARCH& operator=(const EXHAUSTIVE_SEARCH&) = delete;

    TAVRO_AUTO_DELAY_CHAIN_OP_PROBE& probe() { return *m_probe; }
    OPTIMIZATION_GROUP* first_group() const { return m_groups.front(); }

private:
    static constexpr CGA_UINT_DATA_ENUM CHAIN = 446;
    static constexpr auto PIN_TO_CORE = TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN;
    TEST_CMP_FACADE m_facade;
    std::unique_ptr<FITCC_ENV> m_env;
    std::unique_ptr<TAVRO_DELAY_CHAIN_OP> m_op;
    std::unique_ptr<TAVRO_AUTO_DELAY_CHAIN_OP> m_optimiser;
    std::unique_ptr<TAVRO_AUTO_DELAY_CHAIN_OP_PROBE> m_probe;
    std::vector<OPTIMIZATION_GROUP*> m_groups;
};

constexpr int64_t COMBINATIONS_PER_RUN = 1024;

void BM_Exhaustive(benchmark::State& state) {
    const int elements = int(state.range(0)), settings = int(state.range(1)), edges = int(state.range(2));
    EXHAUSTIVE_SEARCH search(elements, settings, edges, int(state.range(3)));
    TAVRO_AUTO_DELAY_CHAIN_OP_PROBE& p = search.probe();
    OPTIMIZATION_GROUP* group = search.first_group();
    int64_t combinations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        p.initialize(group);
        p.change_setting(group, true, false);
        state.ResumeTiming();
        combinations = 0;
        do {
            p.evaluate(group);
            ++combinations;
        } while (combinations < COMBINATIONS_PER_RUN && p.change_setting(group, false, false));
    }
    state.counters["combinations"] = double(combinations);
    state.counters["ns_per_combination"] =
        benchmark::Counter(double(combinations) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_Exhaustive)
    ->ArgsProduct({{2, 4}, {16, 64}, {10, 100, 10000}, {1, 8}})
    ->Unit(benchmark::kMillisecond);

void BM_BranchAndBound(benchmark::State& state) {
    const auto group = make_group(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    size_t bounds = 0;
    size_t peak = 0;
    double peak_mb = 0;
    for (auto _ : state) {
        const int64_t before = reset_heap_peak();
        TAVRO_DC_SETTING_TREE_SEARCH search(group->group, group->changes, 3);
        benchmark::DoNotOptimize(search.determine_best_settings());
        bounds = search.bounds_evaluated();
        peak = search.peak_open_entries();
        peak_mb = std::max(peak_mb, heap_mb(g_heap_peak - before));
    }
    state.counters["bounds"] = double(bounds);
    state.counters["peak_open"] = double(peak);
    state.counters["peak_heap_MB"] = peak_mb;
    state.counters["s_per_bound"] =
        benchmark::Counter(double(bounds) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_BranchAndBound)
    ->ArgsProduct({{2, 4}, {16, 64}, {10, 100, 10000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
