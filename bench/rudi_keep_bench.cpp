// Keep sets of partition blackboxing on generated designs: a top partition with 50 preserved
// children, each a set of lanes (input port -> stages of a carry chain and a register, every third
// register a bypassed zipi register -> output port). compute_keep_sets' time per atom at 10^5 and
// 10^6 atoms ("ns_per_atom") is not flat: 0.72 and 0.89 us in the latest run (two cores, load
// 10), 0.83 and 1.86 us in one on a loaded machine, 1.06 and 1.57 in the run below; the peer's
// own visit grows 2.4 to 3.5 times per atom over the same step, so the growth is the larger
// netlist's memory reads, which the traces make more of (see "Where the time goes"). The forward
// and backward traces from every
// port run beside the peer, a depth-first visit of the Boost Graph Library over adjacency lists of
// the same netlists that stops at the same boundary atoms (building the lists is not timed).
// The floors beside the traces, on the same netlists and from the same ports: "walk_bitmap" runs
// the traces' own walk with bitmaps by atom id for the keep and boundary sets; "atoms_only" reads
// the record of each atom the traces keep once, in trace order, into a bitmap; "sets_only" replays
// the traces' inserts into the sets, in order, without reading the netlist. "kept" is the number of
// atoms one pass keeps (32 500 at 10^5 atoms, 13 per lane).
// Medians of 5 CPU times at 10^5 atoms, load 26 to 28 (load 14 to 15 in brackets): the traces
// 12.9 ms (8.57), the peer 1.26 (0.90), 10.2 times (9.6); walk_bitmap 9.58 (6.61), 7.6 times
// (7.4); atoms_only 0.12 (0.10), 0.1 times; sets_only 1.37 (1.21), 1.1 times (1.35). Medians of 3
// at 10^6 atoms, load 18 to 22 (load 14 to 15): the traces 137 ms (91.7), the peer 30.8 (31.2),
// 4.4 times (2.9); walk_bitmap 102 (98.6), 3.3 times (3.2); atoms_only 7.5 (3.3); sets_only 9.2
// (13.1), 0.3 times (0.4). compute_keep_sets: 1.06 us per atom at 10^5 (load 26 to 28) and 1.57
// us at 10^6 (load 18 to 22), 1.5 times.
// So the atom records cost little (the pool lays them out in about the order the traces reach
// them), and the sets alone take about the peer's whole visit at 10^5. What makes the distance is
// the walk's other records: without any set it is 7 times the peer at 10^5, and at 10^6, where the
// peer's lists no longer fit the last-level cache either, 3.3 times the peer and three quarters of
// the traces' time. Within 2 times of the peer is out of reach at 10^5 while the traces read the
// netlist's own records (4.7 times in the latest run); at 10^6 it depends on the run: 4.4 and 2.9
// times above, 1.66 times in the latest (walk_bitmap 1.14).
// Where the time goes. perf at 10^5, the walk without sets: waits on an atom's driver array (30% of
// the samples), an output terminal's load array (26%), the atom's detail record (9%), each load's
// input terminal (7%) and the output terminal (5%). Callgrind at 10^5: 13.1 M instructions per
// pass (403 per atom kept, 52 500 inserts of which 37 500 are new). The keep set's table takes 62%:
// its find-or-insert 39% (self), the arena that makes its nodes 10%, the clearing of bucket arrays
// as they grow 9% (callgrind counts the clearing per byte), the bucket counts' sizing 1.5%. Sizing
// the keep set once up front for the atoms it will hold saves nothing (replayed inserts: 4.06 M
// instructions grown, 4.08 M sized). The suite's look-ups (a net's global type, a register's
// settings, hierarchy equivalents) take 13%. Asking for the next stack entry's terminals or driver
// array while a step runs showed no gain beyond the noise.
#include "bench_ratio.h"

#include "comp/comp_khd.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut.h"
#include "ddb/ddb_dmgr.h"
#include "rudi/tavro_rudi_expansion.h"
#include "rudi/tavro_rudi_trace_walk.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/depth_first_search.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int PARTITIONS = 50;
constexpr int STAGES = 8;
constexpr int CHAIN = 4;  // logic cells per stage, linked by their carry terminals
constexpr int ATOMS_PER_LANE = STAGES * (CHAIN + 1);

