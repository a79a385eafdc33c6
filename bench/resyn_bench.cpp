// Timing-driven resynthesis: the module's own work of one iteration on generated netlists of
// 2*10^4 and 2*10^5 LUTs (70 % LUTs of 2 to 6 inputs, 30 % registers on two clocks, no carry
// chains, memories or hierarchy), with the engine and the timing analysis left out: the clock
// skews saved from the timing netlist, the fit table, the interconnect delays written on every
// timing edge, the skews restored, and the insertion and deletion of one LUT in a hundred (new
// unconnected cells, made while the timer is paused). The timing netlist is built once per size;
// every register clock edge carries a skew of its own and one logic cell in fifty may not be
// changed, so the fit table holds every register and those cells ("restricted").
//
// The peer is berkeley-abc mapping the same netlist, written as BLIF (each LUT as an irredundant
// cover of its function, each register as a latch), with "strash; if -K 6" in a process of its
// own; its time is the child's CPU time (user + system), its reading of the file included, and
// its closing statistics show that it mapped. The peer is only measured when "berkeley-abc" or
// "abc" is on PATH; otherwise a note says so.
//
// The module's work should take at most a tenth of the peer's time (the closing ratio table:
// module / abc), and its "atoms" rate should stay within 2x across the two sizes.
#include "bench_ratio.h"
#include "comp/comp_facade.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_dynamic.h"
#include "fitter/fitcc/fitter_fitcc_atom_mod_drc.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "netlist_ops/tavro_resyn.h"
#include "project/project_design_generator.h"
#include "project/project_netlist_builder.h"
#include "stand_in/stand_in_journal.h"
#include "tdb_paged_storage_sys.h"
#include "tsm/tsm_tdb.h"
#include "tsm/tsm_tdc.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

// The resynthesis steps the bench times, all private to the run object.
struct TAVRO_RESYN_ACCESS {
    static FITCC_TDC_UTILITY* create_timing(TAVRO_RESYN& r) { return r.create_timing(false); }
    static TAVRO_RESYN_SKEW_TABLE* get_skews(TAVRO_RESYN& r) { return r.get_skews(); }
    static void set_skews(TAVRO_RESYN& r, TAVRO_RESYN_SKEW_TABLE* skews) { r.set_or_reset_skews(skews, false); }
    static void get_atom_fit_info(TAVRO_RESYN& r, WATM_FIT_INFO_TABLE* fit, const TAVRO_RESYN_SKEW_TABLE* skews) {
        r.get_atom_fit_info(fit, skews);
    }
    static void set_ic_delays(TAVRO_RESYN& r) { r.set_or_reset_ic_delays(true, false); }
    static void insert_atoms(TAVRO_RESYN& r, const std::vector<CDB_ATOM_NODE*>& atoms) { r.insert_atoms(&atoms); }
    static void delete_atoms(TAVRO_RESYN& r, const std::vector<CDB_ATOM_NODE*>& atoms) { r.delete_atoms(&atoms); }
};

namespace {

constexpr double LUT_SHARE = 0.7;
constexpr size_t EXCHANGED_SHARE = 100;  // one LUT in this many is inserted and deleted per iteration
constexpr size_t FIXED_SHARE = 50;       // one logic cell in this many may not be changed
constexpr int RESYN_OPERATION = 42;      // the atom-modification operation resynthesis asks for
constexpr int32_t CLOCK_SKEW_PS = 100;
constexpr int64_t CLOCK_SKEW_SPREAD = 200;
const char* const PEER_NAMES[] = {"berkeley-abc", "abc"};
const char* const PEER_SCRIPT = "read_blif netlist.blif; strash; if -K 6; print_stats";

// ---- The design and its resynthesis run --------------------------------------------------

struct BENCH_FACADE : CMP_FACADE {
    explicit BENCH_FACADE(CDB_ATOM_NETLIST* netlist) {
        set_device_family(DEV_FAMILY_PELKOR);
        set_atom_netlist(netlist);
    }
};

std::unique_ptr<PROJECT_DESIGN> generate(int64_t luts) {
    PROJECT_GENERATOR_OPTIONS options;
    options.atoms = static_cast<uint64_t>(double(luts) / LUT_SHARE);
    options.base_family = DEV_FAMILY_PELKOR;
    options.hierarchy_levels = 0;
    options.mix = {.luts = LUT_SHARE, .registers = 1 - LUT_SHARE, .rams = 0, .lutrams = 0, .macs = 0, .carry_chain_luts = 0};
    return project_generate_design(options);
}

// A fitter environment and one resynthesis run object on a generated design, with the timing
// netlist made and analysed once.
class RESYN_RUN {
public:
    explicit RESYN_RUN(int64_t luts)
        : m_luts(luts), m_design(generate(luts)), m_facade(m_design->netlist.get()), m_env(&m_facade, 0, nullptr),
          m_resyn(std::make_unique<TAVRO_RESYN>(&m_facade, &m_env, false)) {
        m_ready = TAVRO_RESYN_ACCESS::create_timing(*m_resyn) && tdc_get_accessories()->get_tdb_netlist();
        if (m_ready) give_clock_skews(*tdc_get_accessories()->get_tdb_netlist());
        fix_some_cells();
        journal_clear();
    }
    ~RESYN_RUN() {
        m_resyn.reset();
        m_env.delete_tdc_utility_completely();
    }
    RESYN_RUN(const RESYN_RUN&) = delete;
    RESYN_RUN& operator=(const RESYN_RUN&) = delete;

