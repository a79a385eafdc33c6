// Partition blackboxing's initialisation and its "final" restore on generated designs of 10^5 and
// 10^6 atoms: a preserved top with 20 preserved children asking for blackboxing and one small
// recompiled child. Each preserved child is a set of lanes (input port -> logic cell -> register
// -> ... -> output port) whose first and last stages face the top, so its keep set is a part of
// it. The time per atom ("ns_per_atom") should stay flat from 10^5 to 10^6 atoms, and the peak
// resident size the initialisation and restore add should stay within 2.5 times the design's own
// ("peak_over_design"). The peer is the stand-in design database's commit and load of the same
// partitions' netlists alone (the copies the initialisation makes); the ratio table compares
// each size with its own peer.
// The initialisation takes 1.5 to 4 times the peer's CPU time, the more the busier the machine:
// idle (load about 1, seven rounds) 1.5 to 2.6 times at 10^5 and 2.3 at 10^6; at load 5, 3.9 and
// 3.2 times (8.2 and 8.7 us per atom; peak over the design's own 0.96 and 1.01; the final restore
// 0.02 to 0.03 us per atom). It runs 1.7 times the peer's instructions (callgrind, one
// initialisation at 10^5: 1,465 million, the commit and the load 432 million each, the keep sets
// 275 million), and the rest of the distance is memory: both make the same two deep copies per
// partition, but each reduced state keeps its loaded copy, built in memory the process has not
// touched yet (about 5 ms per MB here, a hundred times memory just freed), where the peer's
// load reuses what its last delete freed. Run side by side at 10^6, the peer took 2.7 s, the peer
// keeping its loaded copies 6.3 s and the initialisation 8.5 s. Freeing the atoms the filters
// remove after each partition cuts that new memory by 38% yet runs 10 to 20% slower: the
// allocator's reuse of the scattered holes costs more than the pages it saves. In a profile at
// 10^5 the two copies take 56% of the initialisation, the keep sets 17%, the state filters 11%,
// the routing to keep and the freeing of removed atoms 5% each.
#include "bench_ratio.h"

#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_facade.h"
#include "comp/comp_khd.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_atom_kdb_model.h"
#include "db/db_hdb_option.h"
#include "db/db_u2b2_cdb.h"
#include "ddb/ddb_dbcm.h"
#include "ddb/ddb_dmgr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "tavro_rudi_exports.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr DEV_FAMILY_ENUM FAMILY = DEV_FAMILY_HALVIK;
constexpr int PRESERVED_CHILDREN = 20;
constexpr int STAGES = 10;  // logic cell and register per stage
constexpr int ATOMS_PER_LANE = 2 * STAGES;
constexpr int FAST_PRESERVE = 1919;

int64_t resident_kb() {
    std::ifstream statm("/proc/self/statm");
    int64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * int64_t(sysconf(_SC_PAGESIZE)) / 1024;
}

// Puts the resident high-water mark back to the resident size and returns that size, so that the
// peak a benchmark reads is its own and not that of an earlier benchmark of the same process.
int64_t start_peak_window() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return resident_kb();
}

// The resident high-water mark since the last start_peak_window (the process's where that cannot
// be reset).
int64_t peak_resident_kb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A design's own size is the resident growth of the first build of its atom count in the process,
// with the free heap handed back first; later builds of that count reuse the memory (atom blocks
// among it) that earlier designs freed, so their own growth understates the design.
int64_t design_kb_of(int64_t atoms, int64_t first_growth_kb) {
    static std::map<int64_t, int64_t> first_growth;
    return first_growth.emplace(atoms, std::max<int64_t>(1, first_growth_kb)).first->second;
}

CDB_ATOM_NODE* add(CDB_ATOM_NETLIST* netlist, CDB_ATOM_TYPE type) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
    netlist->add_node(atom);
    return atom;
}

void connect(CDB_ATOM_OTERM* from, CDB_ATOM_ITERM* to) { to->get_my_node()->get_parent_netlist()->connect(to, from); }

// One lane of a child: its input port through STAGES logic cell and register pairs, all clocked
// by the clock port, to its output port.
void build_lane(CDB_ATOM_NETLIST* netlist, uint32_t lane, CDB_ATOM_OTERM* clock) {
    CDB_ATOM_OTERM* signal = cdb_create_port(netlist, CDB_ATOM_TYPE_PORT_IN, lane + 1, "i" + std::to_string(lane))->get_single_oterm();
    for (int stage = 0; stage < STAGES; ++stage) {
        CDB_ATOM_NODE* lut = add(netlist, CDB_ATOM_TYPE_LCELL_COMB);
        connect(signal, lut->get_input_term_by_type(DB_PORT_DATAA));
        CDB_ATOM_NODE* reg = add(netlist, CDB_ATOM_TYPE_FF);
        connect(lut->get_output_term_by_type(DB_OPORT_COMBOUT), reg->get_input_term_by_type(DB_PORT_D));
        connect(clock, reg->get_input_term_by_type(DB_PORT_CLK));
        signal = reg->get_output_term_by_type(DB_OPORT_REGOUT);
    }
    connect(signal, cdb_create_port(netlist, CDB_ATOM_TYPE_PORT_OUT, lane, "o" + std::to_string(lane))->get_single_iterm());
}

