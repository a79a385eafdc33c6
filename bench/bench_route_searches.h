#pragma once
// The timed search loops of the periphery router's benches: `TAVRO_ROUTE_BFS::find_path` over a
// list of searches, and as its peer Boost.Graph's breadth-first visit over the same routing graph
// with the same element filter, stopped at the target. Each returns how many targets the last
// iteration reached.
#include "ddb/ddb_dygr.h"
#include "periphery/tavro_route_bfs.h"
#include "tavro_routing_fixture.h"

#include <benchmark/benchmark.h>
#include <boost/graph/breadth_first_search.hpp>
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/filtered_graph.hpp>

#include <functional>
#include <utility>
#include <vector>

// A search from one routing node to another (node ids of the routing graph).
struct ROUTE_SEARCH {
    uint32_t start;
    uint32_t target;
};

inline size_t time_find_path(benchmark::State& state, const DYGR_ROUTE_INFO& route_info,
                             const TAVRO_ROUTE_USABILITY& usable, const std::vector<ROUTE_SEARCH>& searches) {
    TAVRO_ROUTE_BFS bfs(*route_info.get_route_graph(0), usable);
    std::vector<uint32_t> path;
    size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const ROUTE_SEARCH& s : searches) {
            bfs.find_path({s.start}, s.target, path);
            found += !path.empty();
        }
    }
    return found;
}

namespace bench_route_searches {

// Stops the visit when the target is discovered; notes every discovered vertex so that only
// those get their colour back.
struct STOP_AT_TARGET : boost::default_bfs_visitor {
    uint32_t target;
    std::vector<uint32_t>* touched;
    template <class GRAPH>
    void discover_vertex(uint32_t v, const GRAPH&) const {
        touched->push_back(v);
        if (v == target) throw v;
    }
};

}  // namespace bench_route_searches

inline size_t time_boost_bfs(benchmark::State& state, const DYGR_ROUTE_INFO& route_info,
                             const TAVRO_ROUTE_USABILITY& usable, const std::vector<ROUTE_SEARCH>& searches) {
    using CSR = boost::compressed_sparse_row_graph<boost::directedS>;
    const DYGR_ROUTE_GRAPH& graph = *route_info.get_route_graph(0);
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    for (uint32_t e = 0; e < graph.get_num_elements(); ++e) {
        const unsigned gid = TAVRO_ROUTING_FIXTURE::gid(e);
        for (auto out = route_info.begin_fanout_gids(gid); out != route_info.end_fanout_gids(gid); ++out)
            edges.emplace_back(e, dygr_node_of_gid(*out));
    }
    const CSR csr(boost::edges_are_unsorted_multi_pass, edges.begin(), edges.end(), graph.get_num_elements());
    const auto keep = [&](uint32_t v) { return usable(graph.get_dygr_route_element(v)->get_route_node()); };
    const boost::filtered_graph<CSR, boost::keep_all, std::function<bool(uint32_t)>> filtered(csr, boost::keep_all(), keep);
    std::vector<boost::default_color_type> colours(graph.get_num_elements(), boost::white_color);
    const auto colour_map = boost::make_iterator_property_map(colours.begin(), boost::get(boost::vertex_index, csr));
    std::vector<uint32_t> touched;
    boost::queue<uint32_t> queue;
    size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const ROUTE_SEARCH& s : searches) {
            touched.clear();
            try {
                boost::breadth_first_visit(filtered, s.start, queue,
                                           bench_route_searches::STOP_AT_TARGET{{}, s.target, &touched}, colour_map);
            } catch (uint32_t) {
                ++found;
                while (!queue.empty()) queue.pop();
            }
            for (uint32_t v : touched) colours[v] = boost::white_color;
        }
    }
    return found;
}
