// The delay-chain optimiser's branch-and-bound over a group's settings: groups of 2 to 4 chains
// with 16 to 64 settings each and 10 to 10^4 edges per chain, random slack changes per setting.
// Counters: bounds evaluated, the open list's peak, and an estimate of its peak memory (an open
// entry and its node with the share of the path it keeps alive).
#include "delay_chains/tavro_auto_delay_chain_records.h"
#include "delay_chains/tavro_auto_delay_chain_setting_tree.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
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

void BM_BranchAndBound(benchmark::State& state) {
    const auto group = make_group(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    size_t bounds = 0;
    size_t peak = 0;
    for (auto _ : state) {
        TAVRO_DC_SETTING_TREE_SEARCH search(group->group, group->changes, 3);
        benchmark::DoNotOptimize(search.determine_best_settings());
        bounds = search.bounds_evaluated();
        peak = search.peak_open_entries();
    }
    // An open entry (map node) plus its node and shared control block, and a path node per level.
    const double entry_bytes = 48 + 80 + 16.0 * double(state.range(0));
    state.counters["bounds"] = double(bounds);
    state.counters["peak_open"] = double(peak);
    state.counters["peak_MB"] = double(peak) * entry_bytes / 1e6;
    state.counters["s_per_bound"] =
        benchmark::Counter(double(bounds) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_BranchAndBound)
    ->ArgsProduct({{2, 4}, {16, 64}, {10, 100, 10000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
