// The timing graph of the analysis: roles, the dense level order, the data adjacency and the
// clock network of each clock.
#include "tsm/tsm_sta_engine.h"

#include <algorithm>
#include <numeric>

namespace {

struct ARC {
    int32_t src, dst, edge;
};

// Compressed adjacency: the arcs of node n are [offsets[n], offsets[n + 1]), in the order given;
// `position` gives each arc's place in it by its index in the arcs.
struct ADJACENCY {
    std::vector<uint32_t> offsets;
    std::vector<int32_t> other, edge;
    std::vector<uint32_t> position;
};

ADJACENCY adjacency(size_t nodes, const std::vector<ARC>& arcs, int32_t ARC::*from, int32_t ARC::*to) {
    ADJACENCY a;
    a.offsets.assign(nodes + 1, 0);
    for (const ARC& arc : arcs) ++a.offsets[static_cast<size_t>(arc.*from) + 1];
    std::partial_sum(a.offsets.begin(), a.offsets.end(), a.offsets.begin());
    a.other.resize(arcs.size());
    a.edge.resize(arcs.size());
    a.position.resize(arcs.size());
    std::vector<uint32_t> fill(a.offsets.begin(), a.offsets.end() - 1);
    for (size_t k = 0; k < arcs.size(); ++k) {
        const ARC& arc = arcs[k];
        const uint32_t i = fill[static_cast<size_t>(arc.*from)]++;
        a.other[i] = arc.*to;
        a.edge[i] = arc.edge;
        a.position[k] = i;
    }
    return a;
}

// Puts the nodes of each level of `order` in id order. The builder numbers edges with the atoms
// that their destinations belong to, so a level's fan-in edges then come in rising id order, and
// the walks' reads of per-edge data by id move forward through memory instead of jumping.
void order_levels_by_id(std::vector<int32_t>& order, const std::vector<uint32_t>& level_offsets, size_t nodes) {
    constexpr uint32_t NO_LEVEL = UINT32_MAX;
    std::vector<uint32_t> level_of(nodes, NO_LEVEL);
    for (size_t level = 0; level + 1 < level_offsets.size(); ++level) {
        for (uint32_t i = level_offsets[level]; i < level_offsets[level + 1]; ++i)
            level_of[static_cast<size_t>(order[i])] = static_cast<uint32_t>(level);
    }
    std::vector<uint32_t> next(level_offsets.begin(), level_offsets.end());
    for (size_t n = 0; n < nodes; ++n)
        if (level_of[n] != NO_LEVEL) order[next[level_of[n]]++] = static_cast<int32_t>(n);
}

// Orders the nodes `member` admits by levels: a member comes after every member feeding it, and
// a level's nodes are in id order. Fills the order and the ranges of the levels in it; members
// on a loop are left out.
template <class MEMBER>
void levels(const std::vector<ARC>& arcs, const ADJACENCY& fanout, const MEMBER& member, std::vector<int32_t>& order,
            std::vector<uint32_t>& level_offsets) {
    const size_t nodes = fanout.offsets.size() - 1;
    std::vector<uint32_t> pending(nodes, 0);
    for (const ARC& arc : arcs)
        if (member(static_cast<size_t>(arc.src))) ++pending[static_cast<size_t>(arc.dst)];
    for (size_t n = 0; n < nodes; ++n)
        if (member(n) && pending[n] == 0) order.push_back(static_cast<int32_t>(n));
    for (size_t level_begin = 0; level_begin < order.size();) {
        const size_t level_end = order.size();
        level_offsets.push_back(static_cast<uint32_t>(level_begin));
        for (size_t i = level_begin; i < level_end; ++i) {
            const auto u = static_cast<size_t>(order[i]);
            for (uint32_t o = fanout.offsets[u]; o < fanout.offsets[u + 1]; ++o) {
                const auto v = static_cast<size_t>(fanout.other[o]);
                if (member(v) && --pending[v] == 0) order.push_back(fanout.other[o]);
            }
        }
        level_begin = level_end;
    }
    level_offsets.push_back(static_cast<uint32_t>(order.size()));
    order_levels_by_id(order, level_offsets, nodes);
}

// Marks the clock pins and every node that reaches one through combinational logic (a keeper
// ends the walk): a clock follows a data connection only into these, so logic on the way to a
// register's clock pin carries the clock and logic that uses the clock as data does not.
std::vector<uint8_t> clock_pin_fanin_cones(const TDB_NETLIST& netlist, const std::vector<int32_t>& clock_pins,
                                           size_t nodes) {
    std::vector<uint8_t> cone(nodes, 0);
    std::vector<int32_t> pending;
    for (int32_t pin : clock_pins) {
        if (pin < 0 || cone[static_cast<size_t>(pin)]) continue;
        cone[static_cast<size_t>(pin)] = 1;
        pending.push_back(pin);
    }
    while (!pending.empty()) {
        const TDB_NODE* v = netlist.get_node(pending.back());
        pending.pop_back();
        for (auto it = v->TDB_FANIN_EDGE_GROUP::begin(&netlist, TDB_FANIN_ALL); it != v->TDB_FANIN_EDGE_GROUP::end(); ++it) {
            const TDB_EDGE* e = *it;
            const TDB_NODE* u = e->get_src_node();
            const auto id = static_cast<size_t>(u->get_id());
            if (e->is_excluded() || e->is_clock_edge() || u->is_keeper() || cone[id]) continue;
            cone[id] = 1;
            pending.push_back(u->get_id());
        }
    }
    return cone;
}

}  // namespace