CDB_ATOM_NODE* add(CDB_ATOM_NETLIST* netlist, CDB_ATOM_TYPE type) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
    netlist->add_node(atom);
    return atom;
}

void connect(CDB_ATOM_OTERM* from, CDB_ATOM_ITERM* to) { to->get_my_node()->get_parent_netlist()->connect(to, from); }

void build_lane(CDB_ATOM_NETLIST* netlist, uint32_t lane) {
    CDB_ATOM_OTERM* signal = cdb_create_port(netlist, CDB_ATOM_TYPE_PORT_IN, lane, "i" + std::to_string(lane))->get_single_oterm();
    for (int stage = 0; stage < STAGES; ++stage) {
        CDB_ATOM_OTERM* carry = nullptr;
        CDB_ATOM_OTERM* sum = nullptr;
        for (int cell = 0; cell < CHAIN; ++cell) {
            CDB_ATOM_NODE* lut = add(netlist, CDB_ATOM_TYPE_LCELL_COMB);
            connect(signal, lut->get_input_term_by_type(DB_PORT_DATAA));
            if (carry) connect(carry, lut->add_iterm(DB_PORT_CARRY_IN));
            carry = lut->add_oterm(DB_OPORT_CARRY_OUT);
            sum = lut->get_output_term_by_type(DB_OPORT_COMBOUT);
        }
        CDB_ATOM_NODE* reg = add(netlist, CDB_ATOM_TYPE_FF);
        if (stage % 3 == 1) {
            reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
            reg->add_setting(CUT_SETTING_REGISTER_BYPASS);
        }
        connect(sum, reg->get_input_term_by_type(DB_PORT_D));
        signal = reg->get_output_term_by_type(DB_OPORT_REGOUT);
    }
    connect(signal, cdb_create_port(netlist, CDB_ATOM_TYPE_PORT_OUT, lane, "o" + std::to_string(lane))->get_single_iterm());
}

struct BENCH_DESIGN {
    KHD_DESIGN* design = nullptr;
    RUDI_PARTITION_SET chosen;
    std::vector<CDB_ATOM_NETLIST*> children;
    int64_t atoms = 0;
};

// Builds the design as the current one, with the current device and the atom-to-cell interface
// that the expansion reads; children are chosen, the top is not.
BENCH_DESIGN build_design(int64_t atoms) {
    DMGR_UTILITY::set_current_device(ddb_create_device(dev_default_part_of_family(DEV_FAMILY_CORVANE), 8, 8));
    A2C_INTERFACE::get_or_create_instance();
    BENCH_DESIGN made;
    const auto lanes = static_cast<uint32_t>(std::max<int64_t>(1, atoms / (PARTITIONS * ATOMS_PER_LANE)));
    made.design = KHD_ROOT::get()->create_design("");
    auto* top = new CDB_ATOM_NETLIST("top");
    std::vector<std::pair<CDB_ATOM_NETLIST*, std::string>> children;
    for (int p = 0; p < PARTITIONS; ++p) {
        auto* child = new CDB_ATOM_NETLIST("p" + std::to_string(p));
        for (uint32_t lane = 0; lane < lanes; ++lane) build_lane(child, lane);
        CDB_ATOM_NODE* box = cdb_create_blackbox(top, child, child->get_instance_name());
        for (uint32_t lane = 0; lane < lanes; ++lane) {
            CDB_ATOM_NODE* driver = add(top, CDB_ATOM_TYPE_LCELL_COMB);
            connect(driver->get_preferred_oterm(), box->get_input_term_by_type(DB_PORT_BOUNDARY_IN, lane));
            connect(box->get_output_term_by_type(DB_OPORT_BOUNDARY_OUT, lane),
                    add(top, CDB_ATOM_TYPE_LCELL_COMB)->get_input_term_by_type(DB_PORT_DATAA));
        }
        children.emplace_back(child, child->get_instance_name());
        made.atoms += static_cast<int64_t>(child->size()) + 2 * lanes;
    }
    KHD_PARTITION* top_partition = made.design->create_partition("top", nullptr, nullptr, top);
    for (auto& [child, name] : children) {
        made.chosen.insert(made.design->create_partition(
            name, top_partition, made.design->get_namespace().get_or_create_instance_name(nullptr, name), child));
        made.children.push_back(child);
    }
    KHD_UTILS::link_partitions_to_boxes(made.design, true);
    return made;
}

