// Option-word look-ups in the parsers' chained map against the standard unordered map, over the
// words a command line holds: full names, prefixes and misses.
#include "tcl/tavro_auto_option_map.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

const char* const OPTION_NAMES[] = {"h", "help", "long_help", "create_regions_from_hierarchy", "cuts",
                                    "early_zipi", "hold_guard", "iterations", "setup_guard"};

// Every proper prefix and full name of the option names, with its option value.
std::vector<std::pair<std::string, int>> option_words() {
    std::vector<std::pair<std::string, int>> words;
    for (int value = 1; value <= 9; ++value) {
        const std::string name = OPTION_NAMES[value - 1];
        for (size_t length = 1; length <= name.size(); ++length) words.emplace_back(name.substr(0, length), value);
    }
    return words;
}

// The looked-up words: each known word and a miss made from it.
std::vector<std::string> queries() {
    std::vector<std::string> words;
    for (const auto& [word, value] : option_words()) {
        words.push_back(word);
        words.push_back(word + "x");
    }
    return words;
}

void option_map_find(benchmark::State& state) {
    TAVRO_AUTO_OPTION_MAP map;
    for (const auto& [word, value] : option_words()) map.insert(word, value);
    const std::vector<std::string> words = queries();
    for (auto _ : state) {
        int found = 0;
        for (const std::string& word : words) found += map.find(word).value_or(0);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(words.size()));
}
BENCHMARK(option_map_find);

void std_unordered_map_find(benchmark::State& state) {
    const std::vector<std::pair<std::string, int>> entries = option_words();
    std::unordered_map<std::string_view, int> map;
    for (const auto& [word, value] : entries) map.emplace(word, value);
    const std::vector<std::string> words = queries();
    for (auto _ : state) {
        int found = 0;
        for (const std::string& word : words) {
            const auto it = map.find(word);
            found += it == map.end() ? 0 : it->second;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(words.size()));
}
BENCHMARK(std_unordered_map_find);

}  // namespace

BENCHMARK_MAIN();
