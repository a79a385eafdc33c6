// Placing and routing generated designs of 10^3, 10^4 and 10^5 atoms on the die the host would
// choose for them (die_size_for_design):
// the time of each, the placed wirelength (tiles) and the routed wirelength (routing elements),
// and the routing time per connection, which should grow no faster than the design's span.
//
// Measured on the designs of bounded logic depth (release build, one iteration each, the shared
// 8-core machine at a load average of 15-24, so times are loose; die, place, route, connections,
// time per connection, placed wirelength in tiles, routed elements; every route legal):
// - 10^3 atoms: 41 x 36, 0.97 s, 4.5 s, 3,069, 1,478 us, 11,705, 15,917.
// - 10^4 atoms: 126 x 108, 9.6 s, 63.9 s, 30,292, 2,109 us, 189,312, 172,179.
// With the router that re-routes only the sinks passing shared elements and routes nets whose
// regions do not overlap at once (one run, all cores, load average 19-21): 10^3 atoms place
// 0.38 s, route 0.91 s, 297 us per connection, 15,837 routed elements; 10^4 atoms 4.8 s, 21.3 s,
// 704 us, 171,860; both legal, the placements as above.
// 10^5 atoms was not run (it needs more memory than the shared machine had free). At a load of
// 4-6, on the former designs: 10^3 0.07 s, 0.49 s, 178 us; 10^4 2.0 s, 9.2 s, 336 us; 10^5
// 406 x 348, 33 s, 123 s, 272,961 connections, 452 us.
//
// BM_TimingDrivenOnOff: timing-driven placing and routing off / on, family 52 (release build, one
// run each, load average 15-24 on the shared machine, so times are loose): worst setup slack,
// Fmax per clock, routing elements, place + route time.
// - random:3000: -28.3 / -24.9 ns; clk0 43.5 / 49.8 MHz, clk1 53.4 / 66.6 MHz; 49,133 / 49,493
//   (1.01x); 8.1 / 17.6 s.
// - random:10000: -40.2 / -37.6 ns; clk0 25.2 / 29.9 MHz, clk1 23.3 / 25.9 MHz; 171,367 / 171,522
//   (1.00x); 40.8 / 93.1 s.
// - s5378: +2.40 / +3.98 ns; pclk 131.5 / 166.1 MHz; 8,564 / 8,714 (1.02x); 1.7 / 4.7 s.
// - s38584.1: -11.3 / -7.7 ns; pclk 47.0 / 56.5 MHz; 98,367 / 98,987 (1.01x); 30.7 / 78.7 s.
// The generated designs' Fmax no longer falls with their depth (the former designs: random:3000
// 3.4-3.8 MHz, random:10000 0.95-1.05 MHz). The figures above were taken while the delay model
// still loaded the clock network with its fan-out, so clock skew grew with the die (worst hold
// slack -1.4 ns at 10^3, -15 ns at 10^4); without that load: +0.04 ns and -3.1 ns, and the lowest
// Fmax 76 MHz at 10^3, 45 MHz at 10^4, 18 MHz at 10^5 (BM_WholeCompile below).
// The router's criticality exponent decides the run time: with criticality^1 every data sink
// searched exactly and the route took 3 to 8 times as long; squared, sinks below one half keep the
// relaxed search of congestion alone.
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
#include "project/project_design.h"
#include "project/project_design_generator.h"
#include "pti/tsm_pti.h"
#include "tsm/tsm_design.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_sta_constraints.h"

#include "bench_host_compile.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

// Timing-driven placing and routing off and on, side by side on the host's default family: the
// design as the host reads it (a generated design, or a netlist file from the folder that
// KORMUND_BENCH_NETLISTS names), placed and routed on the die the host would choose, then
// analysed in the slow corner against its clocks.
constexpr int TIMING_BENCH_FAMILY = 52;
const char* const TIMING_BENCH_DESIGNS[] = {"random:3000", "random:10000", "s5378.blif", "s38584.1.blif"};

std::string timing_bench_design(int index) {
    const std::string name = TIMING_BENCH_DESIGNS[index];
    if (name.rfind("random:", 0) == 0) return name;
    const char* folder = std::getenv("KORMUND_BENCH_NETLISTS");
    return std::string(folder ? folder : "/work/shared/benchmarks") + "/" + name;
}

