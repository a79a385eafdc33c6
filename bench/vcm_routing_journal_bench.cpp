// The change manager's routing journal on routings of 10^3 to 10^5 nets (a source, eight wires,
// four sinks each), beside its natural peer, a full copy of the routing per change:
// - Record: what one implement pays to journal a change of one net (the trees as values before
//   and after, and their difference) against copying the routing;
// - Undo: taking that change back against assigning the copy back.
// One run on two cores at load 7 (CPU time, 10^3 / 10^4 / 10^5 nets): Record 4.2 / 5.2 / 2.2
// times the copy (both tree lists of the routing are written out and sorted); Undo 0.22 / 0.20
// / 0.04 times the copy's assignment. Undo wrote out every tree of the routing to find the ones a
// change added before it looked only at the roots that start like them: 1.2 / 1.0 / 0.16 times.
#include "bench_ratio.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "fitter/vcm/fitter_vcm_routing_trees.h"

#include <memory>
#include <string>
#include <vector>

namespace {

struct ROUTED_DESIGN {
    CDB_ATOM_NETLIST netlist{"top"};
    CDB_CHIP_DB_ENTRY chip{29};
    CDB_RE_ROUTING& routing = *chip.get_routing();
    std::vector<CDB_ATOM_NODE*> drivers;

    explicit ROUTED_DESIGN(int64_t nets) {
        chip.set_atom_netlist(&netlist);
        CDB_RE_ROUTING_MODIFIER modifier(&routing, "bench");
        uint32_t wire = 0;
        for (int64_t n = 0; n < nets; ++n) {
            CDB_ATOM_NODE* driver = add(CDB_ATOM_TYPE_LCELL_COMB);
            drivers.push_back(driver);
            int32_t parent = modifier.insert_source(driver->get_output_term_by_type(DB_OPORT_COMBOUT));
            for (int w = 0; w < 8; ++w) parent = modifier.append_child(parent, wire++);
            for (int s = 0; s < 4; ++s) {
                CDB_ATOM_NODE* sink = add(CDB_ATOM_TYPE_FF);
                netlist.connect(sink->get_input_term_by_type(DB_PORT_D), driver->get_output_term_by_type(DB_OPORT_COMBOUT));
                modifier.insert_sink(parent, sink->get_input_term_by_type(DB_PORT_D));
            }
        }
    }
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        netlist.add_node(atom);
        return atom;
    }
    // The change of one implement: the first net loses a sink.
    void change_one_net() {
        const CDB_ATOM_OTERM* source = drivers.front()->get_output_term_by_type(DB_OPORT_COMBOUT);
        const int32_t leaf = routing.nodes[routing.term_table.find(source)->value.front()].first_child;
        int32_t sink = leaf;
        while (routing.nodes[sink].first_child != CDB_RE_NONE) sink = routing.nodes[sink].first_child;
        CDB_RE_ROUTING_MODIFIER(&routing, "bench").erase_leaf(sink);
    }
};

// One design at a time stays built.
ROUTED_DESIGN& design_of(int64_t nets) {
    static std::unique_ptr<ROUTED_DESIGN> design;
    static int64_t built = 0;
    if (built != nets) {
        design.reset();
        design = std::make_unique<ROUTED_DESIGN>(nets);
        built = nets;
    }
    return *design;
}

void record_journal(benchmark::State& state) {
    ROUTED_DESIGN& d = design_of(state.range(0));
    for (auto _ : state) {
        const std::vector<VCM_TREE> before = vcm_sorted_trees_of(d.routing);
        state.PauseTiming();
        d.change_one_net();
        state.ResumeTiming();
        VCM_TREE_CHANGE change = vcm_tree_change(before, vcm_sorted_trees_of(d.routing));
        benchmark::DoNotOptimize(change);
        state.PauseTiming();
        vcm_revert_tree_change(d.routing, change, "bench");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void record_copy(benchmark::State& state) {
    ROUTED_DESIGN& d = design_of(state.range(0));
    for (auto _ : state) {
        CDB_RE_ROUTING copy(d.routing);
        benchmark::DoNotOptimize(copy.nodes.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void undo_journal(benchmark::State& state) {
    ROUTED_DESIGN& d = design_of(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<VCM_TREE> before = vcm_sorted_trees_of(d.routing);
        d.change_one_net();
        const VCM_TREE_CHANGE change = vcm_tree_change(before, vcm_sorted_trees_of(d.routing));
        state.ResumeTiming();
        vcm_revert_tree_change(d.routing, change, "bench");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void undo_copy(benchmark::State& state) {
    ROUTED_DESIGN& d = design_of(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const CDB_RE_ROUTING saved(d.routing);
        d.change_one_net();
        state.ResumeTiming();
        d.routing = saved;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

int main(int argc, char** argv) {
    for (int64_t nets : {1000, 10000, 100000}) {
        const std::string size = std::to_string(nets);
        benchmark::RegisterBenchmark(("Record" + size + "/journal").c_str(), record_journal)->Arg(nets)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Record" + size + "/copy").c_str(), record_copy)->Arg(nets)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Undo" + size + "/journal").c_str(), undo_journal)->Arg(nets)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Undo" + size + "/copy").c_str(), undo_copy)->Arg(nets)->Unit(benchmark::kMillisecond);
    }
    return run_with_ratios(argc, argv, "copy");
}
