// Placing and routing generated designs of 10^3, 10^4 and 10^5 atoms on the die the host would
// choose for them (die_size_for_design):
// the time of each, the placed wirelength (tiles) and the routed wirelength (routing elements),
// and the routing time per connection, which should grow no faster than the design's span.
//
// Measured (release build, shared 8-core machine at a load average of about 6):
// - 10^3 atoms (die 41 x 36): place 0.13 s, route 2.03 s, 2,759 connections, 736 us per
//   connection, placed wirelength 14,176 tiles, 19,144 routed elements, legal.
//   kormund_fit random:1000 (family 52, seeds 1-3): legal after 10-15 rounds, route 1.8-2.0 s
//   (3.0-3.2 s before the searches were weighted).
// - 10^4 atoms (kormund_fit random:10000, family 52, die 133 x 114, 27,555 connections): place
//   11.6 s; not legal: the first round takes 3.3 s (120 us per search against 54 us at 10^3, for
//   a span 3.2 times as wide), later rounds 10-30 s, and the shared elements fall from 26,855 to
//   about 14,000 by round 7 and stay there. The placement fills about 60% of the die and uses 85-93%
//   of the wires there while the rest stays empty, so the router finds no legal way through.
//   That was with a generator that drew a tenth of all inputs from anywhere in the design; now
//   it draws 1% from anywhere and 9% from the last 1,024 signals. With it kormund_fit random:3000
//   (family 52) routes legally in 23 s (it stalled at ~900 shared elements before), and
//   random:10000 places in ~10 s; its route (like that of random:5000 after 13 minutes) did
//   not finish within 30 minutes.
// - 10^5 atoms: not run, since 10^4 does not route legally yet.
#include "db/db_cdb_mgr.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dev_family.h"
#include "fitter/fitter_die_size.h"
#include "fitter/fitter_placer.h"
#include "fitter/fitter_route_chip.h"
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
