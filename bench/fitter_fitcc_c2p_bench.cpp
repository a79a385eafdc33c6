// The periphery-core transfer solver on a generated family-52 die of about 10^6 routing elements:
// 10^3 destinations (short wires spread over the die) solved in groups of ten, P2C, wire-based
// with at most 1 or 2 counted wires, against Boost.Graph's breadth_first_search from each
// destination over the same graph and element filter, stopped at the first LEIM a transfer
// register can take (each search colours every vertex first, so it runs on every 20th
// destination only). Compare the contenders by their time per destination.
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_dygr_layout.h"
#include "fitter/fitcc/fitter_fitcc_c2p_routing_problem.h"

#include <benchmark/benchmark.h>
#include <boost/graph/breadth_first_search.hpp>
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/filtered_graph.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Must stay a multiple of GROUP, because solver cuts full groups and would otherwise step past the
// end of the list.
constexpr int DESTINATIONS = 1000;
constexpr int GROUP = 10;
// Leaves 50 searches a pass; boost_bfs scales its figures by this number.
constexpr int BOOST_STRIDE = 20;

using CSR = boost::compressed_sparse_row_graph<boost::directedS>;

// Everything both contenders share, built once: the device and its route graph, the same graph in
// Boost's form, the elements a route may use and the destinations.
struct BENCH_DEVICE {
    BENCH_DEVICE() {
        device = ddb_create_device(dev_find_part_by_name("KP885-12"), 60, 56);
        graph = device->get_die_info()->get_dygr_die_info()->get_route_info()->get_route_graph(0);
        const DEV_BASIC_INFO& basic = *device->get_basic_info();
        std::vector<std::pair<uint32_t, uint32_t>> edges;
        std::vector<uint32_t> short_wires;
        for (uint32_t i = 0; i < graph->get_num_elements(); ++i) {
            const DYGR_ROUTE_ELEMENT& e = *graph->get_dygr_route_element(i);
            // Edges run from an element to its fanouts, so a search follows the signal from the
            // destination onwards. The fanout's global id is turned into the node number that
            // serves as the Boost vertex.
            for (uint32_t k = 0; k < e.get_fanout_size(); ++k) edges.emplace_back(i, dygr_node_of_gid(e.get_fanout_incl_purely_redundant_edges(k)));
            if (e.get_element_enum() == DEV_ELEMENT_WIRE_SHORT) short_wires.push_back(i);
            const DEV_ELEMENT_DESC* desc = basic.get_element_by_enum(e.get_element_enum());
            // An element without a descriptor gets class 0, which the test below keeps out of the
            // cache.
            const int element_class = desc ? desc->get_int_data(DEV_ELEMENT_DESC_INT_CLASS) : 0;
            // The cache also acts as the element filter: the solver receives it, and boost_bfs
            // visits only the nodes it contains. The delay lists stay empty.
            if (element_class == 1 || element_class == 4 || element_class == 5 || element_class == 6 || element_class == 7)
                cache.insert(int(i), std::tuple<unsigned, int, std::vector<std::pair<float, float>>>{
                                         dygr_gid_of_node(i), element_class == 4 || element_class == 5, {}});
        }
        // The unsorted form walks the edge range more than once, which a vector allows. Passing
        // the element count makes a vertex even of an element without edges.
        csr = CSR(boost::edges_are_unsorted_multi_pass, edges.begin(), edges.end(), graph->get_num_elements());
        // Picks at even steps through the list of short wires: with 50,000 of them, destination 3
        // is entry 150. The size_t product keeps the multiplication from overflowing an int.
        for (int k = 0; k < DESTINATIONS; ++k) destinations.push_back(int(short_wires[size_t(k) * short_wires.size() / DESTINATIONS]));
    }
    std::shared_ptr<DEV_DEVICE> device;
    // Points into the device above, which must stay alive as long as it is used.
    const DYGR_ROUTE_GRAPH* graph;
    FITCC_C2P_SWITCH_DELAY_CACHE cache;
    CSR csr;
    std::vector<int> destinations;
};

// The first caller pays for the construction; both benchmarks call it before their timing loop, so
// it is not measured.
BENCH_DEVICE& bench_device() {
    static BENCH_DEVICE device;
    return device;
}

