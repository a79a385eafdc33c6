// The routing that partition blackboxing keeps, and the routing filter of its reduced states, on
// generated routing of about 10^5 and 10^6 nodes: a top partition with 20 blackboxed children,
// each a set of lanes (input port -> chain of logic cells -> output port, every net driving the
// next two atoms of its lane). Each net is routed as a trunk of three wires that splits into one
// branch per load: two wires and a LAB routing block before the load's input. The keep sets leave
// out the middle 30 % of every lane's cells, so 30 % of the nets go.
// determine_routing_to_keep runs beside the peer, one copy assignment of the same chip routing
// (the scratch copy it starts from), and should stay within 5 times of it. rudi_filter_routing on
// the 20 partitions' shares should cost the same time per routing node at both sizes
// ("ns_per_node", within 2 times).
// Median CPU time of 3 runs, release build, shared machine at load 8: the routing to keep 3.5
// times the copy at 10^5 nodes and 3.8 times at 10^6 (5.3 and 85 ms against 1.5 and 22 ms); the
// filter 64 ns per node at 10^5 and 80 at 10^6 (1.25 times). One run at load 14: the routing to
// keep 2.8 times the copy at 10^5 and 8.8 times at 10^6 (7.2 and 259 ms against 2.6 and 29.5 ms),
// past the 5 times at 10^6 (not profiled further: at 10^6 the routing's sets outgrow the caches,
// which a loaded machine shares); the filter 93 and 89 ns per node. The scratch copy leaves out the wire
// index, which nothing in the routing to keep reads, so neither the copy nor the erasing of the
// removed nets pays for it; the kept wires are gathered first and their set sized once.
#include "bench_ratio.h"

#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_cdb_routing_model.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "rudi/tavro_rudi_filter.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr DEV_FAMILY_ENUM FAMILY = DEV_FAMILY_HALVIK;
constexpr int PARTITIONS = 20;
constexpr int CELLS = 40;              // logic cells per lane
constexpr int REMOVED_FIRST = 14;      // the lane's cells [14, 26) are outside the keep set
constexpr int REMOVED_END = 26;
constexpr int NODES_PER_LANE = 12 * (CELLS + 1) + 2 * 8;  // about 12 nodes per net, the top's two nets
constexpr int WIRES_PER_TILE = 24;

CDB_ATOM_NODE* add(CDB_ATOM_NETLIST* netlist, CDB_ATOM_TYPE type) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
    netlist->add_node(atom);
    return atom;
}

void connect(CDB_ATOM_OTERM* from, CDB_ATOM_ITERM* to) { to->get_my_node()->get_parent_netlist()->connect(to, from); }

// Route-node ids of the die's wires and LAB routing blocks, handed out in turn.
class ELEMENT_SUPPLY {
public:
    explicit ELEMENT_SUPPLY(const DYGR_ROUTE_INFO* route_info)
        : m_wires(node_ids(route_info, DEV_ELEMENT_WIRE_SHORT)), m_labs(node_ids(route_info, DEV_ELEMENT_LAB_RE)) {
        const std::vector<uint32_t> long_wires = node_ids(route_info, DEV_ELEMENT_WIRE_LONG);
        m_wires.insert(m_wires.end(), long_wires.begin(), long_wires.end());
    }
    uint32_t wire() { return m_wires[m_next_wire++ % m_wires.size()]; }
    uint32_t lab() { return m_labs[m_next_lab++ % m_labs.size()]; }

private:
    static std::vector<uint32_t> node_ids(const DYGR_ROUTE_INFO* route_info, DEV_ELEMENT_ENUM kind) {
        std::vector<uint32_t> ids;
        for (DEV_GID gid : DYGR_ROUTE_INFO::gids(route_info, kind)) ids.push_back(dygr_node_of_gid(gid));
        return ids;
    }
    std::vector<uint32_t> m_wires, m_labs;
    size_t m_next_wire = 0, m_next_lab = 0;
};

// The net of the output: a trunk of three wires, then per load two wires, a LAB routing block
// and the load's input.
void route_net(CDB_RE_ROUTING_MODIFIER& modifier, CDB_ATOM_OTERM* oterm, ELEMENT_SUPPLY& elements) {
    if (!oterm->has_fanout()) return;
    int32_t trunk = modifier.insert_source(oterm);
    for (int w = 0; w < 3; ++w) trunk = modifier.append_child(trunk, elements.wire());
    for (CDB_ATOM_ITERM* load : oterm->fanout(CDB_TRAVERSE_THIS_NETLIST)) {
        int32_t branch = modifier.append_child(modifier.append_child(trunk, elements.wire()), elements.wire());
        modifier.insert_sink(modifier.append_child(branch, elements.lab()), load);
    }
}

void route_netlist(CDB_RE_ROUTING& routing, CDB_ATOM_NETLIST* netlist, ELEMENT_SUPPLY& elements) {
    CDB_RE_ROUTING_MODIFIER modifier(&routing, "bench");
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST))
        for (CDB_ATOM_OTERM* oterm : atom->oterms()) route_net(modifier, oterm, elements);
}

