// The FIT partitioner's run on states gathered from generated designs of 10^3, 10^4 and 10^5 atoms
// on dies grown to take them: the run's steps in their order (problem, part nodes, edges with
// timing, netlist assembly, constraints, the solve with its callbacks, the write-back), each
// timed in CPU time. Reported per size: the build steps in ns per pin, the solve and the share of
// it spent in the callbacks, the write-back, the cut (edges cut over the bisections, per netlist edge) and the largest
// load / capacity, the peak memory per pin (resident growth and heap peak). Reach: build time per pin within 2x across the sizes,
// callbacks at most half of the solve, memory per pin within 2x. One run at load 14-16 on 8
// cores, 10^3 / 10^4 / 10^5 atoms: build 1.95 / 1.56 / 2.94 us per pin (1.9x), callbacks 0.26 /
// 0.30 / 0.34 of the solve, heap peak 459 / 522 / 634 bytes per pin (1.4x); the resident growth
// 704 / 346 / 641 bytes per pin spreads 2.03x, as at 10^4 the run reuses pages the gathering freed.
#include "bench_generated_design.h"
#include "bench_heap_peak.h"
#include "bench_measure.h"
#include "ccl/ccl_cfg_ini.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fit/fit_gather_state.h"
#include "fitter/fmain/fitter_die_size.h"
#include "fitter/part/fitter_part.h"
#include "partitioner/tavro_part.h"
#include "partitioner/tavro_part_callback.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// The run's steps, opened to the bench.
struct BENCH_PART : TAVRO_PART {
    using TAVRO_PART::TAVRO_PART;
    using TAVRO_PART::build_constraints;
    using TAVRO_PART::build_netlist_edges;
    using TAVRO_PART::build_netlist_helper;
    using TAVRO_PART::build_netlist_nodes;
    using TAVRO_PART::build_problem_initial;
    using TAVRO_PART::can_fit_capacity;
    using TAVRO_PART::cleanup;
    using TAVRO_PART::m_seed;
    using TAVRO_PART::update_placement;
};

// The partitioner's callback with the CPU time spent in its answers summed.
class TIMED_CALLBACK : public TAVRO_PART::SOLVE_CALLBACK {
    template <typename ANSWER>
    auto timed(double& seconds, ANSWER answer) -> decltype(answer()) {
        const double start = bench_thread_seconds();
        auto result = answer();
        seconds += bench_thread_seconds() - start;
        return result;
    }

public:
    using SOLVE_CALLBACK::SOLVE_CALLBACK;
    double legal_s = 0.0, cost_s = 0.0, timing_s = 0.0, other_s = 0.0;
    double seconds() const { return legal_s + cost_s + timing_s + other_s; }

    bool is_legal_region(const PARTITIONER::NETLIST* netlist, const PARTITIONER::PROBLEM* problem, int32_t direction,
                         int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) override {
        return timed(legal_s, [&] { return SOLVE_CALLBACK::is_legal_region(netlist, problem, direction, xmin, xmax, ymin, ymax); });
    }
    double estimate_wire_cost_x(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, int32_t pins, bool approx) override {
        return timed(cost_s, [&] { return SOLVE_CALLBACK::estimate_wire_cost_x(xmin, xmax, ymin, ymax, pins, approx); });
    }
    double estimate_wire_cost_y(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, int32_t pins, bool approx) override {
        return timed(cost_s, [&] { return SOLVE_CALLBACK::estimate_wire_cost_y(xmin, xmax, ymin, ymax, pins, approx); });
    }
    bool trace_enabled() override {
        return timed(other_s, [&] { return SOLVE_CALLBACK::trace_enabled(); });
    }
    bool update_timing() override {
        return timed(timing_s, [&] { return SOLVE_CALLBACK::update_timing(); });
    }
};

// The state of the generated design on the default part of a family, its die grown to take it.
FIT::STATE gathered_state(int64_t atoms) {
    const CDB_ATOM_NETLIST& netlist = *bench_generated_design(atoms).netlist;
    const DEV_PART_ENUM part = dev_default_part_of_family(DEV_FAMILY_CORVANE);
    const DEV_DEVICE_INFO* device = dev_device_info(dev_part_info(part)->device);
    const DIE_SIZE die = die_size_for_design(netlist, {device->width, device->height});
    DMGR_UTILITY::set_current_device(ddb_create_device(part, die.width, die.height));
    const DYGR_PLACE_INFO* grid = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_place_info();
    return FIT::KI::gather_state(netlist, grid);
}

// Adds the CPU time of the step to the counter.
template <typename STEP>
auto step(double& seconds, STEP run) {
    const double start = bench_thread_seconds();
    auto result = run();
    seconds += bench_thread_seconds() - start;
    return result;
}