void release_design() {
    KHD_ROOT::get()->reset();
    A2C_INTERFACE::destroy_instance();
    DMGR_UTILITY::set_current_device(nullptr);
}

void BM_ComputeKeepSets(benchmark::State& state) {
    const BENCH_DESIGN made = build_design(state.range(0));
    for (auto _ : state) {
        RUDI_KEEP_SETS keep_sets;
        compute_keep_sets(*made.design, made.chosen, keep_sets, false, RUDI_ALM_LOCATION());
        state.PauseTiming();
        for (RUDI_NODE_SET* set : keep_sets) delete set;
        state.ResumeTiming();
    }
    state.counters["ns_per_atom"] =
        benchmark::Counter(static_cast<double>(state.iterations() * made.atoms) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    release_design();
}

// The ports of one netlist, found before the timing as the peer's are.
struct NETLIST_PORTS {
    std::vector<CDB_ATOM_NODE*> inputs, outputs;
};

NETLIST_PORTS ports_of(CDB_ATOM_NETLIST* netlist) {
    NETLIST_PORTS ports;
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST)) {
        if (atom->is_port_in()) ports.inputs.push_back(atom);
        if (atom->is_port_out()) ports.outputs.push_back(atom);
    }
    return ports;
}

// Every trace of one netlist: forward from each input port, then backward from each output port.
template <class FORWARD, class BACKWARD>
void trace_netlist(const NETLIST_PORTS& ports, FORWARD forward, BACKWARD backward) {
    for (CDB_ATOM_NODE* port : ports.inputs) benchmark::DoNotOptimize(forward(port));
    for (CDB_ATOM_NODE* port : ports.outputs) benchmark::DoNotOptimize(backward(port));
}

// The traces' own walk over one netlist with sets of any type: one keep set, one boundary set per
// direction.
template <class SET>
void walk_netlist(const NETLIST_PORTS& ports, SET& keep, SET& fanout_boundary, SET& fanin_boundary) {
    const auto keep_of = [&](CDB_ATOM_NODE*) -> SET& { return keep; };
    trace_netlist(
        ports,
        [&](CDB_ATOM_NODE* port) {
            return rudi_trace<CDB_TRAVERSE_THIS_NETLIST>(port, true, keep_of, [&](CDB_ATOM_NODE*) -> SET& { return fanout_boundary; });
        },
        [&](CDB_ATOM_NODE* port) {
            return rudi_trace<CDB_TRAVERSE_THIS_NETLIST>(port, false, keep_of, [&](CDB_ATOM_NODE*) -> SET& { return fanin_boundary; });
        });
}

// The children's ports, found before the timing as the peer's are.
std::vector<NETLIST_PORTS> children_ports(const BENCH_DESIGN& made) {
    std::vector<NETLIST_PORTS> ports;
    for (CDB_ATOM_NETLIST* netlist : made.children) ports.push_back(ports_of(netlist));
    return ports;
}

// The traces from every port of every child.
void BM_Traces_keep(benchmark::State& state) {
    const BENCH_DESIGN made = build_design(state.range(0));
    const std::vector<NETLIST_PORTS> ports = children_ports(made);
    for (auto _ : state) {
        for (const NETLIST_PORTS& netlist_ports : ports) {
            RUDI_NODE_SET keep_set, fanout_boundary, fanin_boundary;
            trace_netlist(
                netlist_ports, [&](CDB_ATOM_NODE* port) { return trace_fanout_local(port, keep_set, fanout_boundary); },
                [&](CDB_ATOM_NODE* port) { return trace_fanin_local(port, keep_set, fanin_boundary); });
        }
    }
    state.SetItemsProcessed(state.iterations() * made.atoms);
    release_design();
}