// One lane of a child; its cells outside the keep set are left out of `kept`.
void build_lane(CDB_ATOM_NETLIST* netlist, uint32_t lane, RUDI_NODE_SET& kept) {
    std::vector<CDB_ATOM_NODE*> atoms = {cdb_create_port(netlist, CDB_ATOM_TYPE_PORT_IN, lane, "i" + std::to_string(lane))};
    for (int cell = 0; cell < CELLS; ++cell) {
        atoms.push_back(add(netlist, CDB_ATOM_TYPE_LCELL_COMB));
        if (cell < REMOVED_FIRST || cell >= REMOVED_END) kept.insert(atoms.back());
    }
    atoms.push_back(cdb_create_port(netlist, CDB_ATOM_TYPE_PORT_OUT, lane, "o" + std::to_string(lane)));
    kept.insert(atoms.front());
    kept.insert(atoms.back());
    for (size_t i = 0; i + 1 < atoms.size(); ++i) {
        CDB_ATOM_OTERM* out = atoms[i]->get_preferred_oterm();
        connect(out, i + 2 < atoms.size() ? atoms[i + 1]->get_input_term_by_type(DB_PORT_DATAA) : atoms[i + 1]->get_single_iterm());
        if (i + 2 < atoms.size() - 1) connect(out, atoms[i + 2]->get_input_term_by_type(DB_PORT_DATAB));
    }
}

// A reduced state holding a partition's share of the routing as its "routing" model.
struct BENCH_STATE {
    KHD_PARTITION* partition = nullptr;
    CDB_ATOM_NETLIST* netlist = nullptr;
    KDB_STATE state;
    CDB_RE_ROUTING* routing = new CDB_RE_ROUTING;
    CDB_RE_ROUTING share;  // the routing before the filter

    BENCH_STATE(KHD_DESIGN& design, KHD_PARTITION* p) : partition(p), netlist(p->get_netlist()) {
        auto* model = new CDB_ROUTING_MODEL({new CDB_ROUTING_MODEL::FOREST, nullptr, nullptr});
        model->set_netlist(netlist);
        model->set_routing(routing);
        model->set_path(design.get_model_path(*p, KHD_PARTITION::DEFAULT, "routing"));
        state.add_model(model);
    }
};

// The design as the current one, with the chip entry on the top netlist holding every
// partition's routing, on a die with about one wire per wire node.
class BENCH_DESIGN {
public:
    explicit BENCH_DESIGN(int64_t nodes) {
        const auto lanes = uint32_t(std::max<int64_t>(1, nodes / (PARTITIONS * NODES_PER_LANE)));
        const int side = int(std::ceil(std::sqrt(double(nodes) * 0.6 / WIRES_PER_TILE))) + 2;
        DMGR_UTILITY::set_current_device(ddb_create_device(dev_default_part_of_family(FAMILY), side, side));
        ELEMENT_SUPPLY elements(DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_route_info());
        m_design = KHD_ROOT::get()->create_design("");
        m_top = new CDB_ATOM_NETLIST("top");
        KHD_PARTITION* top = m_design->create_partition("top", nullptr, nullptr, m_top);
        for (int p = 0; p < PARTITIONS; ++p) {
            auto* child = new CDB_ATOM_NETLIST("p" + std::to_string(p));
            auto* kept = new RUDI_NODE_SET;
            for (uint32_t lane = 0; lane < lanes; ++lane) build_lane(child, lane, *kept);
            CDB_ATOM_NODE* box = cdb_create_blackbox(m_top, child, child->get_instance_name());
            for (uint32_t lane = 0; lane < lanes; ++lane) {
                connect(add(m_top, CDB_ATOM_TYPE_LCELL_COMB)->get_preferred_oterm(),
                        box->get_input_term_by_type(DB_PORT_BOUNDARY_IN, lane));
                connect(box->get_output_term_by_type(DB_OPORT_BOUNDARY_OUT, lane),
                        add(m_top, CDB_ATOM_TYPE_LCELL_COMB)->get_input_term_by_type(DB_PORT_DATAA));
            }
            KHD_PARTITION* partition = m_design->create_partition(
                child->get_instance_name(), top, m_design->get_namespace().get_or_create_instance_name(nullptr, child->get_instance_name()),
                child);
            m_chosen.insert(partition);
            m_keep_sets.resize(std::max<size_t>(m_keep_sets.size(), size_t(partition->get_id()) + 1), nullptr);
            m_keep_sets[size_t(partition->get_id())] = kept;
            m_states.push_back(std::make_unique<BENCH_STATE>(*m_design, partition));
        }
        KHD_UTILS::link_partitions_to_boxes(m_design, true);

        // The chip routing: the top's nets, then each partition's share, as the design database
        // rebuilds it.
        CDB_RE_ROUTING& chip = *m_chip.get_routing();
        route_netlist(chip, m_top, elements);
        for (const auto& s : m_states) {
            route_netlist(s->share, s->netlist, elements);
            chip.merge_partition(s->share);
            m_share_nodes += s->share.live_count();
        }
        m_chip.set_atom_netlist(m_top);
        m_design->get_state()->set_chip_db_entry(&m_chip);
    }
    ~BENCH_DESIGN() {
        for (RUDI_NODE_SET* set : m_keep_sets) delete set;
        m_states.clear();
        KHD_ROOT::get()->reset();
        DMGR_UTILITY::set_current_device(nullptr);
    }
    BENCH_DESIGN(const BENCH_DESIGN&) = delete;
    BENCH_DESIGN& operator=(const BENCH_DESIGN&) = delete;

