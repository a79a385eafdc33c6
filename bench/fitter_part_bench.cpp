// The partitioner's min-cut solve on generated clustered netlists of 10^3, 10^4 and 10^5 nodes
// over grids of 4x4, 8x8 and 16x16 parts: one cluster per part at 80 % of its capacity, 90 % of
// the nets inside a cluster, fanout 2 to 50. Reported per size: the hyperedge cut weight and its
// ratio to the planted cut, to a random balanced assignment and to the peer's cut; the largest
// load / capacity; the solve's CPU time per pin and level; its peak memory per pin.
//
// The peer is a multilevel k-way graph partitioner (libmetis, loaded at run time, so the bench
// builds without it): two-pin nets as edges, larger nets as a clique of weight w / (p - 1), nets
// above 10 pins as a star from the driver; vertex weights are the demand; its imbalance is the
// capacity slack. Both results are measured by the same hyperedge cut.
#include "bench_measure.h"
#include "fitter/part/fitter_part.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using PARTITIONER::NBUILDER;
using PARTITIONER::NETLIST;
using PARTITIONER::PROBLEM;
using PARTITIONER::SOLVE;

constexpr double kFill = 0.8;
constexpr double kInsideShare = 0.9;

struct GENERATED {
    int32_t nodes = 0;
    int32_t side = 0;                        // grid side
    std::vector<std::vector<int32_t>> nets;  // driver first
    std::vector<int32_t> cluster;            // the planted part of each node
    int64_t capacity = 0;                    // per part
    int64_t pins = 0;
};

int32_t fanout(std::mt19937_64& random) {
    const uint64_t draw = random() % 100;
    if (draw < 70) return 2 + static_cast<int32_t>(random() % 3);
    if (draw < 95) return 5 + static_cast<int32_t>(random() % 11);
    return 16 + static_cast<int32_t>(random() % 35);
}

GENERATED generate(int32_t nodes, int32_t side) {
    GENERATED made;
    made.nodes = nodes;
    made.side = side;
    const int32_t parts = side * side;
    const int32_t per_cluster = nodes / parts;
    made.capacity = static_cast<int64_t>(std::ceil(per_cluster / kFill));
    for (int32_t node = 0; node < nodes; ++node) made.cluster.push_back(std::min(node / per_cluster, parts - 1));
    std::mt19937_64 random(nodes);
    const auto member = [&](int32_t cluster) {
        return cluster * per_cluster + static_cast<int32_t>(random() % per_cluster);
    };
    for (int32_t driver = 0; driver < nodes; ++driver) {
        const int32_t home = made.cluster[driver];
        const bool inside = random() % 1000 < kInsideShare * 1000;
        std::vector<int32_t> net{driver};
        for (int32_t sinks = fanout(random); static_cast<int32_t>(net.size()) <= sinks;) {
            const int32_t sink = member(inside ? home : static_cast<int32_t>(random() % parts));
            if (std::find(net.begin(), net.end(), sink) == net.end()) net.push_back(sink);
        }
        made.pins += static_cast<int64_t>(net.size());
        made.nets.push_back(std::move(net));
    }
    return made;
}

int64_t hyperedge_cut(const GENERATED& made, const std::vector<int32_t>& part) {
    int64_t cut = 0;
    for (const std::vector<int32_t>& net : made.nets) {
        cut += std::any_of(net.begin(), net.end(), [&](int32_t node) { return part[node] != part[net.front()]; });
    }
    return cut;
}

std::vector<int32_t> random_balanced(const GENERATED& made) {
    std::vector<int32_t> part = made.cluster;
    std::shuffle(part.begin(), part.end(), std::mt19937_64(7));
    return part;
}

struct SOLVED {
    std::vector<int32_t> part;
    double seconds = 0.0;
    double max_load_ratio = 0.0;
    int64_t peak_bytes = 0;
    bool ok = false;
};

SOLVED solve_engine(const GENERATED& made) {
    SOLVED result;
    const int64_t resident = bench_reset_peak_bytes();
    std::unique_ptr<NETLIST> netlist;
    {
        NBUILDER builder;
        builder.alloc(static_cast<int32_t>(made.nets.size()), made.nodes);
        for (int32_t node = 0; node < made.nodes; ++node) builder.get_node(node)->set_occ({1});
        for (size_t n = 0; n < made.nets.size(); ++n) {
            NBUILDER::VEDGE* edge = builder.get_edge(static_cast<int32_t>(n));
            edge->set_weight(1);
            edge->reserve_conns(static_cast<int32_t>(made.nets[n].size()));
            for (int32_t node : made.nets[n]) edge->add_conn(builder.get_node(node));
        }
        netlist = builder.create_netlist(true);
    }
    PROBLEM problem;
    problem.define_grid(made.side, made.side);
    for (int32_t part = 0; part < problem.get_num_parts(); ++part) problem.get_part(part).set_cap({made.capacity});
    SOLVE::SOLVE_CALLBACK callback;
    SOLVE solve(*netlist, problem, callback);
    const double start = bench_thread_seconds();
    result.ok = solve.go();
    result.seconds = bench_thread_seconds() - start;
    result.peak_bytes = bench_status_bytes("VmHWM:") - resident;
    result.max_load_ratio = SOLVE::last_figures().max_load_ratio;
    for (int32_t node = 0; node < made.nodes; ++node) result.part.push_back(netlist->get_node(node).get_part());
    return result;
}