void BM_PartitionGatheredState(benchmark::State& bench) {
    cfg_set_value("tavro_part_debug", "0");
    FIT::STATE state = gathered_state(bench.range(0));
    double problem_s = 0, nodes_s = 0, edges_s = 0, assembly_s = 0, constraints_s = 0, solve_s = 0, write_back_s = 0;
    double callback_s = 0, legal_s = 0, timing_s = 0;
    int64_t pins = 0, edges = 0, peak_bytes = 0, heap_peak_bytes = 0;
    bool solved = true;
    for (auto _ : bench) {
        const int64_t resident = bench_reset_peak_bytes();
        const int64_t heap = reset_heap_peak();
        BENCH_PART part(state);
        std::unique_ptr<PARTITIONER::PROBLEM> problem = step(problem_s, [&] { return part.build_problem_initial({}); });
        if (!problem || step(nodes_s, [&] { return part.build_netlist_nodes(*problem); }) < 1) {
            bench.SkipWithError("no problem or no part nodes");
            break;
        }
        step(edges_s, [&] {
            part.build_netlist_edges();
            return 0;
        });
        std::unique_ptr<PARTITIONER::NETLIST> netlist = step(assembly_s, [&] {
            std::unique_ptr<PARTITIONER::NBUILDER> builder(part.build_netlist_helper(true));
            std::unique_ptr<PARTITIONER::NETLIST> made = builder ? builder->create_netlist(true) : nullptr;
            if (made) made->rand_seed(part.m_seed);
            return made;
        });
        if (!netlist) {
            bench.SkipWithError("no netlist");
            break;
        }
        step(constraints_s, [&] { return part.build_constraints(*netlist, *problem); });
        if (!part.can_fit_capacity(*netlist, *problem)) {
            bench.SkipWithError("the design exceeds the die's capacities");
            break;
        }
        TIMED_CALLBACK callback(part, *netlist, *problem, nullptr, nullptr);
        PARTITIONER::SOLVE solve(*netlist, *problem, callback);
        solved = step(solve_s, [&] { return solve.go(); }) && solved;
        callback_s += callback.seconds();
        legal_s += callback.legal_s;
        timing_s += callback.timing_s;
        if (solved) step(write_back_s, [&] { return part.update_placement(*netlist, *problem); });
        pins = netlist->get_num_pins();
        edges = netlist->get_num_edges();
        part.cleanup();
        peak_bytes = std::max(peak_bytes, bench_status_bytes("VmHWM:") - resident);
        heap_peak_bytes = std::max(heap_peak_bytes, g_heap_peak - heap);
        bench.SetIterationTime(problem_s + nodes_s + edges_s + assembly_s + constraints_s + solve_s + write_back_s);
    }
    const double runs = static_cast<double>(bench.iterations());
    const auto per_pin = [&](double seconds) { return seconds * 1e9 / (runs * static_cast<double>(pins)); };
    const PARTITIONER::SOLVE::FIGURES figures = PARTITIONER::SOLVE::last_figures();
    bench.counters["pins"] = static_cast<double>(pins);
    bench.counters["ns_pin_problem"] = per_pin(problem_s);
    bench.counters["ns_pin_nodes"] = per_pin(nodes_s);
    bench.counters["ns_pin_edges"] = per_pin(edges_s);
    bench.counters["ns_pin_assembly"] = per_pin(assembly_s);
    bench.counters["ns_pin_constraints"] = per_pin(constraints_s);
    bench.counters["ns_pin_build"] = per_pin(problem_s + nodes_s + edges_s + assembly_s + constraints_s);
    bench.counters["ns_pin_solve"] = per_pin(solve_s);
    // The callbacks' share of the solve, and that of region legality and of the timing refresh.
    bench.counters["callback_share"] = solve_s > 0 ? callback_s / solve_s : 0.0;
    bench.counters["legal_share"] = solve_s > 0 ? legal_s / solve_s : 0.0;
    bench.counters["timing_share"] = solve_s > 0 ? timing_s / solve_s : 0.0;
    bench.counters["ns_pin_write_back"] = per_pin(write_back_s);
    // Edges cut summed over the solve's bisections, before refinement and after, per netlist edge.
    bench.counters["cut_initial"] = edges ? static_cast<double>(figures.initial_cut_edges) / static_cast<double>(edges) : 0.0;
    bench.counters["cut"] = edges ? static_cast<double>(figures.cut_edges) / static_cast<double>(edges) : 0.0;
    bench.counters["load"] = figures.max_load_ratio;
    bench.counters["solved"] = solved ? 1.0 : 0.0;
    // The run's peak memory per pin: resident (what the process grew by) and heap (what the run's
    // allocations held at most, whatever the allocator kept from earlier).
    bench.counters["bytes_pin"] = pins ? static_cast<double>(peak_bytes) / static_cast<double>(pins) : 0.0;
    bench.counters["heap_bytes_pin"] = pins ? static_cast<double>(heap_peak_bytes) / static_cast<double>(pins) : 0.0;
    DMGR_UTILITY::set_current_device(nullptr);
}

}  // namespace

BENCHMARK(BM_PartitionGatheredState)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
