// The parasitic hold fix's bulk work on a generated timing netlist of 10^6 nodes (every 20th
// slot empty) and 3·10^6 edges, of which 5 % are sensitive (hold slack below 200 ps) and 2·10^4
// fail hold, spread over the whole storage as failures of a real design are:
// - "store": the sensitive slacks stored per routing key, one pass over every edge;
// - "search_<T>/tavro": the hold-failure search over T slices (T = 1, 2, 4, 8, 16), one local
//   routing annotator per slice (on a chip without routing it offers no wire: a fixed cost);
// - "search_<T>/peer": a plain oneTBB parallel_for over a precomputed vector of the used node ids
//   doing the same per-edge work, an annotator per worker thread.
// Real time is what a parallel search shrinks; the closing table divides process CPU times,
// which says how much more work the slices do than the peer.
#include "bench_ratio.h"
#include "ccl/ccl_thr.h"
#include "db/db_cdb_mgr.h"
#include "frame/tavro_module_load.h"
#include "late_fixes/tavro_parasitics_search.h"
#include "late_fixes/tavro_sensitive_slacks.h"
#include "project/project_netlist_builder.h"
#include "pti/tsm_pti_dangling.h"
#include "tsm/tsm_tdb.h"

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int NODES = 1000000;
constexpr int EDGES_PER_NODE = 3;
constexpr int EMPTY_EVERY = 20;
constexpr int SENSITIVE_EVERY = 20;  // 5 % of the edges
constexpr int FAILURES = 20000;
constexpr int FAILING_EVERY = 7;  // sensitive edges per failure, until FAILURES have been made

struct GENERATED_TIMING {
    CDB_ATOM_NETLIST atoms{"top"};
    PROJECT_NETLIST_BUILDER builder{&atoms};
    std::unique_ptr<TDB_NETLIST> netlist = std::make_unique<TDB_NETLIST>(&atoms);
    CDB_CHIP_DB_ENTRY chip;
    std::vector<int32_t> used_nodes;

    GENERATED_TIMING() {
        std::vector<int32_t> ids;
        for (int slot = 0; static_cast<int>(ids.size()) < NODES; ++slot) {
            if (slot % EMPTY_EVERY == EMPTY_EVERY - 1) {
                netlist->add_deleted_node_slot();
                continue;
            }
            ids.push_back(netlist->add_node(0, TDB_STA_OUTPUT, nullptr, nullptr));
        }
        used_nodes = ids;
        // Sensitive edges end at a LUT input driven by the LUT before it; every FAILING_EVERY-th fails.
        CDB_ATOM_OTERM* previous = nullptr;
        int sensitive = 0;
        for (size_t i = 0; i < ids.size(); ++i) {
            for (int k = 1; k <= EDGES_PER_NODE; ++k) {
                const int32_t target = ids[(i + static_cast<size_t>(k) * 7919) % ids.size()];
                const size_t edge_index = i * EDGES_PER_NODE + static_cast<size_t>(k);
                CDB_ATOM_ITERM* iterm = nullptr;
                int32_t slack = 5000;
                if (edge_index % SENSITIVE_EVERY == 0) {
                    CDB_ATOM_NODE* lut = builder.lut("s" + std::to_string(sensitive), std::span(&previous, 1), 0x2);
                    lut->set_location_index(sensitive);
                    iterm = lut->get_input_term_by_type(CDB_LUT_INPUT_PORTS[0]);
                    previous = out(lut);
                    const bool fails = sensitive % FAILING_EVERY == 0 && sensitive / FAILING_EVERY < FAILURES;
                    slack = fails ? -1 - sensitive % 150 : 1 + sensitive % 190;
                    ++sensitive;
                }
                const int32_t edge = netlist->add_edge(TDB_EDGE_KIND_DATA, ids[i], target, iterm);
                netlist->get_edge(edge)->set_slack(slack);
            }
        }
        netlist->finish_structure();
        chip.set_atom_netlist(&atoms);
    }
};

GENERATED_TIMING& timing() {
    static GENERATED_TIMING generated;
    return generated;
}

TAVRO_PARASITICS_OPTIONS search_options(int slices) {
    TAVRO_PARASITICS_OPTIONS options;
    options.slices = slices;
    options.max_failures = 1 << 30;
    return options;
}