void solver(benchmark::State& state, int max_wire) {
    BENCH_DEVICE& d = bench_device();
    std::unordered_map<int, int> weights;
    int served = 0;
    for (auto _ : state) {
        // Handed to the call for every group of a pass, and made anew for the next pass so that
        // each one starts from the same empty sets.
        KTL_HASH_SET_LITE<int> occupied;
        FITCC_C2P_BLOCKED_LOCATIONS blocked;
        served = 0;
        for (size_t first = 0; first < d.destinations.size(); first += GROUP) {
            const std::vector<int> group(d.destinations.begin() + long(first), d.destinations.begin() + long(first + GROUP));
            std::vector<int> leftovers;
            const auto forest = fitcc_solve_c2p_routing_problem(nullptr, d.device.get(), {}, nullptr, 1.0f, group, 0, max_wire, -1.0f,
                                                                 -1.0f, {-1, -1, -1}, nullptr, true, true, false, occupied, blocked,
                                                                 d.cache, weights, leftovers);
            // What the solver puts into leftovers was not served: three leftovers in a group of
            // ten add 7.
            served += GROUP - int(leftovers.size());
        }
    }
    state.counters["served"] = served;
    // The factor 1e-6 turns the inverted rate into microseconds: two passes over 1000 destinations
    // in 0.5 s give 250.
    state.counters["us_per_destination"] =
        benchmark::Counter(double(state.iterations()) * DESTINATIONS * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Thrown to leave breadth_first_search, which has no other way to end early.
struct FOUND {};

// Stops the search at the first LEIM whose transfer register exists at its LAB.
struct STOP_AT_TRANSFER_LEIM : boost::default_bfs_visitor {
    // The search takes its visitor by value, so the visitor carries plain pointers that are cheap
    // to copy. The caller must set both before searching.
    const DYGR_ROUTE_GRAPH* graph;
    const DYGR_PLACE_INFO* place;
    template <class GRAPH>
    void discover_vertex(uint32_t v, const GRAPH&) const {
        const DYGR_ROUTE_ELEMENT& e = *graph->get_dygr_route_element(v);
        if (e.get_element_enum() != DEV_ELEMENT_LAB_RE) return;
        // A negative result means that this LEIM index has no transfer register; the search then
        // goes on, as it does when the place info has no location for it.
        const int z = DYGR_LAYOUT::transfer_register_of_leim(52, e.get_index());
        if (z >= 0 && place->get_location_gid(e.get_x(), e.get_y(), z) != DEV_ILLEGAL_GLOBAL_ID) throw FOUND{};
    }
};

void boost_bfs(benchmark::State& state) {
    const BENCH_DEVICE& d = bench_device();
    const auto usable = [&](uint32_t v) { return d.cache.contains(int(v)); };
    // An edge is followed only if both of its ends pass the filter. The predicate is wrapped in
    // std::function because the graph's iterators need a default constructible type, which a
    // capturing lambda is not.
    const boost::filtered_graph<CSR, boost::keep_all, std::function<bool(uint32_t)>> filtered(d.csr, boost::keep_all(), usable);
    STOP_AT_TRANSFER_LEIM visitor;
    visitor.graph = d.graph;
    visitor.place = d.device->get_die_info()->get_dygr_die_info()->get_place_info();
    int served = 0;
    for (auto _ : state) {
        served = 0;
        for (size_t k = 0; k < d.destinations.size(); k += BOOST_STRIDE) {
            try {
                // Returning normally means that everything reachable was visited without a hit, so
                // that destination is not counted.
                boost::breadth_first_search(filtered, uint32_t(d.destinations[k]), boost::visitor(visitor));
            } catch (const FOUND&) {
                ++served;
            }
        }
    }
    // Scaled up to all destinations to stand beside the solver's count: 48 hits in 50 searches
    // show as 960.
    state.counters["served"] = served * BOOST_STRIDE;
    // Counts only the 50 searches a pass really runs, so the time per destination is not scaled.
    state.counters["us_per_destination"] = benchmark::Counter(double(state.iterations()) * DESTINATIONS / BOOST_STRIDE * 1e-6,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char** argv) {
    // The breadth-first search takes no wire limit, so it does the same work under both names and
    // gives each solver case a baseline next to it.
    for (int max_wire : {1, 2}) {
        const std::string name = "max_wire_" + std::to_string(max_wire);
        benchmark::RegisterBenchmark((name + "/solver").c_str(), solver, max_wire)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/boost_bfs").c_str(), boost_bfs)->Unit(benchmark::kMillisecond);
    }
    // The cases are registered before the run starts, so a filter given on the command line
    // applies to them too.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