void BM_TimingDrivenOnOff(benchmark::State& state) {
    const int design_index = int(state.range(0));
    const bool timing_driven = state.range(1) != 0;
    state.SetLabel(std::string(TIMING_BENCH_DESIGNS[design_index]) + (timing_driven ? " on" : " off"));
    const DEV_PART_ENUM part = dev_default_part_of_family(static_cast<DEV_FAMILY_ENUM>(TIMING_BENCH_FAMILY));
    const DEV_DEVICE_INFO* part_device = dev_device_info(dev_part_info(part)->device);
    double place_seconds = 0, route_seconds = 0;
    ROUTE_CHIP_RESULT routed;
    std::vector<STA_CORNER_SUMMARY> summaries;
    for (auto _ : state) {
        state.PauseTiming();
        PROJECT_LOAD_RESULT loaded = load_project_design(timing_bench_design(design_index), TIMING_BENCH_FAMILY);
        if (!loaded.design) {
            state.SkipWithError(loaded.error.c_str());
            break;
        }
        PROJECT_DESIGN& design = *loaded.design;
        const DIE_SIZE die = die_size_for_design(*design.netlist, {part_device->width, part_device->height});
        DMGR_UTILITY::set_current_device(ddb_create_device(part, die.width, die.height));
        std::vector<STA_CLOCK_CONSTRAINT> clocks;
        for (const PROJECT_CLOCK& c : design.clocks) clocks.push_back({c.name, c.driver_id, c.period_ps});
        sta_set_clock_constraints(clocks);
        CDB_CHIP_DB_ENTRY chip(TIMING_BENCH_FAMILY);
        chip.set_atom_netlist(design.netlist.get());
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        PLACER_OPTIONS options;
        options.timing_driven = timing_driven;
        PLACER placer(ROUTE_DEVICE::of_current_device(), *design.netlist, options);
        if (!placer.place()) state.SkipWithError(placer.problem().c_str());
        const auto placed = std::chrono::steady_clock::now();
        routed = route_chip(chip, "bench", false, timing_driven);
        place_seconds = std::chrono::duration<double>(placed - start).count();
        route_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - placed).count();
        state.PauseTiming();
        TSM_DESIGN::set(design.netlist.get(), chip.get_routing());
        TDB_MANAGER::get()->delete_tdb_netlist();
        PTI_DELAY_ANNOTATOR(nullptr, true).start(INVOKE_MODE_POST_FIT, false, sta_get_default_timing_models(false, nullptr).front(), false);
        sta_full_update_timing();
        summaries = sta_get_corner_summaries();
        TDB_MANAGER::get()->delete_tdb_netlist();
        TSM_DESIGN::clear();
        DMGR_UTILITY::set_current_device(nullptr);
        state.ResumeTiming();
    }
    state.counters["place_s"] = place_seconds;
    state.counters["route_s"] = route_seconds;
    state.counters["routed_elements"] = double(routed.wire_elements);
    state.counters["legal"] = routed.legal ? 1 : 0;
    if (!summaries.empty()) {
        state.counters["worst_setup_ps"] = summaries.front().worst_setup;
        for (const STA_CLOCK_FMAX& clock : summaries.front().fmax)
            if (clock.constrained) state.counters["fmax_mhz_" + clock.name] = clock.fmax_mhz;
    }
}
BENCHMARK(BM_TimingDrivenOnOff)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// BM_WholeCompile: whole compiles of generated designs through kormund_fit on the host's default
// family, on one, two, four and eight threads (kormund_threads) and on all cores (the host's
// default); the tables compare one thread with all cores, and every run's placement and routing
// files must be those of the others. After the
// benchmarks, a table per size gives every stage's time (stages under 1% of the wall time
// together), the time outside the stages (making the device, reading the design, exit), the wall
// time, time per atom, peak resident memory, worst setup slack, lowest Fmax and the routing's
// over-used elements and unrouted sinks: on one thread, on all cores, their ratio, and the ratios
// to the reference figures below (one thread, before the device, placer and router were
// reworked, on the generator's designs of that time, whose logic depth grew with their size;
// release build, median of 3 runs on a shared 8-core machine). Then the figures the scaling work
// is judged by: at 10^5 atoms the wall time against the reference (at most a third on one
// thread, a sixth on all cores), the peak memory per atom (at most 30 KB), the time per atom from
// 10^3 to 10^5 atoms (within 1.5x), legal routing and the worst setup slack beside the reference
// router's, the one-thread wall time (at most 50 s), the route stage on all cores against one
// thread (at most a third) and, at 10^3 atoms, all cores no slower than one thread. With
// repetitions, every figure is the median.
// The 10^5-atom cases take minutes and about 6 GB each, so a run without --benchmark_filter
// leaves them out: --benchmark_filter=WholeCompile runs the whole compiles at all three sizes,
// --benchmark_filter=all every case.
// The latest run (release build, the 8-core machine idle, load 1.6 falling from a test run before;
// one thread / all cores), with the first routing round's wide nets of few sinks (regions of a
// tenth of the die) routed apart, all at once against the state the round found: 10^3 wall 0.37
// / 0.39 s (1.06, medians of five; that size routes on one thread and does not route apart, so
// the machine's swing); 10^4 wall 5.2 / 2.4 s, route 2.3 / 1.0 s; 10^5 place 8.4 / 9.8 s, route
// 23.4 / 9.5 s (0.41), finalize 3.1 / 3.4 s, outside the stages 12.7 / 4.9 s, wall 48.8 / 29.2 s
// (8 threads 24.4 s), peak 29.5 / 29.9 KB per atom; placement and routing identical on 1, 2, 4, 8
// threads and all cores at every size. That all-core compile ran slow throughout (place 9.8 s
// against 8.4 s on one thread); kormund_fit --design random:100000 just before, this build and
// the one before alternated (one thread / all cores, route stage): 29.7 / 8.3 s against 29.3 /
// 11.0 s; the hour before, in runs not paired: this build 24.3 / 9.7 and 23.8 / 9.2 s, the one
// before 24.3 to 25.4 / 10.3 to 10.5 s. The first
// round fell from 4.9 to 3.7 s on all cores (its wide nets 0.3 s); the route's expansions 28.93 M
// -> 28.68 M, routings 117,964 -> 118,291, rounds 14 -> 15; worst setup slack -57.64 -> -57.58 ns.
// The run before (release build, the 8-core machine idle, load 1.7 to 2.0; one thread / all
// cores), with the routing view's element delays read from a table by kind and variation step,
// the route stage's work before, between and after its rounds (the nets' element states, the
// changed delays and their timing edges, the criticalities' entries, the trees' counts, the
// routing records' pages) done on the workers, the routing's new nodes entering its tables a
// run at a time with their cache lines asked for ahead, and finalize's kept-routing check
// skipping the walk for a sink that hangs from its source: 10^3 wall 0.55 / 0.43 s (0.79,
// medians of five); 10^4 wall 6.7 / 2.6 s, route 3.5 / 1.3 s; 10^5 place 8.3 / 6.6 s, route
// 24.5 / 9.1 s (0.37: the all-core stage 0.9 s shorter than in the run before, the one-thread
// one 3.9 s shorter, most of that the machine's faster hour), finalize 3.1 / 3.0 s, outside the
// stages 12.8 / 4.3 s, wall 49.98 / 24.5 s (target 50 s on one thread), peak 29.4 / 29.8 KB per
// atom; placement and routing identical on 1, 2, 4, 8 threads and all cores at every size, and
// the same as the run before's build (the outputs did not change). A second run right after
// (load 1.8 to 2.5): 10^5 place 7.7 / 7.2 s, route 23.3 / 10.1 s (0.43), finalize 3.2 / 2.2 s,
// outside the stages 12.6 / 4.7 s, wall 48.1 / 25.5 s, peak 29.4 / 29.8 KB per atom; 10^3 wall
// 0.36 / 0.33 s (0.89). The all-core route stage swings by a second between runs; its first
// round, whose wide nets wait for one another's regions, is what keeps it above a third.
// The run before that (release build, the 8-core machine's load 4.4 falling as other work ended; one
// thread / all cores), with a window's sink whose path no longer joined the tree searched for in
// the next window rather than at once on its net's thread, and the routing's binding to an
// unchanged netlist kept: 10^3 wall 0.55 / 0.43 s (0.78, medians of five); 10^4 wall 6.3 / 2.6 s,
// route 3.2 / 1.4 s; 10^5 place 11.2 / 6.4 s, route 28.4 / 10.0 s (0.35), finalize 3.3 / 2.3 s,
// outside the stages 17.0 / 5.0 s, wall 61.2 / 24.9 s (target 50 s on one thread), peak 29.5 /
// 29.7 KB per atom; placement and routing identical on 1, 2, 4, 8 threads and all cores at every
// size. The route stage's 29.1 M expansions at 10^5 fell by 0.6%; its rounds and routings per
// net stayed (14, 117,964), and so did every timing figure.
// The run before that (release build, the 8-core machine idle, load 1.0 to 2.8; one thread / all
// cores), with the 10^3 cases repeated five times, the route graph's rows written straight as
// their 2-byte entries, the routing view's tiles kept as runs of node ids and its long rows'
// fanouts within a box read from a bit set, and the closing timing summary no longer rebuilding
// an unchanged timing netlist: 10^3 wall 0.43 / 0.35 s (0.82); 10^4 wall 4.8 / 3.0 s; 10^5 place
// 12.2 / 9.7 s, route 34.4 / 11.4 s (0.33), finalize 5.3 / 3.5 s, outside the stages 20.2 / 6.1
// s, wall 74.1 / 32.5 s (target 50 s on one thread), peak 29.5 / 29.8 KB per atom; placement and
// routing identical on 1, 2, 4, 8 threads and all cores at every size. The machine's one-thread
// speed swung that hour: kormund_fit --design random:100000 on one thread, idle (load about 1),
// back to back, gave 71.9 and 57.0 s for this build and 71.5 and 70.2 s for the one before, whose
// all-core route stage was 11.9 s against this build's 11.6 s; the 0.33 above rests on a slow
// one-thread run, and the run before's one-thread route of 25.9 s puts the ratio at 0.44.
// Before those, with idle workers polling a millisecond for a large net's next window
// before they sleep, the route's nets found on the workers, the routing's tables sized before it
// is written, the router's nets freed on the workers and the partitions' shares of the routing
// made at once with a memo by node id (load 2.1 to 2.4): 10^3 wall 0.43 / 0.53 s (1.24, one run
// each); 10^4 wall 4.9 / 3.6 s; 10^5 place 8.6 / 7.9 s, route 27.7 / 13.3 s (0.48), finalize 3.8
// / 2.6 s, outside the stages 14.9 / 6.3 s, wall 56.4 / 31.9 s, peak 29.5 / 29.7 KB per atom.
// Just before, idle, kormund_fit --design random:100000 on all cores / one thread: route 11.4 /
// 25.9 s (0.44), wall 30.4 / 51.6 s, peak 3,001,988 / 2,950,448 KB. Of the 11.4 s, the first round
// takes 5.5 s, the last 2.0 s of it the two clock nets (9,171 and 27,224 sinks), the rounds after
// it 2.9 s, writing the routing 0.7 s.
// Earlier, after a large tree's searches came to ask a set of its elements instead of
// closing each of them in their box first, and the routing view to index the fanouts of its long
// rows (die-wide clock lines) by tile (release build; the 8-core machine's load falling from 5 to
// 3 as other work ended; one thread / all cores): 10^3 wall 0.47 / 0.43 s (0.92); 10^4 wall 6.4 /
// 4.0 s; 10^5 place 12.1 / 9.5 s, route 34.2 / 14.0 s (0.41; target 0.33), finalize 5.7 / 3.6 s,
// outside the stages 22.8 / 6.7 s, wall 77.0 / 35.5 s (target 50 s on one thread), peak 29.5 /
// 29.8 KB per atom; placement and routing identical on 1, 2, 4, 8 threads and all cores at every
// size. Right after, idle (load 1.8 to 2.3), kormund_fit --design random:100000 on one thread /
// all cores: place 8.1 / 7.4 s, route 26.1 / 12.2 s (0.47), finalize 3.9 / 3.0 s, wall 55.4 /
// 29.3 s, peak 2,956,672 / 2,971,076 KB, the same routing file. The build before these changes,
// in this bench on the idle machine the evening before: route 37.7 / 19.5 s, wall 68.6 / 40.2 s,
// place 9.1 / 8.0 s, outside the stages 16.0 / 7.2 s. The die-wide
// clock net (27,224 sinks) had spent a few hundred microseconds a search, for some 70
// expansions, walking its tree of 42,515 elements and the clock lines' rows of about 25,700
// fanouts each.
// With a routing of fewer than 8,192 sinks run on one thread: one run of
// --benchmark_filter=WholeCompile on the shared machine at a load average of 13 to 19 (six other
// sessions building and testing, so times are loose; one thread / all cores): 10^3 route 0.32 /
// 0.25 s, wall 0.97 / 0.67 s; 10^4 route 4.3 / 3.4 s, wall 9.5 / 6.1 s; 10^5 route 108 / 62 s
// (0.58; target 0.33), wall 164 / 97 s (target 50 s on one thread), peak 2.82 / 2.86 GB (29.5 /
// 30.0 KB per atom); placement and routing files identical on 1, 2, 4, 8 threads and all cores at
// every size. Right after, at a load of 5 to 6, kormund_fit --design random:100000:1 on one thread
// / all cores: route 68.7 / 42.2 s (0.61), wall 121 / 66 s, user 110 / 106 s, peak 2.82 / 2.86 GB;
// the same routing file. The route stage's first round still waits on the chain of wide nets whose regions
// overlap one another (a net's searches share one set of labels, so its sinks are searched one
// after another).
// With a routing of fewer than 24,576 sinks on one thread and the nets of 64 sinks or more
// searching for windows of 16 sinks at once (idle workers helping): one run of
// --benchmark_filter='WholeCompile/atoms:(1000|100000)/' at a load average of 25 to 35 (four other
// sessions building and compiling, so times are loose; one thread / all cores): 10^5 route 263 /
// 133 s (0.51; target 0.33), wall 442 / 188 s, peak 2.82 / 2.89 GB (29.6 / 30.3 KB per atom);
// 10^3 wall 0.73 of one thread; placement and routing files identical on 1, 2, 4, 8 threads and
// all cores at both sizes. Right after, kormund_fit --design random:100000 on all cores, this build
// / the one before: peak 3,015,876 / 2,985,616 KB (30.2 / 29.9 KB per atom), route 118 / 103 s.
// What limits the route stage is a round's longest chain of nets each waiting for an earlier one
// whose region overlaps its own: with each net's time on one thread, random:30000's first round
// takes 10.1 s of work on a chain of 2.8 s (its two clock nets 1.4 s of it, searched in windows
// now) and s38584.1's 2.6 s on 1.8 s (618 nets of one to five sinks whose regions cover a tenth of
// the die), so threads pay at most 3.6 and 1.4 times there.
// One run of --benchmark_filter=WholeCompile (release build, the 8-core machine otherwise idle;
// one thread / all cores; the ratio to the reference in brackets), with the die's edge passes run
// in order without ranks on one thread, the annealer judging a move's fit before taking anything,
// the router dropping neighbours outside its box by the rows' tile steps, the route-device view's
// reach read from those steps, the slacks of every edge read in one pass between rounds, the
// router's state array and (through the host's restart) the heap in 2 MB pages:
// - 10^3 atoms: place 0.05 / 0.04 s, route 0.25 / 0.42 s, wall 0.61 / 0.63 s (0.43 / 0.45),
//   peak 0.05 GB (49 / 52 KB per atom), worst setup -11.47 ns.
// - 10^4 atoms: place 0.7 / 0.6 s, route 3.2 / 1.4 s, outside the stages 1.5 / 0.5 s, wall
//   6.2 / 2.8 s (0.33 / 0.15), peak 0.28 / 0.28 GB (29 / 29 KB per atom), worst setup -20.81 ns.
// - 10^5 atoms: post_plan_ops 3.3 / 0.8 s, place 8.0 / 6.1 s, route 34.8 / 17.4 s, finalize
//   4.0 / 3.2 s, outside the stages 15.4 / 5.5 s, wall 66.5 / 34.1 s (0.20 / 0.10; targets
//   0.33 / 0.167), peak 2.69 / 2.72 GB (28.2 / 28.5 KB per atom; target 30), worst setup
//   -55.45 ns; time per atom 1.09x that of 10^3 on one thread (target 1.5x) and 0.54x on all
//   cores. Every routing legal.
//   This VM was at its fastest in that run. A one-thread run of 10^3 and 10^5 ten minutes
//   before, while it was slow: 0.73 s and 100.7 s, 1.37x. Between the two, one-thread compiles
//   of random:100000 through kormund_fit, the build before these changes and this one
//   alternately (wall s, user + system s, minor page faults): before 85.2, 85.2, 543 thousand and
//   83.3, 83.2, 548 thousand; now 77.6, 77.6, 137 thousand and 78.1, 78.1, 137 thousand; this
//   build with the heap in 4 KB pages (GLIBC_TUNABLES=glibc.malloc.hugetlb=0) 91.1 and 75.2 s,
//   system time 6.1 and 6.7 s against 4.2 and 4.5 s with 2 MB pages. Peak 2.67 -> 2.69 GB.
// The run before, with 12-byte forward search labels, 16-byte routing element records, the
// router's buffers kept per thread and the element kinds' catalogue read by index:
// - 10^3 atoms: place 0.07 / 0.08 s, route 0.24 / 0.52 s, wall 0.59 / 0.83 s (0.42 / 0.60),
//   peak 0.04 GB (47 / 48 KB per atom), worst setup -11.47 ns.
// - 10^4 atoms: place 0.8 / 0.7 s, route 2.9 / 1.7 s, outside the stages 1.5 / 0.6 s, wall
//   5.9 / 3.5 s, peak 0.27 / 0.27 GB (29 / 29 KB per atom), worst setup -20.81 ns.
// - 10^5 atoms: post_plan_ops 5.7 / 1.2 s, place 15.8 / 11.5 s, route 53.2 / 21.4 s, finalize
//   6.6 / 4.7 s, outside the stages 17.5 / 7.8 s, wall 100.2 / 48.1 s (0.30 / 0.15; targets
//   0.33 / 0.167), peak 2.67 / 2.70 GB (28.0 / 28.3 KB per atom; target 30), worst setup
//   -55.45 ns; time per atom 1.70x that of 10^3 on one thread (target 1.5x) and 0.58x on all
//   cores. Every routing legal. Every stage of the one-thread 10^5 run took 10-35% longer than in
//   the run below, post_plan_ops and place too, which these changes barely touch: this VM's drift.
//   A one-thread run of 10^3 and 10^5 right after, on the quiet machine: wall 0.53 s and 83.5 s
//   (0.25 of the reference), outside the stages 16.0 s at 10^5, peak 2.67 GB; time per atom 1.58x.
// The run before (load average 7 falling to 2 at the start):
// - 10^3 atoms: place 0.06 / 0.06 s, route 0.23 / 0.49 s, wall 0.55 / 0.76 s (0.39 / 0.54),
//   peak 0.05 GB (55 / 55 KB per atom), worst setup -11.47 ns.
// - 10^4 atoms: place 1.2 / 0.8 s, route 4.8 / 1.8 s, outside the stages 2.2 / 0.7 s, wall
//   9.6 / 3.7 s (0.51 / 0.19; the one-thread run met the load's tail), peak 0.33 / 0.34 GB
//   (35 / 36 KB per atom), worst setup -20.81 ns.
// - 10^5 atoms: post_plan_ops 5.0 / 1.2 s, place 12.5 / 11.7 s, route 47.1 / 27.8 s, finalize
//   4.8 / 3.7 s, outside the stages 17.1 / 8.6 s, wall 87.5 / 54.4 s (0.27 / 0.165; targets
//   0.33 / 0.167), peak 3.28 / 3.30 GB (34 / 35 KB per atom; target 30), worst setup -55.45 ns;
//   time per atom 1.58x that of 10^3 on one thread and 0.72x on all cores (target 1.5x). Every
//   routing legal.
// Runs of the same build right after: 10^5 wall 115.5 / 46.8 s (every stage of the one-thread
// run a third slower), then 93.1 s on one thread with 10^3 at 0.61 s (1.52x); this VM's speed
// drifts by a quarter within minutes, so single runs compare loosely.
// In this build (as in the run before) the exact searches overrate the wires' share of the distance
// to go by 1.05, the congestion state takes 8 bytes an element and the delay annotator sums each
// routing tree once per corner; new since: the die-wide clock nets take their turns after a round's
// other nets, so that the others no longer wait for them with the cores idle; between rounds only
// the connections whose delay changed are set again and the nets are weighed on all cores; a net's
// routing is written from the first element not yet written; an edge's graph type and the edges
// kept aside are found without searching the whole aside list; the searches fetch rows and records
// ahead of use; the routing view goes before the closing analysis and the host keeps two malloc
// heaps for all threads (per-thread heaps added about 150 MB on all cores). The peak now falls at
// the end of the route stage (die, routing view, congestion state, search labels and the placer's
// leftovers all live).
// The run before (the same idle machine): 10^3 wall 0.63 / 0.92 s; 10^4 route 4.0 / 2.0 s, wall
// 7.3 / 3.7 s, peak 0.33 / 0.35 GB; 10^5 post_plan_ops 4.6 / 1.1 s, place 14.5 / 10.1 s, route
// 59.0 / 35.4 s, finalize 4.9 / 4.6 s, outside the stages 18.6 / 9.3 s, wall 102.7 / 61.8 s, peak
// 3.27 / 3.46 GB, worst setup -55.50 ns, time per atom 1.63x / 0.67x that of 10^3; and before it
// wall 118 / 67.9 s, peak 3.44 / 3.56 GB. Earlier runs:
// 10^5 wall 181 / 86.6 s (before relaxed searches gave way to shared elements), 186 / 92.2 s (the
// placement made twice per compile), 226 / 79.6 s (worst setup -575.7 ns while the delay model
// loaded the buffered clock network with its fan-out) and 220 / 118 s. This VM runs some hours
// about twice as slow as others, so figures taken on different days compare loosely.
// The earlier device and placer rework measured their parts alone, outside this bench (release
// build, CPU seconds at a load average of 20 on the shared machine), random:10000 of the former
// generator on its 126 x 108 die, before / after: making the device 6.22 / 4.55, the instance tree of its sites 1.38 / 0.31,
// placing 3.64 / 2.83; peak resident memory 0.77 / 0.64 GB; the same placement. The 406 x 348 die
// of 10^5 atoms alone (wall seconds, load average 22 before, 13 after): device 326 / 177, routing
// view 114 / 51, instance tree 116 / 5.4, the whole process 588 (freeing at exit) / 237 (ending
// without freeing; 115 CPU seconds), peak resident memory 7.9 / 6.6 GB.
struct COMPILE_REFERENCE {
    int64_t atoms;
    double place_s, route_s, finalize_s, wall_s, outside_s, peak_gb;
    // The worst over the corners, by the router of the time the generator's depth was bounded,
    // on the bounded designs; NaN where not measured.
    double worst_setup_ns;
};
constexpr COMPILE_REFERENCE COMPILE_REFERENCES[] = {
    {1000, 0.36, 0.60, 0.04, 1.4, 0.5, 0.10, -15.121},
    {10000, 4.2, 8.4, 0.36, 18.9, 6.1, 0.95, -44.837},
    {100000, 112, 118, 10.0, 329, 110, 9.0, NAN},  // outside the stages: 74 to 145 s, the middle taken
};
constexpr int64_t LARGEST_COMPILE = 100000;
constexpr double TARGET_WALL_ONE_THREAD = 1.0 / 3, TARGET_WALL_ALL_CORES = 1.0 / 6, TARGET_KB_PER_ATOM = 30,
                 TARGET_TIME_PER_ATOM_GROWTH = 1.5;