// The peer through its C interface, found at run time.
using IDX = int32_t;  // the Debian build's index width
using PART_GRAPH_KWAY = int (*)(IDX*, IDX*, IDX*, IDX*, IDX*, IDX*, IDX*, IDX*, float*, float*, IDX*, IDX*, IDX*);

std::vector<int32_t> solve_peer(const GENERATED& made, double& max_load_ratio) {
    static void* library = dlopen("libmetis.so.5", RTLD_NOW);
    if (!library) return {};
    const auto partition = reinterpret_cast<PART_GRAPH_KWAY>(dlsym(library, "METIS_PartGraphKway"));
    if (!partition) return {};
    // Expanded edges with doubled weights summed per node pair, as adjacency lists.
    std::vector<std::vector<std::pair<int32_t, double>>> adjacent(made.nodes);
    const auto connect = [&](int32_t a, int32_t b, double weight) {
        adjacent[a].emplace_back(b, weight);
        adjacent[b].emplace_back(a, weight);
    };
    for (const std::vector<int32_t>& net : made.nets) {
        const size_t pins = net.size();
        if (pins > 10) {
            for (size_t i = 1; i < pins; ++i) connect(net[0], net[i], 1.0);
        } else {
            for (size_t i = 0; i < pins; ++i) {
                for (size_t j = i + 1; j < pins; ++j) connect(net[i], net[j], 1.0 / (pins - 1));
            }
        }
    }
    std::vector<IDX> xadj{0}, adjncy, adjwgt;
    for (std::vector<std::pair<int32_t, double>>& list : adjacent) {
        std::sort(list.begin(), list.end());
        for (size_t i = 0; i < list.size();) {
            double weight = 0.0;
            size_t j = i;
            for (; j < list.size() && list[j].first == list[i].first; ++j) weight += list[j].second;
            adjncy.push_back(list[i].first);
            adjwgt.push_back(std::max<IDX>(1, static_cast<IDX>(std::lround(weight * 60))));  // integer weights
            i = j;
        }
        xadj.push_back(static_cast<IDX>(adjncy.size()));
    }
    IDX nodes = made.nodes, constraints = 1, parts = made.side * made.side, objective = 0;
    std::vector<IDX> vwgt(made.nodes, 1), part(made.nodes, 0);
    float imbalance = static_cast<float>(made.capacity * parts) / made.nodes;
    partition(&nodes, &constraints, xadj.data(), adjncy.data(), vwgt.data(), nullptr, adjwgt.data(), &parts, nullptr,
              &imbalance, nullptr, &objective, part.data());
    std::vector<int64_t> load(parts, 0);
    for (IDX p : part) ++load[p];
    max_load_ratio = static_cast<double>(*std::max_element(load.begin(), load.end())) / made.capacity;
    return {part.begin(), part.end()};
}

void BM_PartitionClusteredNetlist(benchmark::State& state) {
    const GENERATED made = generate(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
    const double levels = std::log2(static_cast<double>(made.side * made.side));
    SOLVED engine;
    for (auto _ : state) {
        engine = solve_engine(made);
        state.SetIterationTime(engine.seconds);
    }
    if (!engine.ok) state.SkipWithError("the solve failed");
    const double cut = static_cast<double>(hyperedge_cut(made, engine.part));
    double peer_load = 0.0;
    const std::vector<int32_t> peer = solve_peer(made, peer_load);
    state.counters["cut"] = cut;
    state.counters["to_planted"] = cut / static_cast<double>(hyperedge_cut(made, made.cluster));
    state.counters["to_random"] = cut / static_cast<double>(hyperedge_cut(made, random_balanced(made)));
    if (!peer.empty()) {
        state.counters["to_peer"] = cut / static_cast<double>(hyperedge_cut(made, peer));
        state.counters["peer_load"] = peer_load;
    }
    state.counters["load"] = engine.max_load_ratio;
    state.counters["ns_pin_level"] = engine.seconds * 1e9 / (static_cast<double>(made.pins) * levels);
    state.counters["bytes_pin"] = static_cast<double>(engine.peak_bytes) / static_cast<double>(made.pins);
}

}  // namespace

BENCHMARK(BM_PartitionClusteredNetlist)
    ->Args({1000, 4})
    ->Args({10000, 8})
    ->Args({100000, 16})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
