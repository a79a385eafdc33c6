// Expansion of one keep set on generated netlists of lanes: a driver and a carry chain of four
// logic cells whose sum output feeds a register, a placed LUTRAM, and a logic-module ALM (the
// module, two cells and a register). Every tenth lane starts kept. After one untimed expansion
// the set is stable, so each timed call of expand_nodes_to_keep is exactly one sweep of every
// pass; its time per atom should be about the same at 10^5 and 10^6 atoms ("ns_per_atom"). The
// peer is one plain scan of the same netlist with one hash look-up per atom. Measured (release
// build, CPU time, load 13 on 8 cores): 468 and 537 ns per atom at 10^5 and 10^6 atoms (1.15
// times), a sweep costing 66 and 43 of those scans (82 to 117 on a more loaded machine before);
// on two cores at load 10: 366 and 487 ns (1.33 times), 60 and 76 scans. A sweep runs
// every pass of the expansion over the whole netlist, each following the atoms' terminals and
// nets, where the scan reads the atom list and one table; the figure is what the sweep costs
// now (not profiled further). A ladder of logic-module ALMs, each reached from the previous one through a
// register driver, shows the logic-module loop at length: its iterations summed over the sweeps
// of one call ("lm_loop_iterations").
#include "bench_ratio.h"

#include "comp/comp_khd.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "rudi/tavro_rudi_expansion.h"

#include <string>
#include <vector>

namespace {

constexpr int KEPT_LANE_EVERY = 10;

CDB_ATOM_NODE* add(CDB_ATOM_NETLIST* netlist, CDB_ATOM_TYPE type) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
    netlist->add_node(atom);
    return atom;
}

void connect(CDB_ATOM_OTERM* from, CDB_ATOM_ITERM* to) { to->get_my_node()->get_parent_netlist()->connect(to, from); }

// ALM locations by atom id (ids are handed out in order from the first atom of the design).
struct ALM_TABLE {
    uint32_t first_id = 0;
    std::vector<ALM_LOC> by_id;
    void set(const CDB_ATOM_NODE* atom, const ALM_LOC& alm) {
        const size_t slot = atom->get_id() - first_id;
        if (by_id.size() <= slot) by_id.resize(slot + 1);
        by_id[slot] = alm;
    }
    ALM_LOC operator()(const CDB_ATOM_NODE* atom) const {
        const size_t slot = atom->get_id() - first_id;
        return slot < by_id.size() ? by_id[slot] : ALM_LOC{};
    }
};

struct BENCH_NETLIST {
    CDB_ATOM_NETLIST* netlist = nullptr;
    KHD_PARTITION* partition = nullptr;
    ALM_TABLE alms;
    RUDI_NODE_SET seed;
    int64_t atoms = 0;
};