    int64_t luts() const { return m_luts; }
    bool ready() const { return m_ready; }
    TAVRO_RESYN& resyn() { return *m_resyn; }
    CDB_ATOM_NETLIST& netlist() { return *m_design->netlist; }

private:
    // Every clock edge gets delays of its own, as clock routing would give them, so that every
    // register has a skew for the fit table.
    static void give_clock_skews(TDB_NETLIST& tdb) {
        const auto edges = tdb_live_range(tdb.m_edges);
        for (auto it = edges.begin(); it != edges.end(); ++it) {
            TDB_EDGE* edge = tdb.get_edge(static_cast<int32_t>(it.id()));
            const int32_t skew = CLOCK_SKEW_PS + static_cast<int32_t>(it.id() % CLOCK_SKEW_SPREAD);
            if (edge && edge->is_clock_edge()) edge->set_4_delays({skew, skew + 1, skew - 1, skew});
        }
    }
    // One logic cell in FIXED_SHARE may not be resynthesized.
    void fix_some_cells() {
        size_t cells = 0;
        for (const CDB_ATOM_NODE* atom : m_design->netlist->nodes(CDB_TRAVERSE_HIERARCHY))
            if (atom->is_lcell() && ++cells % FIXED_SHARE == 0)
                m_env.get_atom_mod_drc()->set_operation_reasons(RESYN_OPERATION, atom->get_id(), FITCC_ATOM_MOD_REASONS(1), {});
    }

    int64_t m_luts;
    std::unique_ptr<PROJECT_DESIGN> m_design;
    BENCH_FACADE m_facade;
    FITCC_ENV m_env;
    std::unique_ptr<TAVRO_RESYN> m_resyn;
    bool m_ready = false;
};

// The one run of the process (the fitter's state is global); main closes it before the
// platform's own state goes.
std::unique_ptr<RESYN_RUN> g_run;

// The run of the size asked for; the run of another size goes first (the benchmarks of one size
// run one after the other).
RESYN_RUN& resyn_run(int64_t luts) {
    if (!g_run || g_run->luts() != luts) {
        g_run.reset();
        g_run = std::make_unique<RESYN_RUN>(luts);
    }
    return *g_run;
}

size_t count_logic(CDB_ATOM_NETLIST& netlist) {
    size_t count = 0;
    for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) count += atom->is_lcell() || atom->is_ff();
    return count;
}

