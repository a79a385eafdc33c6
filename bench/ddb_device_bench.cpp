// Building synthetic dies of growing size, and a breadth-first walk of the routing graph through
// its compressed fanout rows against the same walk over a vector-of-vectors adjacency list.
//
// Measured (release build, shared 8-core machine, one run each unless said): the die of 10^5
// atoms (406 x 348, 27.7 million elements, about 166 million fanout and 161 million fanin edges,
// 5.9 million sites, 24.5 million ports) on all cores: peak resident memory 3.92 GB against
// 6.60 GB before the records were compacted; wall 29.7 s at a load average of 14 against 22.7 s
// at a load of 6 and 47.7 s at a load of 17 before (CPU 62 s against 67-71 s). Bytes at 10^5,
// after / before: element record 32 / 48 per element, node index 4 / 16 per element, template
// offsets 0 / 4 per fanout edge, port 8 / 24 per port; fanout rows 4 and a graph type 1 per
// fanout edge, fanin rows 4 per fanin edge as before; while building, 8 / 12 bytes per edge and
// 8 / 16 per element in the builder, no order array (4 per edge before), three counters per
// element instead of five. The die of 10^4 atoms (133 x 114, medians of 3, the same minutes, load
// 13-14): one thread 4.3-5.0 s against 7.4-8.0 s, all cores 2.5-3.7 s against 4.1-4.9 s, peak
// 0.61 GB against 0.89 GB. Most of the time left is the kernel's first touch of the pages the
// arrays fill (about 5 ms per MB on this machine) and the serial creation of elements, sites and
// ports.
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dygr.h"

#include <benchmark/benchmark.h>

#include <oneapi/tbb/task_arena.h>

#include <deque>
#include <vector>

namespace {

const DEV_PART_ENUM PART = dev_find_part_by_name("KO804-6");

// Width, height and worker threads (0: the default arena, all cores).
void BM_GenerateDie(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    tbb::task_arena arena(state.range(2) ? int(state.range(2)) : tbb::task_arena::automatic);
    uint32_t elements = 0;
    for (auto _ : state) {
        arena.execute([&] {
            auto device = ddb_create_device(PART, width, height);
            elements = device->get_die_info()->get_dygr_die_info()->get_route_info()->get_route_graph(0)->get_num_elements();
            benchmark::DoNotOptimize(device);
        });
    }
    state.counters["elements"] = elements;
    state.SetItemsProcessed(int64_t(state.iterations()) * elements);
}
BENCHMARK(BM_GenerateDie)
    ->Args({14, 12, 0})
    ->Args({28, 24, 0})
    ->Args({44, 40, 0})
    ->Args({133, 114, 1})
    ->Args({133, 114, 0})
    ->Unit(benchmark::kMillisecond);
// The die of a generated design of 10^5 atoms.
BENCHMARK(BM_GenerateDie)->Args({406, 348, 1})->Args({406, 348, 0})->Iterations(1)->Unit(benchmark::kMillisecond);

const DYGR_ROUTE_GRAPH* bench_graph() {
    static const auto device = ddb_create_device(PART, 28, 24);
    return device->get_die_info()->get_dygr_die_info()->get_route_info()->get_route_graph(0);
}

template <typename FANOUTS>
size_t walk(uint32_t count, FANOUTS&& for_each_fanout) {
    std::vector<bool> seen(count, false);
    std::deque<uint32_t> queue;
    size_t visited = 0;
    for (uint32_t start = 0; start < count; ++start) {
        if (seen[start]) continue;
        seen[start] = true;
        queue.push_back(start);
        while (!queue.empty()) {
            const uint32_t id = queue.front();
            queue.pop_front();
            ++visited;
            for_each_fanout(id, [&](uint32_t next) {
                if (!seen[next]) {
                    seen[next] = true;
                    queue.push_back(next);
                }
            });
        }
    }
    return visited;
}

void BM_WalkCompressedRows(benchmark::State& state) {
    const DYGR_ROUTE_GRAPH* graph = bench_graph();
    for (auto _ : state) {
        benchmark::DoNotOptimize(walk(graph->get_num_elements(), [&](uint32_t id, auto&& visit) {
            const DYGR_ROUTE_ELEMENT* element = graph->get_dygr_route_element(id);
            for (uint32_t i = 0; i < element->get_fanout_size(); ++i)
                visit(element->get_fanout_incl_purely_redundant_edges(i) & 0x7fffffffu);
        }));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * graph->get_num_elements());
}
BENCHMARK(BM_WalkCompressedRows)->Unit(benchmark::kMicrosecond);

void BM_WalkVectorOfVectors(benchmark::State& state) {
    const DYGR_ROUTE_GRAPH* graph = bench_graph();
    std::vector<std::vector<uint32_t>> adjacency(graph->get_num_elements());
    for (uint32_t id = 0; id < graph->get_num_elements(); ++id) {
        const DYGR_ROUTE_ELEMENT* element = graph->get_dygr_route_element(id);
        for (uint32_t i = 0; i < element->get_fanout_size(); ++i)
            adjacency[id].push_back(element->get_fanout_incl_purely_redundant_edges(i) & 0x7fffffffu);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(walk(graph->get_num_elements(), [&](uint32_t id, auto&& visit) {
            for (uint32_t next : adjacency[id]) visit(next);
        }));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * graph->get_num_elements());
}
BENCHMARK(BM_WalkVectorOfVectors)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
