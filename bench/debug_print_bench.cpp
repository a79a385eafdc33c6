// A debug print with debug output off against formatting the same text: the disabled print must
// cost a small fraction of the formatting, because it never builds the text.
#include "ccl/ccl_cfg_ini.h"
#include "frame/tavro_debug.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

namespace {

void disabled_debug_print(benchmark::State& state) {
    msg_initialize();
    cfg_set_off("debug_msg");
    int count = 0;
    for (auto _ : state) {
        tavro_debug("Placed %d core register(s) in region %s after %d pass(es)", count, "X12_Y40", count % 7);
        ++count;
    }
    benchmark::DoNotOptimize(count);
}
BENCHMARK(disabled_debug_print);

void fmt_format_of_the_text(benchmark::State& state) {
    int count = 0;
    for (auto _ : state) {
        std::string text = fmt::format("Placed {} core register(s) in region {} after {} pass(es)", count, "X12_Y40",
                                       count % 7);
        benchmark::DoNotOptimize(text);
        ++count;
    }
}
BENCHMARK(fmt_format_of_the_text);

}  // namespace

BENCHMARK_MAIN();