void BM_module(benchmark::State& state, int64_t luts) {
    RESYN_RUN& run = resyn_run(luts);
    if (!run.ready()) {
        state.SkipWithError("the timing netlist could not be made");
        return;
    }
    const size_t exchanged = static_cast<size_t>(run.luts()) / EXCHANGED_SHARE;
    PROJECT_NETLIST_BUILDER builder(&run.netlist());
    std::vector<CDB_ATOM_NODE*> cells;
    WATM_FIT_INFO_TABLE fit_info;
    size_t restricted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        journal_clear();
        cells.clear();
        for (size_t i = 0; i < exchanged; ++i) cells.push_back(builder.atom(CDB_ATOM_TYPE_LCELL_COMB, "exchanged"));
        state.ResumeTiming();

        const std::unique_ptr<TAVRO_RESYN_SKEW_TABLE> skews(TAVRO_RESYN_ACCESS::get_skews(run.resyn()));
        TAVRO_RESYN_ACCESS::get_atom_fit_info(run.resyn(), &fit_info, skews.get());
        TAVRO_RESYN_ACCESS::set_ic_delays(run.resyn());
        TAVRO_RESYN_ACCESS::set_skews(run.resyn(), skews.get());
        TAVRO_RESYN_ACCESS::insert_atoms(run.resyn(), cells);
        TAVRO_RESYN_ACCESS::delete_atoms(run.resyn(), cells);
        restricted = fit_info.size();
    }
    journal_clear();
    const size_t atoms = count_logic(run.netlist());
    state.counters["atoms"] = benchmark::Counter(double(atoms), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["restricted"] = double(restricted);
}

// ---- The peer -----------------------------------------------------------------------------

// The peer's program on PATH, or an empty path.
std::filesystem::path find_peer() {
    const char* path = std::getenv("PATH");
    for (const char* name : PEER_NAMES) {
        std::istringstream dirs(path ? path : "");
        for (std::string dir; std::getline(dirs, dir, ':');) {
            const std::filesystem::path program = std::filesystem::path(dir.empty() ? "." : dir) / name;
            std::error_code error;
            if (std::filesystem::is_regular_file(program, error) && access(program.c_str(), X_OK) == 0) return program;
        }
    }
    return {};
}

// Truth tables over six inputs: the half of the table where input v is 1.
constexpr uint64_t INPUT_ONES[6] = {0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull, 0xF0F0F0F0F0F0F0F0ull,
                                    0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};

uint64_t cofactor(uint64_t table, int v, bool one) {
    const int shift = 1 << v;
    const uint64_t half = table & (one ? INPUT_ONES[v] : ~INPUT_ONES[v]);
    return one ? half | half >> shift : half | half << shift;
}

// An irredundant cover of a function between `on` and `allowed` (on within allowed) over the
// inputs below `inputs`: appends its cubes ('0', '1' or '-' per input) and returns the function.
uint64_t irredundant_cover(uint64_t on, uint64_t allowed, int inputs, std::string& cube, std::vector<std::string>& cubes) {
    if (on == 0) return 0;
    if (allowed == ~0ull) {
        cubes.push_back(cube);
        return ~0ull;
    }
    int v = inputs - 1;
    while (cofactor(on, v, false) == cofactor(on, v, true) && cofactor(allowed, v, false) == cofactor(allowed, v, true)) --v;
    const uint64_t on0 = cofactor(on, v, false), on1 = cofactor(on, v, true);
    const uint64_t allowed0 = cofactor(allowed, v, false), allowed1 = cofactor(allowed, v, true);
    cube[v] = '0';
    const uint64_t low = irredundant_cover(on0 & ~allowed1, allowed0, v, cube, cubes);
    cube[v] = '1';
    const uint64_t high = irredundant_cover(on1 & ~allowed0, allowed1, v, cube, cubes);
    cube[v] = '-';
    const uint64_t both = irredundant_cover((on0 & ~low) | (on1 & ~high), allowed0 & allowed1, v, cube, cubes);
    return (low & ~INPUT_ONES[v]) | (high & INPUT_ONES[v]) | both;
}

std::string net(const CDB_ATOM_OTERM* oterm) {
    return oterm ? fmt::format("n{}_{}", oterm->get_my_node()->get_id(), static_cast<int>(oterm->get_port_type())) : "gnd";
}

bool is_logic(const CDB_ATOM_NODE* atom) { return atom && (atom->is_lcell() || atom->is_ff()); }

