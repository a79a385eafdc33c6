// The slack allocator's bulk work:
// - build_component on reconvergent fabrics of 10 to 10^4 chosen arcs (layers of arcs, each arc
//   feeding a plain node that feeds two arcs of the next layer), beside Boost Graph's
//   breadth_first_search over the same nodes and edges;
// - the split loop on chains and on series of diamonds of 10 to 10^4 arcs, with the number of
//   splits as a counter, so that growth beyond linear shows.
// Beside the search, "boost_build" builds the peer's graph from the same edges and then searches
// it: the cost of making a graph at all; "tdb_bfs" makes the same search over the timing netlist,
// the walk that the build's discovery cannot do without.
// The closing tables give build_component against both peers: the bare search over the prebuilt
// graph, and Boost building its graph from the same edges and searching it (both start from the
// same nodes and edges and end with a searched graph).
// build_component walks the timing netlist and reads the arc table once (keepers and seeds it does
// not expand aside): the discovery copies each expanded node's links (neighbour record, timing
// edge id) and each arc's edge fields into records numbered in the order met, and queues a node at
// most once per direction in a ring that holds only the waiting items; the graph pass works from
// those records and skips an edge a neighbour linked the other way has joined already; component
// edges take 40 bytes; the topological order is the depth-first sort's reversed finish order.
// Each build reuses the component it is given and the allocator's records.
// Why the cost per arc grows at 10^4 arcs: not page faults (about 12 per build, some 50 KB) and
// not more work per arc (perf record gives the same shares at 10^3 and 10^4: the timing netlist's
// edge and node records, the arc table's entries, the links the graph pass reads back), but the
// price of each access. At 10^4 arcs a build touches about 10 MB (timing netlist 2.7 MB, arc table
// 1.3 MB, its own records and the component) on 4 KB pages, past the 1 MB second-level cache and
// the TLB's reach; 10^3 arcs fit. With malloc's memory on huge pages
// (GLIBC_TUNABLES=glibc.malloc.hugetlb=1) the 10^4 build fell from 6.5 ms to 3.4 and 4.9 ms (two
// runs at load average 7 to 13) while 10^3 did not move. The other work on the shared machine
// takes the same caches: the 10^4 row alone ran 2.5 to 4.3 ms at load average 5 and 7 to 12 ms at
// 20 to 25.
// Medians of 3 CPU times, 10 / 100 / 1000 / 10^4 arcs:
// - load average 5, before the ring queue and the smaller links and edges: 1.55 us / 18.7 us /
//   0.19 ms / 4.5 ms, 18 / 26 / 22 / 33 times the bare search and 1.2 / 1.0 / 0.97 / 2.1 times
//   Boost building and searching;
// - load average 19 to 25, the same minutes: before 1.6 us / 27 us / 0.22 ms / 8.3 ms, 17 / 38 /
//   25 / 43 times the bare search and 1.3 / 0.87 / 1.15 / 3.0 times Boost building and searching;
//   now 1.7 us / 28 us / 0.34 ms / 8.7 ms, 12 / 45 / 26 / 55 and 1.3 / 1.0 / 1.8 / 3.4 times.
//   The smaller footprint (about a fifth less of the build's own memory) shows no gain above
//   that noise. Making a graph at all, not walking the timing netlist (2.4 to 4.8 times the bare
//   search), is what lies beyond 3 times the bare search.
// The split loop rows hang every node on timing node 0, a keeper, so each arc is a path of its
// own. The split loop refreshes current slacks only over the cones of the edges each split
// changed and takes the next seed from an index: 12 to 12000 splits in 0.005 / 0.02 / 0.2 /
// 2.8 ms, linear in the splits (whole searches and propagations after each split took 1254 ms for
// 12000).
#include "bench_ratio.h"
#include "frame/tavro_module_load.h"
#include "hold_repair/tavro_spar_slack_alloc.h"
#include "kgl_dfs_detail_sys.h"
#include "project/project_netlist_builder.h"
#include "tsm/tsm_tdb.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/breadth_first_search.hpp>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using BOOST_GRAPH = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;

struct FABRIC {
    CDB_ATOM_NETLIST netlist{"top"};
    PROJECT_NETLIST_BUILDER builder{&netlist};
    TDB_NETLIST tdb{&netlist};
    TAVRO_SPAR_SLACK_ALLOC::ARC_TABLE arcs;
    TAVRO_SPAR_SLACK_ALLOC::REROUTE_FOREST forest;
    BOOST_GRAPH boost;
    std::vector<std::pair<int, int>> edges;  // (source, target) timing node ids
    std::vector<CDB_ATOM_ITERM*> arc_iterms;

