// Edge collection of the I/O delay-chain selection (every timing edge classified pin-to-core,
// core-to-pin or neither, the kept ones listed for the through-edge filter) over generated
// designs of 10^4, 10^5 and 10^6 atoms, which have few I/O pins, beside a bare walk over the same
// edge table ("walk": live edges with a source, counted) and a bare walk over the atom netlist
// ("atoms": the I/O buffers counted). The "time_per_edge" of "collect" should stay within 2x
// across sizes and within 3x of "walk" (the ratio table at the end).
//
// In the property model the collection starts from the I/O buffers (every pin-to-core and
// core-to-pin edge leaves an input buffer or enters an output buffer), so it classifies only
// their edges; finding the buffers is a walk over the atom netlist, which is the collection's
// cost. The atoms lie in creation order in the atom pool and the list runs through them, so that
// walk reads memory in order; the collection also touches the atom some strides ahead, which
// "atoms" does not, so at 10^6 atoms it does not wait on memory at every page the list enters.
//
// Measured (CPU time, median of three, idle machine, load 1.0-1.6): collect 0.49 / 0.45 / 0.46 ns
// per edge at 10^4 / 10^5 / 10^6 atoms (1.09x across the sizes), walk 1.03 / 1.10 / 1.52 ns,
// atoms 0.33 / 0.33 / 0.39 ns: collect is 0.48 / 0.41 / 0.31 times the edge walk. The atom
// records are 64 bytes, one cache line each, so the walk streams through the pool. With
// 192-byte records (load 12-15) collect took 1.04 / 0.87 / 1.82 ns and atoms 0.71 / 0.85 /
// 2.97 ns: at 10^6 atoms each record was a line read from memory. Without the look-ahead
// (load 8) collect took 0.95 / 1.43 / 2.61 ns, and before the atom pool (list nodes and atoms
// anywhere in memory, load 14) 6.4 / 27.7 / 28.4 ns per edge.
#include "bench_ratio.h"
#include "bench_timed_designs.h"
#include "comp/comp_facade.h"
#include "db/db_cdb_atom.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"
#include "delay_chains/tavro_delay_chain_op.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "tsm/tsm_tdc.h"

#include <memory>
#include <string>

namespace {

constexpr DEV_FAMILY_ENUM FAMILY = DEV_FAMILY_PELKOR;  // the generated designs' family

struct BENCH_FACADE : CMP_FACADE {
    explicit BENCH_FACADE(CDB_ATOM_NETLIST* netlist) {
        set_device_family(FAMILY);
        set_atom_netlist(netlist);
    }
};

// The design's timing netlist lent to the timing manager, with an operation on the design's
// fitter environment; the netlist goes back to the design with the object.
class LENT_DESIGN {
public:
    explicit LENT_DESIGN(uint64_t atoms) : m_design(bench_timed_design(atoms)), m_facade(m_design.design->netlist.get()) {
        if (!DMGR_UTILITY::get_current_device()) DMGR_UTILITY::set_current_device(ddb_create_device(dev_default_part_of_family(FAMILY)));
        TDB_MANAGER::get()->set_tdb_netlist(std::move(m_design.netlist));
        m_env = std::make_unique<FITCC_ENV>(&m_facade, 0, nullptr);
        m_op = std::make_unique<TAVRO_DELAY_CHAIN_OP>(m_env.get());
    }
    ~LENT_DESIGN() {
        m_op.reset();
        m_env.reset();
        m_design.netlist = TDB_MANAGER::get()->release_tdb_netlist();
    }
    LENT_DESIGN(const LENT_DESIGN&) = delete;
    LENT_DESIGN& operator=(const LENT_DESIGN&) = delete;

    TAVRO_DELAY_CHAIN_OP& op() { return *m_op; }
    const TDB_NETLIST& netlist() const { return *TDB_MANAGER::get()->get_tdb_netlist(); }

private:
    BENCH_TIMED_DESIGN& m_design;
    BENCH_FACADE m_facade;
    std::unique_ptr<FITCC_ENV> m_env;
    std::unique_ptr<TAVRO_DELAY_CHAIN_OP> m_op;
};

void set_edge_counters(benchmark::State& state, const TDB_NETLIST& netlist) {
    const double edges = double(netlist.get_edge_count());
    state.counters["edges"] = edges;
    // Seconds per edge, printed with an SI prefix (n: nanoseconds).
    state.counters["time_per_edge"] =
        benchmark::Counter(edges, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_collect(benchmark::State& state, uint64_t atoms) {
    LENT_DESIGN lent(atoms);
    TDC_ACCESSORIES* accessories = tdc_get_accessories();
    size_t kept = 0;
    for (auto _ : state) {
        lent.op().init_tdb_edges_for_processing(accessories, true);
        kept = lent.op().get_pin_to_core_edges()->size() + lent.op().get_core_to_pin_edges()->size();
        benchmark::DoNotOptimize(kept);
    }
    set_edge_counters(state, lent.netlist());
    state.counters["kept"] = double(kept);
}

void BM_walk(benchmark::State& state, uint64_t atoms) {
    LENT_DESIGN lent(atoms);
    const TDB_NETLIST& netlist = lent.netlist();
    for (auto _ : state) {
        int32_t live = 0;
        const int32_t count = netlist.get_edge_count();
        for (int32_t id = 0; id < count; ++id) {
            const TDB_EDGE* edge = netlist.get_edge(id);
            live += edge && edge->get_id() != -1 && edge->get_src_node() != nullptr;
        }
        benchmark::DoNotOptimize(live);
    }
    set_edge_counters(state, netlist);
}

void BM_atoms(benchmark::State& state, uint64_t atoms) {
    LENT_DESIGN lent(atoms);
    const TDB_NETLIST& netlist = lent.netlist();
    for (auto _ : state) {
        int32_t buffers = 0;
        for (const CDB_ATOM_NODE* atom : netlist.get_atom_netlist()->cnodes(CDB_TRAVERSE_HIERARCHY, true))
            buffers += atom->is_io_ibuf() || atom->is_io_obuf();
        benchmark::DoNotOptimize(buffers);
    }
    set_edge_counters(state, netlist);
}

}  // namespace

int main(int argc, char** argv) {
    for (uint64_t atoms : {10000, 100000, 1000000}) {
        const std::string name = "atoms_" + std::to_string(atoms);
        benchmark::RegisterBenchmark((name + "/collect").c_str(), BM_collect, atoms)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/walk").c_str(), BM_walk, atoms)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/atoms").c_str(), BM_atoms, atoms)->Unit(benchmark::kMillisecond);
    }
    return run_with_ratios(argc, argv, "walk");
}
