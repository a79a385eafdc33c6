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
//
// BM_TimingDrivenOnOff: timing-driven placing and routing off / on, family 52 (release build, one
// run each, load average above 20 on the shared machine, so times are loose): worst setup slack,
// Fmax per clock, routing elements, place + route time.
// - random:3000: -302.7 / -273.9 ns; clk0 3.44 / 3.80 MHz, clk1 3.38 / 3.77 MHz; 52,767 / 55,707
//   (1.06x); 28.7 / 30.0 s.
// - random:10000: -1083.2 / -980.1 ns; clk0 0.947 / 1.047 MHz, clk1 0.946 / 1.046 MHz;
//   183,775 / 195,235 (1.06x); 79.2 / 71.3 s.
// - s5378: +1.78 / +3.78 ns; pclk 121.7 / 160.7 MHz; 8,561 / 8,846 (1.03x); 2.4 / 1.1 s.
// - s38584.1: -12.6 / -7.8 ns; pclk 44.2 / 56.3 MHz; 98,970 / 99,227 (1.00x); 40.0 / 17.0 s.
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

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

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

// BM_WholeCompile: whole compiles of generated designs through kormund_fit (the host next to this
// program, or the one KORMUND_FIT names) on the host's default family, on one thread
// (kormund_threads=1) and on all cores: the place, route and finalize stages' times, the wall time
// and the part of it outside every stage (making the device, reading the design, exit), time per
// atom and the peak resident memory of the compile, each also as a ratio (suffix _x) to the
// reference figures below, measured on one thread before the device, placer and router were
// reworked (release build, median of 3 runs on a shared 8-core machine).
// One run on the reworked device and placer (release build, one thread, quiet 8-core machine;
// figure and ratio to the reference): 10^3 atoms: place 0.19 s (0.53), route 1.23 s (2.06),
// finalize 0.05 s (1.18), outside the stages 0.46 s (0.92), wall 2.03 s (1.45), peak 0.10 GB
// (1.03); 10^4 atoms: place 3.6 s (0.86), route 69.7 s (8.3), finalize 0.94 s (2.6), outside
// 3.3 s (0.54), wall 78.5 s (4.2), peak 0.84 GB (0.89). The router, timing-driven since the
// reference was taken, now holds almost all of the time; 10^5 atoms was not run.
// Before that run, their parts alone, outside this bench (release
// build, CPU seconds at a load average of 20 on the shared machine), random:10000 on its 126 x 108
// die, before / after: making the device 6.22 / 4.55, the instance tree of its sites 1.38 / 0.31,
// placing 3.64 / 2.83; peak resident memory 0.77 / 0.64 GB; the same placement. The 406 x 348 die
// of 10^5 atoms alone (wall seconds, load average 22 before, 13 after): device 326 / 177, routing
// view 114 / 51, instance tree 116 / 5.4, the whole process 588 (freeing at exit) / 237 (ending
// without freeing; 115 CPU seconds), peak resident memory 7.9 / 6.6 GB.
struct COMPILE_REFERENCE {
    int64_t atoms;
    double place_s, route_s, finalize_s, wall_s, outside_s, peak_gb;
};
constexpr COMPILE_REFERENCE COMPILE_REFERENCES[] = {
    {1000, 0.36, 0.60, 0.04, 1.4, 0.5, 0.10},
    {10000, 4.2, 8.4, 0.36, 18.9, 6.1, 0.95},
    {100000, 112, 118, 10.0, 329, 110, 9.0},  // outside the stages: 74 to 145 s, the middle taken
};

struct COMPILE_FIGURES {
    bool ok = false;
    double place_s = 0, route_s = 0, finalize_s = 0, stages_s = 0, wall_s = 0, peak_gb = 0;
};

std::filesystem::path host_program() {
    if (const char* named = std::getenv("KORMUND_FIT")) return named;
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kormund_fit";
}

// Runs one compile in a folder of its own and reads the stage lines "Stage <name> <result> <s> s".
COMPILE_FIGURES run_compile(int64_t atoms, int threads) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kormund_bench_" + std::to_string(getpid()) + "_" + std::to_string(atoms));
    std::filesystem::create_directories(folder);
    const std::string host = host_program().string(), design = "random:" + std::to_string(atoms),
                      out = (folder / "out").string(), log = (folder / "log").string();
    std::vector<std::string> args = {host, "--design", design, "--out", out};
    if (threads > 0) args.insert(args.end(), {"--ini", "kormund_threads=" + std::to_string(threads)});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    COMPILE_FIGURES figures;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    int status = 0;
    rusage usage{};
    if (posix_spawn(&child, host.c_str(), &actions, nullptr, argv.data(), environ) == 0 && wait4(child, &status, 0, &usage) == child) {
        figures.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        figures.peak_gb = double(usage.ru_maxrss) / (1024.0 * 1024.0);
        figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word, stage, result;
        double seconds = 0;
        if (!(words >> word >> stage >> result >> seconds) || word != "Stage") continue;
        figures.stages_s += seconds;
        if (stage == "place") figures.place_s = seconds;
        if (stage == "route") figures.route_s = seconds;
        if (stage == "finalize") figures.finalize_s = seconds;
    }
    std::filesystem::remove_all(folder);
    return figures;
}

void BM_WholeCompile(benchmark::State& state) {
    const int64_t atoms = state.range(0);
    const int threads = int(state.range(1));
    state.SetLabel(threads > 0 ? std::to_string(threads) + " thread(s)" : "all cores");
    COMPILE_FIGURES figures;
    for (auto _ : state) figures = run_compile(atoms, threads);
    if (!figures.ok) state.SkipWithError("the compile failed");
    const double outside_s = figures.wall_s - figures.stages_s;
    const auto figure = [&](const std::string& name, double value, double reference) {
        state.counters[name] = value;
        if (reference > 0) state.counters[name + "_x"] = value / reference;
    };
    const COMPILE_REFERENCE* reference = nullptr;
    for (const COMPILE_REFERENCE& r : COMPILE_REFERENCES)
        if (r.atoms == atoms) reference = &r;
    const COMPILE_REFERENCE none{atoms, 0, 0, 0, 0, 0, 0};
    const COMPILE_REFERENCE& ref = reference ? *reference : none;
    figure("place_s", figures.place_s, ref.place_s);
    figure("route_s", figures.route_s, ref.route_s);
    figure("finalize_s", figures.finalize_s, ref.finalize_s);
    figure("wall_s", figures.wall_s, ref.wall_s);
    figure("outside_s", outside_s, ref.outside_s);
    figure("ms_per_atom", 1e3 * figures.wall_s / double(atoms), 1e3 * ref.wall_s / double(atoms));
    figure("peak_gb", figures.peak_gb, ref.peak_gb);
    state.counters["kb_per_atom"] = figures.peak_gb * 1024.0 * 1024.0 / double(atoms);
}
BENCHMARK(BM_WholeCompile)
    ->ArgsProduct({{1000, 10000, 100000}, {1, 0}})
    ->ArgNames({"atoms", "threads"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