// The LUTs and registers of the netlist as one BLIF model: what drives them from elsewhere comes
// in as inputs, what they drive elsewhere goes out as outputs; registers lose their clocks.
std::string write_blif(CDB_ATOM_NETLIST& netlist) {
    std::set<std::string> inputs, outputs;
    std::string body;
    bool ground = false;
    for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (!is_logic(atom)) {
            for (const CDB_ATOM_ITERM* iterm : atom->iterms())
                if (const CDB_ATOM_OTERM* source = iterm->get_source(); source && is_logic(source->get_my_node()))
                    outputs.insert(net(source));
            continue;
        }
        auto input_net = [&](const CDB_ATOM_ITERM* iterm) {
            const CDB_ATOM_OTERM* source = iterm ? iterm->get_source() : nullptr;
            ground |= !source;
            if (source && !is_logic(source->get_my_node())) inputs.insert(net(source));
            return net(source);
        };
        if (atom->is_ff()) {
            fmt::format_to(std::back_inserter(body), ".latch {} {} 0\n", input_net(atom->get_input_term_by_type(DB_PORT_D)),
                           net(atom->get_primary_oterm()));
            continue;
        }
        const CDB_LUTMASK mask = CDB_ATOM_DYNAMIC::get_lutmask(atom);
        const int count = static_cast<int>(mask.get_num_inputs());
        uint64_t table = mask.get_value();
        for (int k = count; k < 6; ++k) table |= table << (1 << k);
        // A constant is written without inputs: the peer wants a cover for every listed input.
        const bool constant = table == 0 || table == ~0ull;
        body += ".names";
        for (int i = 0; i < count && !constant; ++i)
            body.append(" ").append(input_net(atom->get_input_term_by_type(CDB_LUT_INPUT_PORTS[i])));
        body.append(" ").append(net(atom->get_primary_oterm())).append("\n");
        std::string cube(constant ? 0 : static_cast<size_t>(count), '-');
        std::vector<std::string> cubes;
        irredundant_cover(table, table, static_cast<int>(cube.size()), cube, cubes);
        for (const std::string& row : cubes) body.append(row).append(row.empty() ? "1\n" : " 1\n");
    }
    return fmt::format(".model resyn_bench\n.inputs {}\n.outputs {}\n{}{}.end\n", fmt::join(inputs, " "),
                       fmt::join(outputs, " "), body, ground ? ".names gnd\n" : "");
}

// A temporary directory of the bench's own, removed with the object.
class TEMP_DIR {
public:
    TEMP_DIR() {
        std::string pattern = (std::filesystem::temp_directory_path() / "resyn_bench_XXXXXX").string();
        if (mkdtemp(pattern.data())) m_path = pattern;
    }
    ~TEMP_DIR() {
        std::error_code error;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, error);
    }
    TEMP_DIR(const TEMP_DIR&) = delete;
    TEMP_DIR& operator=(const TEMP_DIR&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Runs the peer on netlist.blif in the directory, its output into peer.log there. The child's
// CPU seconds, or a negative value with the reason in `problem` when it did not map the netlist.
double run_peer(const std::filesystem::path& program, const std::filesystem::path& dir, std::string& problem) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "peer.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::string name = program.string(), quiet = "-s", command = "-c", script = PEER_SCRIPT;
    char* argv[] = {name.data(), quiet.data(), command.data(), script.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, name.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (spawned != 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        problem = name + " could not be run";
        return -1;
    }
    // The peer exits with 0 even when a command fails: the closing statistics show the mapping.
    std::ifstream log(dir / "peer.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    if (text.find(" nd =") == std::string::npos) {
        problem = "the peer did not map the netlist: " + text.substr(0, 300);
        return -1;
    }
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_peer(benchmark::State& state, int64_t luts, const std::filesystem::path& program) {
    RESYN_RUN& run = resyn_run(luts);
    const TEMP_DIR dir;
    if (dir.path().empty() || !(std::ofstream(dir.path() / "netlist.blif") << write_blif(run.netlist()))) {
        state.SkipWithError("the BLIF netlist could not be written");
        return;
    }
    for (auto _ : state) {
        std::string problem;
        const double seconds = run_peer(program, dir.path(), problem);
        if (seconds < 0) {
            state.SkipWithError(problem.c_str());
            return;
        }
        state.SetIterationTime(seconds);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path peer = find_peer();
    if (peer.empty()) std::printf("Note: neither berkeley-abc nor abc is on PATH: the peer is not measured.\n");
    for (const int64_t luts : {20000, 200000}) {
        const std::string name = "luts_" + std::to_string(luts);
        // Several iterations even at the larger size, so that the first one's cold caches do not count alone.
        benchmark::RegisterBenchmark((name + "/module").c_str(), BM_module, luts)->MinTime(2)->Unit(benchmark::kMillisecond);
        if (!peer.empty())
            benchmark::RegisterBenchmark((name + "/abc").c_str(), BM_peer, luts, peer)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    }
    const int result = run_with_ratios(argc, argv, "abc");
    g_run.reset();
    return result;
}
