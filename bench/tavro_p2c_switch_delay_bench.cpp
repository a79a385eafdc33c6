// The switch-delay cache of periphery-core transfer placement on a hand-built die of 2 * 10^6
// routing elements (short and long wires, LAB routing, cell inputs and block outputs, each
// driven by the two elements before it), at 1, 2 and 4 threads ("tN/cache"), beside a fill that
// keeps one vector per thread and merges them after the loop ("tN/per_thread", the same
// per-element work, written here). The cache should be at least 1.6 times faster at 2
// threads than at 1, and within 1.2 times of the per-thread fill at the same thread count;
// "move_share" is the share of the serial move into the cache (sort and insert) in the per-thread fill.
#include "bench_ratio.h"
#include "ddb/ddb_fdi_data.h"
#include "tavro_p2c_run.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t ROUTING_ELEMENTS = 2'000'000;

TAVRO_TEST_DIE switch_delay_die() {
    const DEV_ELEMENT_ENUM kinds[] = {DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_LONG, DEV_ELEMENT_LAB_RE, DEV_ELEMENT_CELL_INPUT,
                                      DEV_ELEMENT_BLOCK_OUTPUT};
    TAVRO_TEST_DIE die;
    die.classes = {{DEV_ELEMENT_WIRE_SHORT, 4}, {DEV_ELEMENT_WIRE_LONG, 5}, {DEV_ELEMENT_LAB_RE, 1},
                   {DEV_ELEMENT_CELL_INPUT, 7}, {DEV_ELEMENT_BLOCK_OUTPUT, 6}};
    die.elements.reserve(ROUTING_ELEMENTS);
    for (uint32_t i = 0; i < ROUTING_ELEMENTS; ++i) {
        die.elements.push_back(kinds[i % 5]);
        if (i >= 1) die.edges.push_back({i - 1, i});
        if (i >= 2) die.edges.push_back({i - 2, i});
    }
    return die;
}

const TAVRO_TEST_DIE& die() {
    static const TAVRO_TEST_DIE built = switch_delay_die();
    return built;
}

void BM_Cache(benchmark::State& state, size_t thread_count) {
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, thread_count);
    TAVRO_P2C_RUN run(die());
    size_t entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            auto context = run.context();
            state.ResumeTiming();
            context->build_switch_delay_cache();
            state.PauseTiming();
            entries = context->switch_delay_cache().size();
        }
        state.ResumeTiming();
    }
    state.counters["entries"] = static_cast<double>(entries);
}

struct RECORD {
    std::vector<std::pair<float, float>> delays;
    int flag;
    unsigned gid;
    int index;
};

void BM_PerThread(benchmark::State& state, size_t thread_count) {
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, thread_count);
    TAVRO_P2C_RUN run(die());
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    const DYGR_ROUTE_INFO* route_info = device->get_die_info()->get_dygr_die_info()->get_route_info();
    const DYGR_ROUTE_GRAPH* graph = route_info->get_route_graph(0);
    const DYGR_BLACKLISTING* blacklist = device->get_die_info()->get_dygr_die_info()->get_blacklisting();
    double move_seconds = 0, total_seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto context = run.context();
        const FDI_TIMING_MODEL& model = *context->default_timing_model();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        tbb::enumerable_thread_specific<std::vector<RECORD>> per_thread;
        tbb::parallel_for(tbb::blocked_range<uint32_t>(0, graph->get_num_elements(), 1), [&](const tbb::blocked_range<uint32_t>& r) {
            std::vector<RECORD>& mine = per_thread.local();
            for (uint32_t i = r.begin(); i != r.end(); ++i) {
                const DYGR_ROUTE_NODE node = graph->get_dygr_route_element(i)->get_route_node();
                const DEV_GID gid = route_info->get_gid(node);
                if (context->occupied_location_gids().count(gid) || blacklist->is_blacklisted(gid)) continue;
                const DEV_ELEMENT_DESC* desc = device->get_basic_info()->get_element_by_enum(node.get_element_enum());
                const int element_class = desc ? desc->get_int_data(DEV_ELEMENT_DESC_INT_CLASS) : 0;
                if (element_class < 0 || element_class > 11 || !((2290u >> element_class) & 1u)) continue;
                std::vector<std::array<float, 8>> switches;
                model.get_switch_delays(gid, switches);
                std::vector<std::pair<float, float>> delays;
                for (const auto& s : switches) delays.emplace_back(std::min(s[2], s[3]), std::max(s[0], s[1]));
                mine.push_back({std::move(delays), element_class == 4 || element_class == 5, gid, static_cast<int>(i)});
            }
        });
        const auto moved = std::chrono::steady_clock::now();
        std::vector<RECORD> all;
        for (std::vector<RECORD>& mine : per_thread) std::move(mine.begin(), mine.end(), std::back_inserter(all));
        std::sort(all.begin(), all.end(), [](const RECORD& a, const RECORD& b) { return a.index < b.index; });
        FITCC_C2P_SWITCH_DELAY_CACHE cache;
        for (RECORD& record : all) cache.insert(record.index, std::make_tuple(record.gid, record.flag, std::move(record.delays)));
        const auto end = std::chrono::steady_clock::now();
        move_seconds += std::chrono::duration<double>(end - moved).count();
        total_seconds += std::chrono::duration<double>(end - start).count();
        benchmark::DoNotOptimize(cache);
    }
    state.counters["move_share"] = total_seconds > 0 ? move_seconds / total_seconds : 0;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (size_t threads : {1, 2, 4}) {
        const std::string prefix = "t" + std::to_string(threads);
        benchmark::RegisterBenchmark((prefix + "/cache").c_str(), BM_Cache, threads)->Unit(benchmark::kMillisecond)->Iterations(3);
        if (threads > 1)
            benchmark::RegisterBenchmark((prefix + "/per_thread").c_str(), BM_PerThread, threads)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
    }
    RATIO_REPORTER reporter({"per_thread"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