// Floors of the traces. A visited bitmap by atom id stands in for the sets where they are left out.
class ID_BITMAP {
public:
    explicit ID_BITMAP(const BENCH_DESIGN& made) {
        uint32_t last = 0;
        for (CDB_ATOM_NETLIST* netlist : made.children)
            for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST)) last = std::max(last, atom->get_id());
        m_words.resize(last / 64 + 1);
    }
    bool insert(CDB_ATOM_NODE* atom) {
        const uint32_t id = atom->get_id();
        uint64_t& word = m_words[id / 64];
        const uint64_t bit = uint64_t{1} << (id % 64);
        if ((word & bit) != 0) return false;
        word |= bit;
        return true;
    }
    void clear() { std::fill(m_words.begin(), m_words.end(), 0); }

private:
    std::vector<uint64_t> m_words;
};

// What the traces of one netlist did to their sets, in order: every insert (into the keep set or
// a boundary set) and the atoms new to the keep set.
struct TRACE_LOG {
    enum TARGET : uint8_t { KEEP, FANOUT_BOUNDARY, FANIN_BOUNDARY };
    std::vector<std::pair<CDB_ATOM_NODE*, TARGET>> inserts;
    std::vector<CDB_ATOM_NODE*> kept;
};

struct RECORDING_SET {
    TRACE_LOG& log;
    TRACE_LOG::TARGET target;
    RUDI_NODE_SET set;
    bool insert(CDB_ATOM_NODE* atom) {
        log.inserts.emplace_back(atom, target);
        const bool added = set.insert(atom);
        if (added && target == TRACE_LOG::KEEP) log.kept.push_back(atom);
        return added;
    }
};

std::vector<TRACE_LOG> logs_of(const std::vector<NETLIST_PORTS>& ports) {
    std::vector<TRACE_LOG> logs(ports.size());
    for (size_t n = 0; n < ports.size(); ++n) {
        RECORDING_SET keep{logs[n], TRACE_LOG::KEEP, {}}, fanout{logs[n], TRACE_LOG::FANOUT_BOUNDARY, {}},
            fanin{logs[n], TRACE_LOG::FANIN_BOUNDARY, {}};
        walk_netlist(ports[n], keep, fanout, fanin);
    }
    return logs;
}

int64_t kept_atoms(const std::vector<TRACE_LOG>& logs) {
    int64_t kept = 0;
    for (const TRACE_LOG& log : logs) kept += static_cast<int64_t>(log.kept.size());
    return kept;
}

void finish_floor(benchmark::State& state, const BENCH_DESIGN& made, int64_t kept) {
    state.SetItemsProcessed(state.iterations() * made.atoms);
    state.counters["kept"] = static_cast<double>(kept);
    release_design();
}

// The traces' walk over the netlist with bitmaps for the keep and boundary sets: what the walk
// costs without the sets.
void BM_Traces_walk_bitmap(benchmark::State& state) {
    const BENCH_DESIGN made = build_design(state.range(0));
    const std::vector<NETLIST_PORTS> ports = children_ports(made);
    ID_BITMAP keep(made), fanout_boundary(made), fanin_boundary(made);
    for (auto _ : state) {
        keep.clear();
        fanout_boundary.clear();
        fanin_boundary.clear();
        for (const NETLIST_PORTS& netlist_ports : ports) walk_netlist(netlist_ports, keep, fanout_boundary, fanin_boundary);
    }
    finish_floor(state, made, kept_atoms(logs_of(ports)));
}

// The atoms the traces keep, each atom record read once in trace order into a bitmap: no
// terminal, no set.
void BM_Traces_atoms_only(benchmark::State& state) {
    const BENCH_DESIGN made = build_design(state.range(0));
    const std::vector<TRACE_LOG> logs = logs_of(children_ports(made));
    ID_BITMAP visited(made);
    for (auto _ : state) {
        visited.clear();
        int64_t count = 0;
        for (const TRACE_LOG& log : logs)
            for (CDB_ATOM_NODE* atom : log.kept) count += visited.insert(atom);
        benchmark::DoNotOptimize(count);
    }
    finish_floor(state, made, kept_atoms(logs));
}

// The traces' inserts into their sets, replayed in order without reading the netlist.
void BM_Traces_sets_only(benchmark::State& state) {
    const BENCH_DESIGN made = build_design(state.range(0));
    const std::vector<TRACE_LOG> logs = logs_of(children_ports(made));
    for (auto _ : state) {
        for (const TRACE_LOG& log : logs) {
            RUDI_NODE_SET sets[3];
            for (const auto& [atom, target] : log.inserts) benchmark::DoNotOptimize(sets[target].insert(atom));
        }
    }
    finish_floor(state, made, kept_atoms(logs));
}