struct BENCH_FACADE : CMP_FACADE {
    explicit BENCH_FACADE(CDB_ATOM_NETLIST* netlist) {
        set_device_family(FAMILY);
        set_atom_netlist(netlist);
        set_option_interface(&options);
    }
    HDB_OPTION_INTERFACE options;
};

// The design as the current one, with the chip entry of a fitter environment on the top netlist
// and the chip bundle; released with the object.
class BENCH_DESIGN {
public:
    explicit BENCH_DESIGN(int64_t atoms) {
        DMGR_UTILITY::set_current_device(ddb_create_device(dev_default_part_of_family(FAMILY), 8, 8));
        A2C_INTERFACE::get_or_create_instance();
        malloc_trim(0);
        const int64_t before = resident_kb();
        m_design = KHD_ROOT::get()->create_design("");
        m_design->get_state()->get_kdb_state().get_current_snapshot().m_name = "placed";
        m_top = std::make_unique<CDB_ATOM_NETLIST>("top");
        CDB_ATOM_OTERM* clock = add(m_top.get(), CDB_ATOM_TYPE_LCELL_COMB)->get_preferred_oterm();
        const auto lanes = uint32_t(std::max<int64_t>(1, atoms / (PRESERVED_CHILDREN * (ATOMS_PER_LANE + 2))));
        KHD_PARTITION* top = m_design->create_partition("top", nullptr, nullptr, m_top.get());
        for (int p = 0; p <= PRESERVED_CHILDREN; ++p) {
            const bool preserved = p < PRESERVED_CHILDREN;
            CDB_ATOM_NETLIST* child = m_top->create_owned_netlist("p" + std::to_string(p));
            CDB_ATOM_OTERM* child_clock = cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, 0, "clk")->get_single_oterm();
            const uint32_t child_lanes = preserved ? lanes : 1;
            for (uint32_t lane = 0; lane < child_lanes; ++lane) build_lane(child, lane, child_clock);
            CDB_ATOM_NODE* box = cdb_create_blackbox(m_top.get(), child, child->get_instance_name());
            connect(clock, box->get_input_term_by_type(DB_PORT_BOUNDARY_IN, 0));
            for (uint32_t lane = 0; lane < child_lanes; ++lane) {
                connect(add(m_top.get(), CDB_ATOM_TYPE_LCELL_COMB)->get_preferred_oterm(),
                        box->get_input_term_by_type(DB_PORT_BOUNDARY_IN, lane + 1));
                connect(box->get_output_term_by_type(DB_OPORT_BOUNDARY_OUT, lane),
                        add(m_top.get(), CDB_ATOM_TYPE_LCELL_COMB)->get_input_term_by_type(DB_PORT_DATAA));
            }
            HDB_INSTANCE_NAME* instance = m_design->get_namespace().get_or_create_instance_name(nullptr, child->get_instance_name());
            KHD_PARTITION* partition = m_design->create_partition(child->get_instance_name(), top, instance, child);
            if (preserved) {
                instance->set_option(FAST_PRESERVE, "AUTO");
                m_preserved.push_back(partition);
            }
            m_atoms += int64_t(child->size());
        }
        m_atoms += int64_t(m_top->size());
        KHD_UTILS::link_partitions_to_boxes(m_design, true);
        preserve(top);
        for (KHD_PARTITION* partition : m_preserved) preserve(partition);
        m_design_kb = design_kb_of(atoms, resident_kb() - before);
        m_facade = std::make_unique<BENCH_FACADE>(m_top.get());
        m_env = std::make_unique<FITCC_ENV>(m_facade.get(), 0, nullptr);
        DBCM_BUNDLE_SINGLETON::load_bundle(DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info(),
                                           m_top.get(), &m_port_maps);
    }
    ~BENCH_DESIGN() {
        tavro_rudi_shutdown();
        DBCM_BUNDLE_SINGLETON::unload_bundle();
        m_env.reset();
        // The design database lets go of the netlists the design owns before it goes.
        for (KHD_PARTITION* partition : m_design->partitions())
            if (auto* model = dynamic_cast<CDB_ATOM_KDB_MODEL*>(
                    partition->get_state(KHD_PARTITION::DEFAULT)->get_kdb_state().get_model("netlist")))
                model->set_netlist(nullptr);
        KHD_ROOT::get()->reset();
        m_top.reset();
        A2C_INTERFACE::destroy_instance();
        DMGR_UTILITY::set_current_device(nullptr);
    }
    BENCH_DESIGN(const BENCH_DESIGN&) = delete;
    BENCH_DESIGN& operator=(const BENCH_DESIGN&) = delete;

    int64_t atoms() const { return m_atoms; }
    int64_t design_kb() const { return m_design_kb; }
    KHD_DESIGN& design() const { return *m_design; }
    const std::vector<KHD_PARTITION*>& preserved() const { return m_preserved; }
    void set_snapshot(const char* name) const { m_design->get_state()->get_kdb_state().get_current_snapshot().m_name = name; }