    const CDB_RE_ROUTING& chip_routing() const { return *m_chip.get_routing(); }
    const RUDI_PARTITION_SET& chosen() const { return m_chosen; }
    const RUDI_KEEP_SETS& keep_sets() const { return m_keep_sets; }
    const std::vector<std::unique_ptr<BENCH_STATE>>& states() const { return m_states; }
    int64_t share_nodes() const { return m_share_nodes; }

private:
    KHD_DESIGN* m_design = nullptr;
    CDB_ATOM_NETLIST* m_top = nullptr;  // the design's netlists are its partitions' own
    CDB_CHIP_DB_ENTRY m_chip{FAMILY};
    RUDI_PARTITION_SET m_chosen;
    RUDI_KEEP_SETS m_keep_sets;
    std::vector<std::unique_ptr<BENCH_STATE>> m_states;
    int64_t m_share_nodes = 0;
};

// The design of a size, built once for the benchmarks of that size (they run size by size) and
// released before the program ends.
std::unique_ptr<BENCH_DESIGN> s_design;

const BENCH_DESIGN& bench_design(int64_t nodes) {
    static int64_t size = 0;
    if (!s_design || size != nodes) {
        s_design.reset();
        s_design = std::make_unique<BENCH_DESIGN>(nodes);
        size = nodes;
    }
    return *s_design;
}

void chip_nodes(benchmark::State& state, const BENCH_DESIGN& made) {
    state.counters["nodes"] = double(made.chip_routing().live_count());
}

void BM_RoutingToKeep(benchmark::State& state) {
    const BENCH_DESIGN& made = bench_design(state.range(0));
    size_t kept = 0;
    for (auto _ : state) {
        RUDI_ROUTING_TO_KEEP routing_to_keep;
        determine_routing_to_keep(made.chosen(), made.keep_sets(), routing_to_keep);
        kept = routing_to_keep.size();
    }
    chip_nodes(state, made);
    state.counters["wires_kept"] = double(kept);
}

// The peer: the copy that determine_routing_to_keep starts from, alone.
void BM_CopyAssignment(benchmark::State& state) {
    const BENCH_DESIGN& made = bench_design(state.range(0));
    for (auto _ : state) {
        auto scratch = std::make_unique<CDB_RE_ROUTING>();
        *scratch = made.chip_routing();
        benchmark::DoNotOptimize(scratch->live_count());
        state.PauseTiming();
        scratch.reset();
        state.ResumeTiming();
    }
    chip_nodes(state, made);
}

void BM_FilterRouting(benchmark::State& state) {
    const BENCH_DESIGN& made = bench_design(state.range(0));
    RUDI_ROUTING_TO_KEEP routing_to_keep;
    determine_routing_to_keep(made.chosen(), made.keep_sets(), routing_to_keep);
    int64_t left = 0;
    for (auto _ : state) {
        left = 0;
        for (const auto& s : made.states()) {
            state.PauseTiming();
            *s->routing = s->share;
            state.ResumeTiming();
            rudi_filter_routing(s->partition, s->state, s->netlist, *made.keep_sets()[size_t(s->partition->get_id())],
                                routing_to_keep);
            left += s->routing->live_count();
        }
    }
    state.counters["nodes"] = double(made.share_nodes());
    state.counters["nodes_left"] = double(left);
    state.counters["ns_per_node"] = benchmark::Counter(double(state.iterations() * made.share_nodes()) * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

// Named "<case>/<contender>" for the ratio table: the routing to keep against the copy at each size.
int main(int argc, char** argv) {
    for (const int64_t nodes : {100'000, 1'000'000}) {
        const std::string size = std::to_string(nodes);
        benchmark::RegisterBenchmark(("RoutingToKeep_" + size + "/keep").c_str(), BM_RoutingToKeep)->Arg(nodes)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("RoutingToKeep_" + size + "/copy").c_str(), BM_CopyAssignment)->Arg(nodes)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("FilterRouting_" + size).c_str(), BM_FilterRouting)->Arg(nodes)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RATIO_REPORTER reporter({"copy"});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    s_design.reset();
    return 0;
}
