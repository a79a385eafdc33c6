// Building synthetic dies of growing size, and a breadth-first walk of the routing graph through
// its compressed fanout rows against the same walk over a vector-of-vectors adjacency list.
//
// Measured (release build, shared 8-core machine, medians of 3 taken in the same minutes as the
// figures before): the die of 10^5 atoms (406 x 348, 27.7 million elements, about 166 million
// fanout and 161 million fanin edges, 5.9 million sites, 24.5 million ports) on all cores at a
// load average of 5-8: wall 11.2 s against 13.8 s before, CPU 34.6 s against 45.0 s (system
// 5.9 s against 13.0 s), 1.18 million page faults against 1.34 million, peak resident memory
// 3.76 GB against 3.92 GB; at a load of 27-32, wall 67 s against 86 s. Where the 13.4 s went
// before: creating elements 1.4 s, sites and ports 1.7 s and the clock network 0.2 s, serially;
// adding the edges on the workers 1.7 s; laying out the graph 8.0 s (row counts 2.4 s, fanout
// rows 1.7 s, fanin rows 1.9 s, element records 1.5 s, node index 0.4 s). Most of that is the
// first touch of fresh pages, which this machine pays about 5 ms per MB for, and about half that
// when the kernel backs a block's pages in one call. Bytes at 10^5: element record 32 per
// element, node index 4 per element with no 16-byte key per element to sort it, fanout rows 4
// and a graph type 1 per fanout edge, fanin rows 4 per fanin edge, site 24 (40 before), port 8;
// while building, 8 bytes per edge and 8 per element, and no 28-byte record per wire. The die of
// 10^4 atoms (133 x 114, load 30-33): one thread 3.0 s against 4.2 s, all cores 2.9 s against
// 4.8 s, peak 0.41 GB against 0.43 GB. What is left is the first touch of the arrays the layout
// fills and the serial creation of elements, sites and ports.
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
