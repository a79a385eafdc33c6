// Placing and routing generated designs of 10^3, 10^4 and 10^5 atoms on the die the host would
// choose for them (die_size_for_design):
// the time of each, the placed wirelength (tiles) and the routed wirelength (routing elements),
// and the routing time per connection, which should grow no faster than the design's span.
//
// Measured (release build, shared 8-core machine at a load average of 4-6, one iteration each;
// die, place, route, connections, time per connection, placed wirelength in tiles, routed
// elements; every route legal):
// - 10^3 atoms: 41 x 36, 0.07 s, 0.49 s, 2,759, 178 us, 13,170, 15,924.
// - 10^4 atoms: 133 x 114, 2.0 s, 9.2 s, 27,534, 336 us, 212,312, 178,263.
// - 10^5 atoms: 406 x 348, 33 s, 123 s, 272,961, 452 us, 2,774,090, 1,901,190.
// The span grows 3.2x and 3.1x per step, the time per connection 1.9x and 1.35x.
// History: the greedy fill went breadth first from the pins until this version; neighbours in the
// netlist then landed far apart (twice the placed wirelength), and the first routing round of
// 10^5 atoms had not ended after 25 minutes (10^4: route 25.7 s, 932 us per connection, placed
// wirelength 437,518).
#include "db/db_cdb_mgr.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"
#include "fitter/fmain/fitter_die_size.h"
#include "fitter/fmain/fitter_placer.h"
#include "fitter/route/fitter_route_chip.h"
#include "project/project_design_generator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

void BM_PlaceAndRouteGeneratedDesign(benchmark::State& state) {
    const int64_t atoms = state.range(0);
    PROJECT_GENERATOR_OPTIONS options;
    options.atoms = uint64_t(atoms);
    options.base_family = 29;
    const DEV_PART_ENUM part = dev_default_part_of_family(DEV_FAMILY_OBDANA);
    const DEV_DEVICE_INFO* part_device = dev_device_info(dev_part_info(part)->device);
    const DIE_SIZE die = die_size_for_design(*project_generate_design(options)->netlist, {part_device->width, part_device->height});
    DMGR_UTILITY::set_current_device(ddb_create_device(part, die.width, die.height));
    std::shared_ptr<const ROUTE_DEVICE> device = ROUTE_DEVICE::of_current_device();
    double place_seconds = 0, route_seconds = 0;
    int64_t placed_length = 0;
    ROUTE_CHIP_RESULT routed;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<PROJECT_DESIGN> design = project_generate_design(options);
        CDB_CHIP_DB_ENTRY chip(29);
        chip.set_atom_netlist(design->netlist.get());
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        PLACER placer(device, *design->netlist);
        if (!placer.place()) state.SkipWithError(placer.problem().c_str());
        const auto placed = std::chrono::steady_clock::now();
        routed = route_chip(chip, "bench", false);
        const auto done = std::chrono::steady_clock::now();
        place_seconds = std::chrono::duration<double>(placed - start).count();
        route_seconds = std::chrono::duration<double>(done - placed).count();
        placed_length = placer.wirelength();
    }
    state.counters["die_width"] = die.width;
    state.counters["die_height"] = die.height;
    state.counters["place_s"] = place_seconds;
    state.counters["route_s"] = route_seconds;
    state.counters["placed_wirelength"] = double(placed_length);
    state.counters["routed_elements"] = double(routed.wire_elements);
    state.counters["connections"] = double(routed.connections);
    state.counters["route_us_per_connection"] = routed.connections ? 1e6 * route_seconds / double(routed.connections) : 0;
    state.counters["connections_per_s"] = route_seconds > 0 ? double(routed.connections) / route_seconds : 0;
    state.counters["legal"] = routed.legal ? 1 : 0;
    DMGR_UTILITY::set_current_device(nullptr);
}
BENCHMARK(BM_PlaceAndRouteGeneratedDesign)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
