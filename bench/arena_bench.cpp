// ARENA_ALLOCATOR against std::pmr::monotonic_buffer_resource and plain operator new: many small
// node-sized blocks, then everything released at once. Measured (release build, load 2.8 on 8
// cores, CPU time): the arena takes 0.74 times the monotonic resource's time at 10^4 blocks and
// 3.5 times at 10^6 (an earlier run on a loaded machine: 1.6 and 5.1 times).
// The arena hands out zeroed blocks and, with the chained tables' parameters used here, grows its
// chunks only to 4 KB, so it zero-fills every byte and makes a chunk and its header per 4 KB; the
// monotonic resource does neither (its buffers double). Zeroed blocks and bounded chunks are the
// arena's contract; the distance is their price.
#include "arena_allocator.h"
#include "bench_ratio.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory_resource>
#include <string>
#include <vector>

namespace {

// Node sizes of the chained tables (16 to 56 bytes), in a repeating pattern.
uint32_t block_size(uint32_t i) { return 16 + 8 * (i % 6); }

void arena(benchmark::State& state, uint32_t blocks) {
    for (auto _ : state) {
        ARENA_ALLOCATOR allocator({4, 512, 4096, 4, 7});
        for (uint32_t i = 0; i < blocks; ++i) benchmark::DoNotOptimize(allocator.allocate(block_size(i)));
    }
}

void monotonic(benchmark::State& state, uint32_t blocks) {
    for (auto _ : state) {
        std::pmr::monotonic_buffer_resource resource(512);
        for (uint32_t i = 0; i < blocks; ++i) benchmark::DoNotOptimize(resource.allocate(block_size(i), 8));
    }
}

void operator_new(benchmark::State& state, uint32_t blocks) {
    std::vector<void*> pointers(blocks);
    for (auto _ : state) {
        for (uint32_t i = 0; i < blocks; ++i) pointers[i] = ::operator new(block_size(i));
        for (void* p : pointers) ::operator delete(p);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (uint32_t blocks : {10000u, 1000000u}) {
        const std::string name = "allocate_and_release/" + std::to_string(blocks) + "/";
        const auto add = [&](const char* contender, void (*run)(benchmark::State&, uint32_t)) {
            benchmark::RegisterBenchmark((name + contender).c_str(), run, blocks)->Unit(benchmark::kMicrosecond);
        };
        add("ARENA_ALLOCATOR", arena);
        add("monotonic_buffer_resource", monotonic);
        add("operator_new", operator_new);
    }
    return run_with_ratios(argc, argv, "monotonic_buffer_resource");
}