private:
    static void preserve(KHD_PARTITION* partition) {
        KDB_STATE& state = partition->get_state(KHD_PARTITION::DEFAULT)->get_kdb_state();
        state.get_current_snapshot().m_name = "final";
        KHD_UTILS::set_read_only_status(state, true);
    }

    KHD_DESIGN* m_design = nullptr;
    std::unique_ptr<CDB_ATOM_NETLIST> m_top;
    std::vector<KHD_PARTITION*> m_preserved;
    std::unique_ptr<BENCH_FACADE> m_facade;
    std::unique_ptr<FITCC_ENV> m_env;
    U2B2_PORT_MAP_DB m_port_maps;
    int64_t m_atoms = 0;
    int64_t m_design_kb = 1;
};

void per_atom(benchmark::State& state, const BENCH_DESIGN& made, int64_t resident_before) {
    state.counters["ns_per_atom"] = benchmark::Counter(double(state.iterations() * made.atoms()) * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["atoms"] = double(made.atoms());
    state.counters["peak_over_design"] = double(std::max<int64_t>(0, peak_resident_kb() - resident_before)) / double(made.design_kb());
}

void BM_Initialize(benchmark::State& state) {
    cfg_set_off("debug_msg");
    const BENCH_DESIGN made(state.range(0));
    const int64_t resident_before = start_peak_window();
    for (auto _ : state) {
        if (!tavro_rudi_initialize(KHD_SNAPSHOT::PLACED, false, false, FAMILY) || !tavro_rudi_is_active())
            state.SkipWithError("the initialisation did not blackbox the design");
        state.PauseTiming();
        tavro_rudi_shutdown();
        state.ResumeTiming();
    }
    per_atom(state, made, resident_before);
}

void BM_FinalRestore(benchmark::State& state) {
    const BENCH_DESIGN made(state.range(0));
    const int64_t resident_before = start_peak_window();
    for (auto _ : state) {
        state.PauseTiming();
        made.set_snapshot("placed");
        if (!tavro_rudi_initialize(KHD_SNAPSHOT::PLACED, false, false, FAMILY) || !tavro_rudi_is_active())
            state.SkipWithError("the initialisation did not blackbox the design");
        made.set_snapshot("final");
        state.ResumeTiming();
        tavro_rudi_restore_state();
        state.PauseTiming();
        if (tavro_rudi_is_active()) state.SkipWithError("the final restore left the blackboxing active");
        tavro_rudi_shutdown();
        state.ResumeTiming();
    }
    per_atom(state, made, resident_before);
}

// The peer: each preserved partition's netlist committed to the design database and loaded back.
void BM_CommitAndLoad(benchmark::State& state) {
    const BENCH_DESIGN made(state.range(0));
    const int64_t resident_before = start_peak_window();
    KDB_PROJECT_DB& kdb = *made.design().get_kdb();
    for (auto _ : state) {
        for (const KHD_PARTITION* partition : made.preserved()) {
            CDB_ATOM_KDB_MODEL model(partition->get_netlist());
            KDB_PATH path = made.design().get_model_path(*partition, KHD_PARTITION::DEFAULT, "bench_netlist");
            model.set_path(path);
            bool ok = false;
            kdb.commit_model(&model, ok);
            std::unique_ptr<KDB_MODEL> loaded(kdb.load_model(path));
            kdb.delete_model(path, ok);
            model.set_netlist(nullptr);
            if (!loaded) state.SkipWithError("nothing loaded");
        }
    }
    per_atom(state, made, resident_before);
}

}  // namespace

// Named "<case>_<atoms>/<contender>" so that the ratio table compares the peer at each size.
int main(int argc, char** argv) {
    for (const int64_t atoms : {100'000, 1'000'000}) {
        const std::string size = std::to_string(atoms);
        benchmark::RegisterBenchmark(("initialize_" + size + "/rudi").c_str(), BM_Initialize)->Arg(atoms)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("initialize_" + size + "/commit_and_load").c_str(), BM_CommitAndLoad)
            ->Arg(atoms)
            ->Unit(benchmark::kMillisecond);
        // One restore per run: the design's databases are refreshed from the full contents afterwards.
        benchmark::RegisterBenchmark(("final_restore_" + size + "/rudi").c_str(), BM_FinalRestore)
            ->Arg(atoms)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    return run_with_ratios(argc, argv, "commit_and_load");
}
