// The router's view of the device (ROUTE_DEVICE) on the die the host chooses for a generated
// design of 10^5 atoms, family 52: how long building it takes on one thread and on all cores, and
// how long a search's walk of a long row's fanouts within a box takes.
//
// BM_BuildRouteDevice/<threads> (0: all cores) builds the view on a fresh device each time.
// BM_LongRowFanoutsWithin walks every indexed long row (the rows of at least 128 fanouts) within
// boxes of 9 x 9 to 129 x 129 tiles around the tile of every eighth of its fanouts, as the searches
// of a compile do; items are the fanouts visited.
//
// Measured (release build, one run each, the shared 8-core machine at a load average of 7-9, so
// times are loose), 28.7 million elements: the build took 3.6-4.5 s on one thread and 1.5 s on
// all cores while a tile's nodes were copied one by one and counting-sorted, 2.6-3.2 s and
// 1.0-1.1 s with the tiles kept as runs of ids. The long-row walk took 0.16 s while each query
// sorted its fanouts back into row order, 0.12 s with a bit set of their places; in a one-thread
// compile of random:100000 the searches' 38,055 queries went from 1.18 s to 0.36 s.
// Since then each element's delay is read from a table by kind and variation step (the timing
// model is asked once per kind and step, not once per element), and the marks of elements ending
// in their own tile walk an undecided element's row in place, reading only its fanouts' fates.
// Base and new one after the other, median of 3 runs each: one thread, seven pairs at load 8-17
// (another build running during some), 4.31, 2.85, 4.41, 4.29, 4.51, 4.26, 2.72 s -> 2.46, 2.38,
// 3.03, 2.17, 3.47, 3.28, 2.13 s, and two at load 4, 3.79 and 4.23 -> 3.34 and 3.20 s (median
// gain 1.0 s, a quarter); all cores 1.31 -> 0.99 s at load 14, 0.60 and 0.58 -> 0.50 and 0.37 s
// at load 4. Whole one-thread compiles of random:100000 vary by +-5 s at these loads, so they
// do not resolve the gain; their .place, .route and report stay the same.
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"
#include "fitter/fmain/fitter_die_size.h"
#include "fitter/route/fitter_route_device.h"
#include "project/project_design.h"
#include "project/project_design_generator.h"

#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t ATOMS = 100000;
constexpr int FAMILY = 52;
constexpr size_t STRIDE = 8;  // the long-row bench centres a box on every STRIDE-th fanout

// The device the host makes for a generated design of ATOMS atoms.
std::shared_ptr<DEV_DEVICE> host_sized_device() {
    PROJECT_GENERATOR_OPTIONS options;
    options.atoms = ATOMS;
    options.base_family = FAMILY;
    const DEV_PART_ENUM part = dev_default_part_of_family(static_cast<DEV_FAMILY_ENUM>(FAMILY));
    const DEV_DEVICE_INFO* part_device = dev_device_info(dev_part_info(part)->device);
    const DIE_SIZE die = die_size_for_design(*project_generate_design(options)->netlist, {part_device->width, part_device->height});
    return ddb_create_device(part, die.width, die.height);
}

const std::shared_ptr<DEV_DEVICE>& bench_device() {
    static const std::shared_ptr<DEV_DEVICE> device = host_sized_device();
    return device;
}

void BM_BuildRouteDevice(benchmark::State& state) {
    const size_t threads = state.range(0) ? size_t(state.range(0)) : std::thread::hardware_concurrency();
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    const std::shared_ptr<DEV_DEVICE>& device = bench_device();
    uint32_t elements = 0;
    for (auto _ : state) {
        std::optional<ROUTE_DEVICE> view;
        view.emplace(device);
        elements = view->size();
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    state.counters["elements"] = double(elements);
}

void BM_LongRowFanoutsWithin(benchmark::State& state) {
    const ROUTE_DEVICE view(bench_device());
    std::vector<uint32_t> long_rows;
    for (uint32_t node = 0; node < view.size(); ++node)
        if (view.fanouts(node).size() >= 128) long_rows.push_back(node);
    const ROUTE_BOX die{0, 0, view.place_info().get_num_cols() - 1, view.place_info().get_num_rows() - 1};
    int64_t visited = 0;
    for (auto _ : state) {
        for (const uint32_t node : long_rows) {
            int margin = 4;
            const ROUTE_FANOUTS fanouts = view.fanouts(node);
            for (size_t i = 0; i < fanouts.size(); i += STRIDE) {
                const uint32_t fanout = fanouts.begin()[i];
                const ROUTE_BOX box = ROUTE_BOX::at(view.x(fanout), view.y(fanout)).widened(margin, die);
                margin = margin == 64 ? 4 : margin * 2;
                view.for_each_fanout_within(node, box, [&](uint32_t next, std::optional<ROUTE_TILE>) {
                    benchmark::DoNotOptimize(next);
                    ++visited;
                });
            }
        }
    }
    state.SetItemsProcessed(visited);
    state.counters["long_rows"] = double(long_rows.size());
}

}  // namespace

BENCHMARK(BM_BuildRouteDevice)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_LongRowFanoutsWithin)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