    explicit FABRIC(int arc_count) {
        const int width = std::max(1, static_cast<int>(std::sqrt(arc_count)));
        const int source = tdb.add_node(TDB_NODE_REGISTER, TDB_STA_OUTPUT, nullptr, nullptr);
        std::vector<int> feeders(static_cast<size_t>(width), source);
        for (int first = 0; first < arc_count; first += width) {
            std::vector<int> outputs;
            for (int i = 0; i < width && first + i < arc_count; ++i) {
                CDB_ATOM_OTERM* none = nullptr;
                CDB_ATOM_ITERM* iterm = builder.lut("arc" + std::to_string(first + i), std::span(&none, 1), 0x2)
                                            ->get_input_term_by_type(CDB_LUT_INPUT_PORTS[0]);
                const int arc = tdb.add_node(TDB_NODE_ATOM_ITERM, TDB_STA_INPUT, iterm, nullptr);
                // A second feeder makes the layers reconverge.
                const int feeder = feeders[static_cast<size_t>(i)],
                          other = feeders[static_cast<size_t>((i + 1) % width)];
                edges.push_back({feeder, arc});
                if (other != feeder) edges.push_back({other, arc});
                const int plain = tdb.add_node(0, TDB_STA_OUTPUT, nullptr, nullptr);
                edges.push_back({arc, plain});
                outputs.push_back(plain);
                ARC_INFO& record = arcs[iterm];
                record.hold_slack = 500;
                record.setup_slack = 700;
                record.selected = ARC_INFO::SELECTED;
                record.node_id = record.next_same_tlp_node = forest.allocate_node(iterm);
                arc_iterms.push_back(iterm);
            }
            for (size_t i = 0; i < outputs.size(); ++i) feeders[i] = outputs[i];
        }
        const int sink = tdb.add_node(TDB_NODE_REGISTER, TDB_STA_INPUT, nullptr, nullptr);
        for (int feeder : feeders) edges.push_back({feeder, sink});
        for (auto [src, dst] : edges) {
            tdb.add_edge(TDB_EDGE_KIND_DATA, src, dst, tdb.get_node(dst)->get_iterm());
            boost::add_edge(static_cast<size_t>(src), static_cast<size_t>(dst), boost);
        }
        tdb.finish_structure();
    }

    TAVRO_SPAR_SLACK_ALLOC allocator() {
        return TAVRO_SPAR_SLACK_ALLOC(
            &tdb, nullptr, &arcs, &forest, [](TDB_EDGE*) { return std::pair{500, 700}; },
            [](CDB_ATOM_ITERM*, int) -> const ARC_INFO* { return nullptr; }, 0.5f, nullptr);
    }
};

// One fabric at a time stays built.
FABRIC& fabric_of(int arc_count) {
    static std::unique_ptr<FABRIC> fabric;
    static int built = 0;
    if (built != arc_count) {
        fabric.reset();
        fabric = std::make_unique<FABRIC>(arc_count);
        built = arc_count;
    }
    return *fabric;
}

void build_ours(benchmark::State& state) {
    FABRIC& fabric = fabric_of(static_cast<int>(state.range(0)));
    TAVRO_SPAR_SLACK_ALLOC alloc = fabric.allocator();
    // As in a pass: each component is built into the storage of the last.
    SLACK_COMPONENT component;
    for (auto _ : state) {
        TAVRO_SPAR_SLACK_ALLOC::ARC_SET covered;
        alloc.build_component(fabric.arc_iterms.front(), covered, component);
        benchmark::DoNotOptimize(component.graph.get_num_edge_ids());
    }
}

void bfs_boost(benchmark::State& state) {
    FABRIC& fabric = fabric_of(static_cast<int>(state.range(0)));
    const auto seed = static_cast<size_t>(fabric.tdb.get_tdb_node_from_iterm(fabric.arc_iterms.front())->get_id());
    for (auto _ : state) {
        std::vector<boost::default_color_type> colors(boost::num_vertices(fabric.boost));
        boost::breadth_first_search(fabric.boost, seed,
                                    boost::color_map(boost::make_iterator_property_map(
                                        colors.begin(), boost::get(boost::vertex_index, fabric.boost))));
        benchmark::DoNotOptimize(colors.data());
    }
}

// Context for the build: the same breadth-first search over the timing netlist itself (its node
// records, edge lists and paged edges, both ways), with a visited flag per node id. The build's
// discovery makes at least this walk.
void bfs_timing_netlist(benchmark::State& state) {
    FABRIC& fabric = fabric_of(static_cast<int>(state.range(0)));
    const TDB_NETLIST& tdb = fabric.tdb;
    const int32_t seed = fabric.tdb.get_tdb_node_from_iterm(fabric.arc_iterms.front())->get_id();
    std::vector<int32_t> queue;
    for (auto _ : state) {
        std::vector<bool> visited(static_cast<size_t>(tdb.get_node_count()));
        queue.assign(1, seed);
        visited[static_cast<size_t>(seed)] = true;
        auto visit = [&](const TDB_NODE* node) {
            if (visited[static_cast<size_t>(node->get_id())]) return;
            visited[static_cast<size_t>(node->get_id())] = true;
            queue.push_back(node->get_id());
        };
        for (size_t head = 0; head < queue.size(); ++head) {
            const TDB_NETLIST::EDGE_LIST out = tdb.fanout(queue[head]);
            for (const int32_t* id = out.first; id != out.last; ++id) visit(tdb.get_edge(*id)->get_dst_node());
            const TDB_NETLIST::EDGE_LIST in = tdb.fanin(queue[head]);
            for (const int32_t* id = in.first; id != in.last; ++id) visit(tdb.get_edge(*id)->get_src_node());
        }
        benchmark::DoNotOptimize(queue.data());
    }
}