std::shared_ptr<const STA_GRAPH> STA_GRAPH::build(const TDB_NETLIST& netlist, const std::vector<STA_CLOCK>& clocks) {
    auto built = std::make_shared<STA_GRAPH>();
    STA_GRAPH& g = *built;
    g.netlist = &netlist;
    g.structure_generation = netlist.get_structure_generation();
    g.clocks = clocks;
    const auto nodes = static_cast<size_t>(netlist.get_node_count());
    const auto edges = static_cast<size_t>(netlist.get_edge_count());
    g.role.assign(nodes, DEAD);
    g.reg_index.assign(nodes, -1);
    for (const TDB_NODE* node : tdb_live_range(netlist.m_nodes)) {
        const auto id = static_cast<size_t>(node->get_id());
        if (node->is_register()) {
            g.role[id] = REGISTER;
            g.reg_index[id] = static_cast<int32_t>(g.registers.size());
            g.registers.push_back(node->get_id());
            g.reg_borrows.push_back((node->get_flags() & TDB_NODE_TIME_BORROWING) != 0);
        } else {
            g.role[id] = (node->get_flags() & TDB_NODE_PORT) ? PORT : COMBINATIONAL;
        }
    }
    g.reg_clock_pin.assign(g.registers.size(), -1);
    g.reg_clock_edge.assign(g.registers.size(), -1);
    g.reg_data_pin.assign(g.registers.size(), -1);

    // The data edges in id order; the clock edges name each register's clock input and the check
    // edges its data input.
    std::vector<ARC> arcs;
    for (const TDB_EDGE* edge : tdb_live_range(netlist.m_edges)) {
        const int32_t src = edge->get_src_node()->get_id(), dst = edge->get_dst_node()->get_id();
        if (!edge->is_excluded() && !edge->is_clock_edge()) {
            arcs.push_back({src, dst, edge->get_id()});
            continue;
        }
        g.untimed_edges.push_back(edge->get_id());
        const int32_t r = g.reg_index[static_cast<size_t>(dst)];
        if (r < 0) continue;
        if (edge->is_check_edge()) {
            g.reg_data_pin[static_cast<size_t>(r)] = src;
            g.role[static_cast<size_t>(src)] = CAPTURE;
        } else if (!edge->is_excluded()) {
            g.reg_clock_pin[static_cast<size_t>(r)] = src;
            g.reg_clock_edge[static_cast<size_t>(r)] = edge->get_id();
        }
    }

    // Levels of the combinational nodes: a node comes after every combinational node feeding it.
    // They take the first dense indices, level by level; the other nodes follow in id order.
    const ADJACENCY fanout = adjacency(nodes, arcs, &ARC::src, &ARC::dst);
    std::vector<int32_t> order;
    levels(arcs, fanout, [&](size_t n) { return g.role[n] == COMBINATIONAL; }, order, g.level_offsets);
    g.dense.assign(nodes, -1);
    for (size_t i = 0; i < order.size(); ++i) g.dense[static_cast<size_t>(order[i])] = static_cast<int32_t>(i);
    int32_t next_dense = static_cast<int32_t>(order.size());
    for (int32_t& d : g.dense)
        if (d < 0) d = next_dense++;

    // The adjacency by dense index; each node keeps its edges in id order.
    for (ARC& arc : arcs) {
        arc.src = g.dense[static_cast<size_t>(arc.src)];
        arc.dst = g.dense[static_cast<size_t>(arc.dst)];
    }
    ADJACENCY in = adjacency(nodes, arcs, &ARC::dst, &ARC::src);
    ADJACENCY out = adjacency(nodes, arcs, &ARC::src, &ARC::dst);
    g.in_offsets = std::move(in.offsets);
    g.in_src = std::move(in.other);
    g.in_edge = std::move(in.edge);
    g.out_offsets = std::move(out.offsets);
    g.out_dst = std::move(out.other);
    g.out_edge = std::move(out.edge);
    g.out_in.resize(arcs.size());
    g.in_position.assign(edges, STA_NO_POSITION);
    for (size_t k = 0; k < arcs.size(); ++k) {
        g.out_in[out.position[k]] = in.position[k];
        g.in_position[static_cast<size_t>(arcs[k].edge)] = in.position[k];
    }

    // The clock network of each clock: clock-net interconnect, data connections into logic that
    // leads to a register's clock pin, the arcs of the atoms it passes and the clock edges into
    // registers, where it ends. A node belongs to the first clock.
    g.edge_in_clock_network.assign(edges, 0);
    g.node_clock.assign(nodes, -1);
    const std::vector<uint8_t> to_clock_pin = clock_pin_fanin_cones(netlist, g.reg_clock_pin, nodes);
    for (const STA_CLOCK& clock : clocks) {
        if (clock.source_node < 0 || g.node_clock[static_cast<size_t>(clock.source_node)] >= 0) continue;
        g.node_clock[static_cast<size_t>(clock.source_node)] = static_cast<int16_t>(clock.id);
        std::vector<int32_t> reached{clock.source_node};
        for (size_t i = 0; i < reached.size(); ++i) {
            const TDB_NODE* u = netlist.get_node(reached[i]);
            const bool source = u->get_id() == clock.source_node;
            if (!source && u->is_keeper()) continue;
            for (auto it = u->begin_fanout(&netlist); it != u->end_fanout(); ++it) {
                const TDB_EDGE* e = *it;
                if (e->is_excluded()) continue;
                const auto v = static_cast<size_t>(e->get_dst_node()->get_id());
                const bool clock_net = e->is_ic_edge() && ((e->get_flags() & TDB_EDGE_KIND_CLOCK) || to_clock_pin[v]);
                const bool through_atom = e->is_cell_edge() && !source;
                if ((!clock_net && !through_atom) || (g.node_clock[v] >= 0 && g.node_clock[v] != clock.id)) continue;
                g.edge_in_clock_network[static_cast<size_t>(e->get_id())] = 1;
                g.clock_edges.push_back({u->get_id(), static_cast<int32_t>(v), e->get_id()});
                if (g.node_clock[v] >= 0) continue;
                g.node_clock[v] = static_cast<int16_t>(clock.id);
                reached.push_back(static_cast<int32_t>(v));
            }
        }
    }

    // The clock network by levels, each node with its incoming clock edges, so that clock arrival
    // takes one pass. A looping network or one deeper than the relaxation's passes has no levels.
    std::vector<ARC> clock_arcs;
    clock_arcs.reserve(g.clock_edges.size());
    for (const CLOCK_EDGE& e : g.clock_edges) clock_arcs.push_back({e.src, e.dst, e.edge});
    const size_t network = static_cast<size_t>(std::count_if(g.node_clock.begin(), g.node_clock.end(), [](int16_t c) { return c >= 0; }));
    levels(clock_arcs, adjacency(nodes, clock_arcs, &ARC::src, &ARC::dst),
           [&](size_t n) { return g.node_clock[n] >= 0; }, g.clock_order, g.clock_level_offsets);
    if (g.clock_order.size() != network || g.clock_level_offsets.size() > STA_MAX_CLOCK_PASSES + 2) {
        g.clock_order.clear();
        g.clock_level_offsets.clear();
    }
    ADJACENCY clock_fanin = adjacency(nodes, clock_arcs, &ARC::dst, &ARC::src);
    g.clock_in_offsets = std::move(clock_fanin.offsets);
    g.clock_in_src = std::move(clock_fanin.other);
    g.clock_in_edge = std::move(clock_fanin.edge);
    return built;
}