void build_lane(CDB_ATOM_NETLIST* netlist, int lane, const std::vector<DEV_GID>& sites, BENCH_NETLIST& made) {
    const bool kept = lane % KEPT_LANE_EVERY == 0;
    CDB_ATOM_OTERM* data = add(netlist, CDB_ATOM_TYPE_LCELL_COMB)->get_preferred_oterm();
    CDB_ATOM_OTERM* carry = nullptr;
    CDB_ATOM_NODE* cell = nullptr;
    for (int i = 0; i < 4; ++i) {
        cell = add(netlist, CDB_ATOM_TYPE_LCELL_COMB);
        connect(data, cell->get_input_term_by_type(DB_PORT_DATAA));
        if (carry) connect(carry, cell->add_iterm(DB_PORT_CARRY_IN));
        carry = cell->add_oterm(DB_OPORT_CARRY_OUT);
        if (i == 0 && kept) made.seed.insert(cell);
    }
    CDB_ATOM_OTERM* sum = cell->get_output_term_by_type(DB_OPORT_COMBOUT);
    sum->add_usage(DB_OPORT_SUMOUT);
    connect(sum, add(netlist, CDB_ATOM_TYPE_FF)->get_input_term_by_type(DB_PORT_D));

    CDB_ATOM_NODE* lutram = add(netlist, CDB_ATOM_TYPE_LUTRAM);
    lutram->set_location_index(static_cast<int32_t>(sites[static_cast<size_t>(lane) % sites.size()]));
    connect(data, lutram->get_input_term_by_type(DB_PORT_RAM_DATA_IN));
    if (kept) made.seed.insert(lutram);

    const ALM_LOC alm{true, lane, 0, 0};
    CDB_ATOM_NODE* module = add(netlist, CDB_ATOM_TYPE_LOGIC_MODULE);
    made.alms.set(module, alm);
    CDB_ATOM_NODE* first = add(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* second = add(netlist, CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* reg = add(netlist, CDB_ATOM_TYPE_FF);
    for (CDB_ATOM_NODE* member : {first, second, reg}) made.alms.set(member, alm);
    connect(first->get_preferred_oterm(), reg->get_input_term_by_type(DB_PORT_D));
    if (kept) made.seed.insert(second);
}

// The location indexes of the current device's place blocks.
std::vector<DEV_GID> place_sites() {
    const DYGR_PLACE_INFO* info = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_place_info();
    std::vector<DEV_GID> sites(info->get_place_blocks().size());
    for (size_t gid = 0; gid < sites.size(); ++gid) sites[gid] = static_cast<DEV_GID>(gid);
    return sites;
}

void make_context() {
    DMGR_UTILITY::set_current_device(ddb_create_device(dev_default_part_of_family(DEV_FAMILY_CORVANE), 12, 12));
    A2C_INTERFACE::get_or_create_instance();
}

void drop_context() {
    KHD_ROOT::get()->reset();
    A2C_INTERFACE::destroy_instance();
    DMGR_UTILITY::set_current_device(nullptr);
}

// The lanes in the top partition of a new current design.
BENCH_NETLIST build_netlist(int64_t atoms) {
    make_context();
    BENCH_NETLIST made;
    auto* netlist = new CDB_ATOM_NETLIST("top");
    made.alms.first_id = CDB_ATOM_NODE::get_next_id() + 1;
    const std::vector<DEV_GID> sites = place_sites();
    for (int lane = 0; static_cast<int64_t>(netlist->size()) < atoms; ++lane) build_lane(netlist, lane, sites, made);
    made.atoms = static_cast<int64_t>(netlist->size());
    made.netlist = netlist;
    made.partition = KHD_ROOT::get()->create_design("")->create_partition("top", nullptr, nullptr, netlist);
    return made;
}

RUDI_ALM_LOCATION locator(const ALM_TABLE& alms) {
    return [&alms](const CDB_ATOM_NODE* atom) { return alms(atom); };
}

// The seed expanded until stable (untimed).
RUDI_NODE_SET stable_keep_set(const BENCH_NETLIST& made) {
    RUDI_NODE_SET keep_set;
    for (CDB_ATOM_NODE* atom : made.seed.m_nodes) keep_set.insert(atom);
    for (size_t size = 0; size != keep_set.size();) {
        size = keep_set.size();
        expand_nodes_to_keep(made.partition, made.netlist, keep_set, locator(made.alms));
    }
    return keep_set;
}

void BM_Sweep_expand(benchmark::State& state) {
    const BENCH_NETLIST made = build_netlist(state.range(0));
    RUDI_NODE_SET keep_set = stable_keep_set(made);
    const RUDI_ALM_LOCATION locate = locator(made.alms);
    for (auto _ : state) expand_nodes_to_keep(made.partition, made.netlist, keep_set, locate);
    state.counters["ns_per_atom"] = benchmark::Counter(static_cast<double>(state.iterations() * made.atoms) * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["kept"] = static_cast<double>(keep_set.size());
    drop_context();
}

void BM_Sweep_scan(benchmark::State& state) {
    const BENCH_NETLIST made = build_netlist(state.range(0));
    const RUDI_NODE_SET keep_set = stable_keep_set(made);
    for (auto _ : state) {
        size_t kept = 0;
        for (CDB_ATOM_NODE* atom : made.netlist->nodes(CDB_TRAVERSE_THIS_NETLIST)) kept += keep_set.contains(atom);
        benchmark::DoNotOptimize(kept);
    }
    state.counters["ns_per_atom"] = benchmark::Counter(static_cast<double>(state.iterations() * made.atoms) * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    drop_context();
}

// ALM k holds a logic module, a register and a cell; the cell of ALM k+1 drives the register of
// ALM k, so every iteration of the logic-module loop reaches one ALM further.
void BM_LogicModuleLadder(benchmark::State& state) {
    const auto rungs = static_cast<int>(state.range(0));
    make_context();
    BENCH_NETLIST made;
    made.netlist = new CDB_ATOM_NETLIST("top");
    made.alms.first_id = CDB_ATOM_NODE::get_next_id() + 1;
    // A logic module of its own ALM that nothing reaches: the ALM pass asks for its ALM exactly
    // once per call, so once per iteration of the logic-module loop.
    const CDB_ATOM_NODE* sentinel = add(made.netlist, CDB_ATOM_TYPE_LOGIC_MODULE);
    made.alms.set(sentinel, ALM_LOC{true, -1, 0, 0});
    std::vector<CDB_ATOM_NODE*> cells, regs;
    for (int k = 0; k < rungs; ++k) {
        const ALM_LOC alm{true, k, 0, 0};
        made.alms.set(add(made.netlist, CDB_ATOM_TYPE_LOGIC_MODULE), alm);
        regs.push_back(add(made.netlist, CDB_ATOM_TYPE_FF));
        cells.push_back(add(made.netlist, CDB_ATOM_TYPE_LCELL_COMB));
        made.alms.set(regs.back(), alm);
        made.alms.set(cells.back(), alm);
        if (k > 0) connect(cells[k]->get_preferred_oterm(), regs[k - 1]->get_input_term_by_type(DB_PORT_D));
    }
    made.partition = KHD_ROOT::get()->create_design("")->create_partition("top", nullptr, nullptr, made.netlist);
    int64_t iterations = 0;
    const RUDI_ALM_LOCATION counting = [&](const CDB_ATOM_NODE* atom) {
        iterations += atom == sentinel;
        return made.alms(atom);
    };
    for (auto _ : state) {
        state.PauseTiming();
        RUDI_NODE_SET keep_set;
        keep_set.insert(cells.front());
        iterations = 0;
        state.ResumeTiming();
        expand_nodes_to_keep(made.partition, made.netlist, keep_set, counting);
    }
    state.counters["lm_loop_iterations"] = static_cast<double>(iterations);
    drop_context();
}

}  // namespace

// Named "<case>/<contender>" for the ratio table: a sweep against the plain scan at each size.
int main(int argc, char** argv) {
    for (const int64_t atoms : {100000, 1000000}) {
        const std::string size = std::to_string(atoms);
        benchmark::RegisterBenchmark(("Sweep_" + size + "/expand").c_str(), BM_Sweep_expand)->Arg(atoms)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Sweep_" + size + "/scan").c_str(), BM_Sweep_scan)->Arg(atoms)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("LogicModuleLadder", BM_LogicModuleLadder)->Arg(900)->Unit(benchmark::kMillisecond);
    return run_with_ratios(argc, argv, "scan");
}