// Context for the peer: Boost Graph building the peer's graph from the same nodes and edges, then
// the same search over it.
void build_and_bfs_boost(benchmark::State& state) {
    FABRIC& fabric = fabric_of(static_cast<int>(state.range(0)));
    const auto seed = static_cast<size_t>(fabric.tdb.get_tdb_node_from_iterm(fabric.arc_iterms.front())->get_id());
    for (auto _ : state) {
        BOOST_GRAPH graph(boost::num_vertices(fabric.boost));
        for (auto [src, dst] : fabric.edges) boost::add_edge(static_cast<size_t>(src), static_cast<size_t>(dst), graph);
        std::vector<boost::default_color_type> colors(boost::num_vertices(graph));
        boost::breadth_first_search(
            graph, seed,
            boost::color_map(boost::make_iterator_property_map(colors.begin(), boost::get(boost::vertex_index, graph))));
        benchmark::DoNotOptimize(colors.data());
    }
}

// A chain of arcs, or a series of diamonds (two arcs side by side, then two more): the arcs fail
// hold by amounts that differ from arc to arc.
SLACK_COMPONENT split_component(FABRIC& owner, int arc_count, bool diamonds) {
    SLACK_COMPONENT component;
    TDB_NODE* plain = owner.tdb.get_node(0);
    auto arc_edge = [&](int src, int dst, int index) {
        COMPONENT_EDGE value = COMPONENT_EDGE::plain({-10 * (index % 7 + 1), 1000});
        value.iterm = owner.arc_iterms[static_cast<size_t>(index) % owner.arc_iterms.size()];
        component.graph.add_edge(src, dst, value);
    };
    int last = component.graph.add_node(plain);
    for (int index = 0; index < arc_count;) {
        if (!diamonds) {
            const int next = component.graph.add_node(plain);
            arc_edge(last, next, index++);
            last = next;
            continue;
        }
        const int up = component.graph.add_node(plain), down = component.graph.add_node(plain),
                  join = component.graph.add_node(plain);
        arc_edge(last, up, index++), arc_edge(last, down, index++);
        arc_edge(up, join, index++), arc_edge(down, join, index++);
        last = join;
    }
    component.topo_order.assign(static_cast<size_t>(component.graph.get_num_node_ids()), 0);
    KGL::topological_sort(&component.graph, component.topo_order.data());
    return component;
}

void split_loop(benchmark::State& state, bool diamonds) {
    FABRIC& owner = fabric_of(100);
    TAVRO_SPAR_SLACK_ALLOC alloc = owner.allocator();
    int64_t splits = 0;
    alloc.replace_split_for_test([&](SLACK_COMPONENT& component, SLACK_KIND kind, const SLACK_PATH& path) {
        ++splits;
        TAVRO_SPAR_SLACK_ALLOC::split_equally(component, kind, path);
    });
    for (auto _ : state) {
        state.PauseTiming();
        SLACK_COMPONENT component = split_component(owner, static_cast<int>(state.range(0)), diamonds);
        TAVRO_SPAR_SLACK_ALLOC::propagate_slacks(component, HOLD);
        splits = 0;
        state.ResumeTiming();
        alloc.split_loop(component, HOLD);
    }
    state.counters["splits"] = static_cast<double>(splits);
}

}  // namespace

int main(int argc, char** argv) {
    tavro_load_module();
    for (int arcs = 10; arcs <= 10000; arcs *= 10) {
        const std::string name = "build_component_" + std::to_string(arcs) + "_arcs";
        benchmark::RegisterBenchmark((name + "/kgl").c_str(), build_ours)->Arg(arcs)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/boost").c_str(), bfs_boost)->Arg(arcs)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/boost_build").c_str(), build_and_bfs_boost)
            ->Arg(arcs)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/tdb_bfs").c_str(), bfs_timing_netlist)->Arg(arcs)->Unit(benchmark::kMicrosecond);
    }
    for (int arcs = 12; arcs <= 12000; arcs *= 10) {
        benchmark::RegisterBenchmark(("split_loop_chain/" + std::to_string(arcs)).c_str(), split_loop, false)
            ->Arg(arcs)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("split_loop_diamonds/" + std::to_string(arcs)).c_str(), split_loop, true)
            ->Arg(arcs)->Unit(benchmark::kMillisecond);
    }
    // The build against both peers: the bare search over the prebuilt graph, and Boost building
    // its graph from the same edges and searching it.
    return run_with_ratios(argc, argv, {"boost"}, {{"kgl", {"boost", "boost_build"}}});
}