// At the largest size: the one-thread wall time in seconds, and the route stage on all cores
// against one thread; at the smallest, all cores no slower than one thread.
constexpr double TARGET_ONE_THREAD_WALL_S = 50, TARGET_ROUTE_ALL_CORES = 1.0 / 3, TARGET_SMALL_ALL_CORES = 1;

using COMPILE_FIGURE = std::function<double(const HOST_COMPILE_FIGURES&)>;  // NaN when the run lacks it

// Every compile run, by atoms and thread count (0: all cores), each repetition.
std::map<std::pair<int64_t, int>, std::vector<HOST_COMPILE_FIGURES>> g_compiles;

double or_nan(const auto& figure) { return figure ? double(*figure) : NAN; }

// The median of one figure over the repetitions of a case; nullopt when no run has it.
std::optional<double> median_figure(int64_t atoms, int threads, const COMPILE_FIGURE& figure) {
    const auto runs = g_compiles.find({atoms, threads});
    if (runs == g_compiles.end()) return std::nullopt;
    std::vector<double> values;
    for (const HOST_COMPILE_FIGURES& run : runs->second)
        if (const double value = figure(run); !std::isnan(value)) values.push_back(value);
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string figure_text(std::optional<double> value) { return value && !std::isnan(*value) ? fmt::format("{:.4g}", *value) : "-"; }
std::string ratio_text(std::optional<double> value, std::optional<double> base) {
    return value && base && *base != 0 ? fmt::format("{:.2f}", *value / *base) : "-";
}

void print_compile_columns(const std::string& name, const std::string& one, const std::string& all, const std::string& all_one,
                           const std::string& ref, const std::string& one_ref, const std::string& all_ref) {
    fmt::print("  {:<30} {:>10} {:>10} {:>8} {:>10} {:>8} {:>8}\n", name, one, all, all_one, ref, one_ref, all_ref);
}

void print_compile_row(const std::string& name, int64_t atoms, const COMPILE_FIGURE& figure, double reference = 0) {
    const std::optional<double> one = median_figure(atoms, 1, figure), all = median_figure(atoms, 0, figure);
    const std::optional<double> ref = reference > 0 ? std::optional(reference) : std::nullopt;
    print_compile_columns(name, figure_text(one), figure_text(all), ratio_text(all, one), figure_text(ref),
                          ratio_text(one, ref), ratio_text(all, ref));
}

COMPILE_REFERENCE reference_of(int64_t atoms) {
    for (const COMPILE_REFERENCE& r : COMPILE_REFERENCES)
        if (r.atoms == atoms) return r;
    return {atoms, 0, 0, 0, 0, 0, 0, NAN};
}

// The stages the compiles of this size ran, in run order.
std::vector<std::string> stage_names(int64_t atoms) {
    std::vector<std::string> names;
    for (const auto& [atoms_threads, runs] : g_compiles) {
        if (atoms_threads.first != atoms) continue;
        for (const auto& stage : runs.front().stages)
            if (std::find(names.begin(), names.end(), stage.first) == names.end()) names.push_back(stage.first);
    }
    return names;
}

COMPILE_FIGURE wall_s() { return [](const HOST_COMPILE_FIGURES& f) { return f.wall_s; }; }
COMPILE_FIGURE stage_s(const std::string& name) { return [name](const HOST_COMPILE_FIGURES& f) { return f.stage_s(name); }; }
COMPILE_FIGURE ms_per_atom(int64_t atoms) { return [atoms](const HOST_COMPILE_FIGURES& f) { return 1e3 * f.wall_s / double(atoms); }; }
COMPILE_FIGURE worst_setup_ns() { return [](const HOST_COMPILE_FIGURES& f) { return or_nan(f.worst_setup_ps) / 1e3; }; }
COMPILE_FIGURE kb_per_atom(int64_t atoms) {
    return [atoms](const HOST_COMPILE_FIGURES& f) { return f.peak_gb * 1024 * 1024 / double(atoms); };
}

void print_compile_table(int64_t atoms) {
    const COMPILE_REFERENCE ref = reference_of(atoms);
    fmt::print("\nrandom:{}\n", atoms);
    print_compile_columns("figure", "one thread", "all cores", "all/one", "reference", "one/ref", "all/ref");
    const std::map<std::string, double> stage_references = {{"place", ref.place_s}, {"route", ref.route_s}, {"finalize", ref.finalize_s}};
    const double wall = std::max(median_figure(atoms, 1, wall_s()).value_or(0), median_figure(atoms, 0, wall_s()).value_or(0));
    std::vector<std::string> small_stages;
    for (const std::string& name : stage_names(atoms)) {
        const COMPILE_FIGURE seconds = stage_s(name);
        if (std::max(median_figure(atoms, 1, seconds).value_or(0), median_figure(atoms, 0, seconds).value_or(0)) < 0.01 * wall) {
            small_stages.push_back(name);
            continue;
        }
        const auto known = stage_references.find(name);
        print_compile_row("stage " + name + " s", atoms, seconds, known == stage_references.end() ? 0 : known->second);
    }
    print_compile_row(std::to_string(small_stages.size()) + " other stages s", atoms, [small_stages](const HOST_COMPILE_FIGURES& f) {
        double seconds = 0;
        for (const std::string& name : small_stages) seconds += f.stage_s(name);
        return seconds;
    });
    print_compile_row("outside the stages s", atoms, [](const HOST_COMPILE_FIGURES& f) { return f.outside_stages_s(); }, ref.outside_s);
    print_compile_row("wall s", atoms, wall_s(), ref.wall_s);
    print_compile_row("ms per atom", atoms, ms_per_atom(atoms), 1e3 * ref.wall_s / double(atoms));
    print_compile_row("peak memory GB", atoms, [](const HOST_COMPILE_FIGURES& f) { return f.peak_gb; }, ref.peak_gb);
    print_compile_row("KB per atom", atoms, kb_per_atom(atoms), ref.peak_gb * 1024 * 1024 / double(atoms));
    print_compile_row("worst setup slack ns", atoms, worst_setup_ns());
    print_compile_row("lowest Fmax MHz", atoms, [](const HOST_COMPILE_FIGURES& f) { return or_nan(f.lowest_fmax_mhz); });
    print_compile_row("over-used routing elements", atoms, [](const HOST_COMPILE_FIGURES& f) { return or_nan(f.overused_elements); });
    print_compile_row("unrouted sinks", atoms, [](const HOST_COMPILE_FIGURES& f) { return or_nan(f.unrouted_sinks); });
}

// By size: whether every compile's placement and routing files were byte for byte those of the
// others, over every thread count and repetition.
std::map<int64_t, std::string> placement_and_routing_agree() {
    std::map<int64_t, std::set<std::optional<uint64_t>>> digests;
    std::map<int64_t, std::set<int>> thread_counts;
    for (const auto& [atoms_threads, runs] : g_compiles) {
        thread_counts[atoms_threads.first].insert(atoms_threads.second);
        for (const HOST_COMPILE_FIGURES& run : runs) digests[atoms_threads.first].insert(run.place_route_digest);
    }
    std::map<int64_t, std::string> verdicts;
    for (const auto& [atoms, seen] : digests) {
        std::string counts;
        for (const int threads : thread_counts[atoms]) counts += (counts.empty() ? "" : ", ") + (threads ? std::to_string(threads) : "all");
        const bool identical = seen.size() == 1 && *seen.begin();
        verdicts[atoms] = fmt::format("{} ({} threads)", identical ? "identical" : !*seen.begin() ? "files missing" : "they differ", counts);
    }
    return verdicts;
}

// The figures the scaling work is judged by, from the largest size that ran.
void print_compile_checks() {
    const int64_t smallest = g_compiles.begin()->first.first, largest = g_compiles.rbegin()->first.first;
    const COMPILE_REFERENCE ref = reference_of(largest);
    const auto at = [&](int threads, const COMPILE_FIGURE& figure) { return median_figure(largest, threads, figure); };
    fmt::print("\nChecks at {} atoms{} [targets]:\n", largest,
               largest == LARGEST_COMPILE ? "" : fmt::format(" (the targets are for {}, which --benchmark_filter=WholeCompile runs)", LARGEST_COMPILE));
    fmt::print("  wall time against the reference: {} on one thread [at most {:.2f}], {} on all cores [at most {:.2f}]\n",
               ratio_text(at(1, wall_s()), ref.wall_s), TARGET_WALL_ONE_THREAD, ratio_text(at(0, wall_s()), ref.wall_s),
               TARGET_WALL_ALL_CORES);
    fmt::print("  peak memory per atom: {} KB on one thread, {} KB on all cores [at most {}]\n",
               figure_text(at(1, kb_per_atom(largest))), figure_text(at(0, kb_per_atom(largest))), TARGET_KB_PER_ATOM);
    if (smallest != largest)
        fmt::print("  time per atom at {} against {} atoms: {} on one thread, {} on all cores [at most {}]\n", largest, smallest,
                   ratio_text(at(1, ms_per_atom(largest)), median_figure(smallest, 1, ms_per_atom(smallest))),
                   ratio_text(at(0, ms_per_atom(largest)), median_figure(smallest, 0, ms_per_atom(smallest))),
                   TARGET_TIME_PER_ATOM_GROWTH);
    int64_t overused = 0, unrouted = 0, unchecked = 0;
    for (const auto& [atoms_threads, runs] : g_compiles) {
        for (const HOST_COMPILE_FIGURES& run : runs) {
            unchecked += !run.overused_elements;
            overused += run.overused_elements.value_or(0);
            unrouted += run.unrouted_sinks.value_or(0);
        }
    }
    fmt::print("  routing of every compile: {} over-used elements, {} unrouted sinks, {} compiles without a routing file [0, 0, 0]\n",
               overused, unrouted, unchecked);
    fmt::print("  worst setup slack: {} ns on one thread, {} ns on all cores [no worse than the reference router's {} ns]\n",
               figure_text(at(1, worst_setup_ns())), figure_text(at(0, worst_setup_ns())), figure_text(ref.worst_setup_ns));
    const COMPILE_FIGURE route_s = stage_s("route");
    fmt::print("  one-thread wall time: {} s [at most {}]; route stage on all cores against one thread: {} [at most {:.2f}]\n",
               figure_text(at(1, wall_s())), TARGET_ONE_THREAD_WALL_S, ratio_text(at(0, route_s), at(1, route_s)), TARGET_ROUTE_ALL_CORES);
    fmt::print("  wall time on all cores against one thread at {} atoms: {} [at most {:.2f}]\n", smallest,
               ratio_text(median_figure(smallest, 0, wall_s()), median_figure(smallest, 1, wall_s())), TARGET_SMALL_ALL_CORES);
    for (const auto& [atoms, verdict] : placement_and_routing_agree())
        fmt::print("  placement and routing of {} atoms on every thread count run: {} [identical]\n", atoms, verdict);
}

void BM_WholeCompile(benchmark::State& state) {
    const int64_t atoms = state.range(0);
    const int threads = int(state.range(1));
    state.SetLabel(threads > 0 ? std::to_string(threads) + " thread(s)" : "all cores");
    std::vector<std::string> args;
    if (threads > 0) args = {"--ini", "kormund_threads=" + std::to_string(threads)};
    HOST_COMPILE_FIGURES figures;
    for (auto _ : state) figures = host_compile("random:" + std::to_string(atoms), args);
    g_compiles[{atoms, threads}].push_back(figures);
    if (!figures.ok) state.SkipWithError("the compile failed");
    state.counters["wall_s"] = figures.wall_s;
    state.counters["outside_s"] = figures.outside_stages_s();
    state.counters["peak_gb"] = figures.peak_gb;
    state.counters["worst_setup_ns"] = or_nan(figures.worst_setup_ps) / 1e3;
    state.counters["legal"] = figures.overused_elements == 0 && figures.unrouted_sinks == 0;
}
// A compile of 10^3 atoms takes about half a second, within the spread of one run on a shared
// machine: its cases are repeated and their figures are medians.
constexpr int SMALL_COMPILE_REPETITIONS = 5;
BENCHMARK(BM_WholeCompile)
    ->ArgsProduct({{1000}, {1, 2, 4, 8, 0}})
    ->ArgNames({"atoms", "threads"})
    ->Iterations(1)
    ->Repetitions(SMALL_COMPILE_REPETITIONS)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_WholeCompile)
    ->ArgsProduct({{10000, LARGEST_COMPILE}, {1, 2, 4, 8, 0}})
    ->ArgNames({"atoms", "threads"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::GetBenchmarkFilter().empty()) benchmark::SetBenchmarkFilter(fmt::format("-{}", LARGEST_COMPILE));
    benchmark::RunSpecifiedBenchmarks();
    if (!g_compiles.empty()) {
        std::set<int64_t> sizes;
        for (const auto& compiles : g_compiles) sizes.insert(compiles.first.first);
        for (const int64_t atoms : sizes) print_compile_table(atoms);
        print_compile_checks();
    }
    benchmark::Shutdown();
    return 0;
}