void store(benchmark::State& state) {
    GENERATED_TIMING& t = timing();
    for (auto _ : state) {
        TAVRO_SENSITIVE_SLACKS slacks(200);
        slacks.store(*t.netlist, *t.chip.get_routing());
        benchmark::DoNotOptimize(slacks.slacks().size());
    }
}

// The slices' tasks may run on every worker; a count of 1 runs on one thread like the peer's.
void search(benchmark::State& state, int slices) {
    GENERATED_TIMING& t = timing();
    const TAVRO_PARASITICS_OPTIONS options = search_options(slices);
    const TAVRO_GID_INDEX gids;
    thr_mutex* mutex = thr_mutex_create();
    for (auto _ : state) {
        TAVRO_PARASITICS_FLAGS flags;
        std::vector<TAVRO_HOLD_FAILURE> failures;
        std::vector<TAVRO_SEARCH_TASK> tasks;
        for (int s = 0; s < slices; ++s) tasks.emplace_back(s, PTI_LOCAL_ROUTING_ANNOTATOR(&t.chip, nullptr, nullptr));
        tavro_search_hold_failures(tasks, {t.netlist.get(), t.chip.get_routing(), nullptr, gids, options, slices, mutex, flags, failures});
        benchmark::DoNotOptimize(flags.fixed());
    }
    thr_mutex_destroy(mutex);
}

// The same per-edge work as the search, over the used node ids, on as many threads as slices.
void peer(benchmark::State& state, int threads) {
    GENERATED_TIMING& t = timing();
    const TAVRO_PARASITICS_OPTIONS options = search_options(threads);
    const TDB_NETLIST* netlist = t.netlist.get();
    thr_mutex* mutex = thr_mutex_create();
    tbb::task_arena arena(threads);
    for (auto _ : state) {
        std::atomic<bool> all_fixed{true};
        std::vector<TAVRO_HOLD_FAILURE> failures;
        tbb::enumerable_thread_specific<PTI_LOCAL_ROUTING_ANNOTATOR> annotators(&t.chip, nullptr, nullptr);
        const auto examine_node = [&](size_t n) {
            const TDB_NODE* node = netlist->get_node(t.used_nodes[n]);
            for (auto it = node->begin_fanout(netlist); it != node->end_fanout(); ++it) {
                TDB_EDGE* edge = *it;
                if (edge == nullptr || (edge->get_flags() & (TDB_EDGE_FLAGGED | TDB_EDGE_CELL)) != 0) continue;
                CDB_ATOM_ITERM* iterm = edge->get_iterm();
                if (iterm == nullptr || iterm->get_source(CDB_TRAVERSE_HIERARCHY) == nullptr) continue;
                if (!(tavro_slack_seconds(edge->get_slack()) < 0)) continue;
                if (edge->get_slack() < options.worst_slack_ps || iterm->is_global()) {
                    all_fixed.store(false, std::memory_order_relaxed);
                    continue;
                }
                TAVRO_HOLD_FAILURE failure{edge, {}};
                annotators.local().find_dangling_routes_to_increase_iterm_delay(failure.candidates, iterm, -1.0f);
                if (failure.candidates.empty()) {
                    all_fixed.store(false, std::memory_order_relaxed);
                    continue;
                }
                thr_mutex_lock(mutex);
                failures.push_back(std::move(failure));
                thr_mutex_unlock(mutex);
            }
        };
        arena.execute([&] { tbb::parallel_for(size_t(0), t.used_nodes.size(), examine_node); });
        benchmark::DoNotOptimize(all_fixed.load());
    }
    thr_mutex_destroy(mutex);
}

}  // namespace

int main(int argc, char** argv) {
    tavro_load_module();
    benchmark::RegisterBenchmark("store", store)->Unit(benchmark::kMillisecond);
    for (int slices : {1, 2, 4, 8, 16}) {
        const std::string name = "search_" + std::to_string(slices) + "/";
        benchmark::RegisterBenchmark((name + "tavro").c_str(), search, slices)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark((name + "peer").c_str(), peer, slices)
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
    }
    return run_with_ratios(argc, argv, "peer");
}
