#pragma once
// Small partitioner inputs for the tests: a grid with capacities and a netlist made through the
// builder from node demands and weighted edges.
#include "fitter/part/fitter_part.h"

#include <memory>
#include <vector>

struct PART_TEST_EDGE {
    uint64_t weight = 1;
    std::vector<int32_t> pins;  // driver first
};

// One dimension per entry of each occupancy vector.
inline std::unique_ptr<PARTITIONER::NETLIST> make_part_netlist(const std::vector<std::vector<int64_t>>& occupancies,
                                                               const std::vector<PART_TEST_EDGE>& edges) {
    PARTITIONER::NBUILDER builder;
    builder.alloc(static_cast<int32_t>(edges.size()), static_cast<int32_t>(occupancies.size()));
    for (size_t i = 0; i < occupancies.size(); ++i) builder.get_node(static_cast<int32_t>(i))->set_occ(occupancies[i]);
    for (size_t i = 0; i < edges.size(); ++i) {
        PARTITIONER::NBUILDER::VEDGE* edge = builder.get_edge(static_cast<int32_t>(i));
        edge->set_weight(edges[i].weight);
        for (int32_t pin : edges[i].pins) edge->add_conn(builder.get_node(pin));
    }
    return builder.create_netlist(true);
}

// n nodes of demand 1 in one dimension.
inline std::unique_ptr<PARTITIONER::NETLIST> make_unit_netlist(int32_t nodes, const std::vector<PART_TEST_EDGE>& edges) {
    return make_part_netlist(std::vector<std::vector<int64_t>>(nodes, {1}), edges);
}

// A columns x rows grid whose parts all have the same capacity vector.
inline PARTITIONER::PROBLEM make_part_problem(int32_t columns, int32_t rows, const std::vector<int64_t>& capacity) {
    PARTITIONER::PROBLEM problem;
    problem.define_grid(columns, rows);
    for (int32_t part = 0; part < problem.get_num_parts(); ++part) problem.get_part(part).set_cap(capacity);
    return problem;
}

// The number and total weight of edges whose pins lie in more than one part.
inline std::pair<int64_t, int64_t> part_cut(const PARTITIONER::NETLIST& netlist) {
    int64_t edges = 0, weight = 0;
    for (int32_t e = 0; e < netlist.get_num_edges(); ++e) {
        const PARTITIONER::NETLIST::EDGE& edge = netlist.get_edge(e);
        for (int32_t pin = edge.get_first() + 1; pin < edge.get_end(); ++pin) {
            if (netlist.get_node(netlist.get_edge_pin(pin)).get_part() !=
                netlist.get_node(netlist.get_edge_pin(edge.get_first())).get_part()) {
                ++edges;
                weight += edge.get_weight();
                break;
            }
        }
    }
    return {edges, weight};
}