using GRAPH = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;

// One netlist as forward and backward adjacency lists, global inputs left out of the forward one.
struct NETLIST_GRAPH {
    GRAPH forward, backward;
    std::vector<char> boundary;
    std::vector<size_t> inputs, outputs;
};

// Made in place: the graphs are never copied.
std::unique_ptr<NETLIST_GRAPH> graph_of(CDB_ATOM_NETLIST* netlist) {
    auto g = std::make_unique<NETLIST_GRAPH>();
    std::unordered_map<const CDB_ATOM_NODE*, size_t> index;
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_THIS_NETLIST)) {
        const size_t vertex = index.emplace(atom, index.size()).first->second;
        g->boundary.push_back((atom->is_ff() && !CUT_ZIPI_UTIL::is_ff_bypassed(atom)) || atom->is_ram() || atom->is_mac());
        if (atom->is_port_in()) g->inputs.push_back(vertex);
        if (atom->is_port_out()) g->outputs.push_back(vertex);
        boost::add_vertex(g->forward);
        boost::add_vertex(g->backward);
    }
    for (const auto& [atom, vertex] : index)
        for (const CDB_ATOM_ITERM* iterm : atom->iterms())
            if (const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_THIS_NETLIST)) {
                const size_t driver = index.at(source->get_my_node());
                if (!iterm->is_global()) boost::add_edge(driver, vertex, g->forward);
                boost::add_edge(vertex, driver, g->backward);
            }
    return g;
}

struct COUNTING_VISITOR : boost::default_dfs_visitor {
    int64_t* count;
    void discover_vertex(GRAPH::vertex_descriptor, const GRAPH&) const { ++*count; }
};

void BM_Traces_bgl(benchmark::State& state) {
    const BENCH_DESIGN made = build_design(state.range(0));
    std::vector<std::unique_ptr<NETLIST_GRAPH>> graphs;
    for (CDB_ATOM_NETLIST* netlist : made.children) graphs.push_back(graph_of(netlist));
    for (auto _ : state) {
        int64_t count = 0;
        for (const std::unique_ptr<NETLIST_GRAPH>& owned : graphs) {
            const NETLIST_GRAPH& g = *owned;
            // One colour map per netlist for both directions, like the one keep set: atoms visited
            // by any trace stop later visits; boundary atoms are discovered and not entered.
            std::vector<boost::default_color_type> colors(boost::num_vertices(g.forward), boost::white_color);
            const auto color_map = boost::make_iterator_property_map(colors.begin(), boost::get(boost::vertex_index, g.forward));
            const auto stop = [&](GRAPH::vertex_descriptor v, const GRAPH&) { return g.boundary[v] != 0; };
            for (size_t start : g.inputs)
                boost::depth_first_visit(g.forward, start, COUNTING_VISITOR{{}, &count}, color_map, stop);
            for (size_t start : g.outputs)
                boost::depth_first_visit(g.backward, start, COUNTING_VISITOR{{}, &count}, color_map, stop);
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * made.atoms);
    release_design();
}

}  // namespace

// Named "<case>/<contender>" for the ratio table: the traces against the peer at each size.
int main(int argc, char** argv) {
    for (const int64_t atoms : {100000, 1000000}) {
        const std::string size = std::to_string(atoms);
        benchmark::RegisterBenchmark(("ComputeKeepSets_" + size).c_str(), BM_ComputeKeepSets)->Arg(atoms)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Traces_" + size + "/keep").c_str(), BM_Traces_keep)->Arg(atoms)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Traces_" + size + "/bgl").c_str(), BM_Traces_bgl)->Arg(atoms)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Traces_" + size + "/walk_bitmap").c_str(), BM_Traces_walk_bitmap)->Arg(atoms)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Traces_" + size + "/atoms_only").c_str(), BM_Traces_atoms_only)->Arg(atoms)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Traces_" + size + "/sets_only").c_str(), BM_Traces_sets_only)->Arg(atoms)->Unit(benchmark::kMillisecond);
    }
    return run_with_ratios(argc, argv, "bgl");
}
