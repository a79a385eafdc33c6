// The part nodes and edges handed to the partitioner's netlist builder: one VNODE per part node
// (with its demand when the dimensions are rebuilt), one VEDGE per edge with its weight, type flags
// and connections.
#include "fitter/fit/fit_state.h"
#include "frame/tavro_debug.h"
#include "partitioner/tavro_part.h"
#include "tavro_internal_error.h"

#include <array>

namespace {

// Flag bits 0 to 2 of a VEDGE by edge type; the types not listed set none.
std::array<bool, 3> edge_flags(int type) {
    switch (type) {
        case TAVRO_PART::EDGE_DEFAULT: return {true, true, true};
        case TAVRO_PART::EDGE_DEDICATED: return {false, true, true};
        case TAVRO_PART::EDGE_TIMING: return {false, true, false};
        default: return {false, false, false};
    }
}

}  // namespace

// Works on the finished m_nodes and m_edges, so both must be built first. Demands are set only on
// a rebuild; otherwise the node type map stays as it is and no VNODE gets a demand here. The
// caller owns the returned builder.
PARTITIONER::NBUILDER* TAVRO_PART::build_netlist_helper(bool rebuild) {
    auto helper = std::make_unique<PARTITIONER::NBUILDER>();
    if (m_opts.debug > 0) tavro_debug_text("TAVRO_PART: Building netlist/helper ...");
    // Allocating by these counts ties the indices together: VNODE i stands for m_nodes[i] and
    // VEDGE i for m_edges[i].
    helper->alloc(int32_t(m_edges.size()), int32_t(m_nodes.size()));

    if (rebuild) {
        // The map must be rebuilt before the demand vector is sized, because its values are the
        // positions in that vector.
        rebuild_node_type_map();
        std::vector<int64_t> demand(m_node_type_map.size(), 0);
        for (size_t i = 0; i < m_nodes.size(); ++i) {
            PART_NODE& part_node = *m_nodes[i];
            PARTITIONER::NBUILDER::VNODE* vnode = helper->get_node(int32_t(i));
            // One buffer serves all part nodes, so the previous node's demand has to be wiped
            // first.
            std::fill(demand.begin(), demand.end(), 0);
            if (part_node.kind == PART_NODE_GLOBAL_NET) {
                part_node.util.assign(m_node_type_map.size(), m_opts.target_util_default);
                part_node.bloat.clear();
                // A global net's virtual node takes one unit of the clock dimension and nothing
                // for its sinks, which carry their demand in their own part nodes. With three
                // dimensions and the clock at position 0 the demand is {1, 0, 0}. A map without
                // the clock key ends in the internal error below.
                const auto clock = m_node_type_map.find({0xffff, -1, DETAIL_CLK_TYPE});
                const int k = clock == m_node_type_map.end() ? -1 : clock->second;
                if (!(k >= 0 && k < (int)demand.size()))
                    TAVRO_INTERNAL_ERROR("mapped_node_type >= 0 && mapped_node_type < (int) cur_occ.size()");
                demand[size_t(k)] = 1;
                vnode->set_occ(demand);
            } else if (part_node.kind >= PART_NODE_NORMAL && part_node.kind <= PART_NODE_ALE_MACRO) {
                compute_demand(vnode, demand, part_node);
            } else {
                TAVRO_INTERNAL_ERROR("false");
            }
        }
        if (m_opts.debug >= 4 && tavro_debug_enabled(MSG_D_LEVEL_2)) {
            for (int32_t i = 0; i < helper->get_num_nodes(); ++i) {
                tavro_debug("VNode %d/%d", i, helper->get_num_nodes());
                const std::vector<int64_t>& occupancy = helper->get_node(i)->get_occ();
                for (const auto& [key, k] : m_node_type_map)
                    tavro_debug("    VNode %d Resource[%s]: %ld", i, key.describe(m_state).c_str(),
                                long(size_t(k) < occupancy.size() ? occupancy[size_t(k)] : 0));
            }
        }
    }

    const FIT::NETLIST& netlist = m_state.netlist;
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        const PART_NODE& part_node = *m_nodes[i];
        PARTITIONER::NBUILDER::VNODE* vnode = helper->get_node(int32_t(i));
        // The sinks of a global net are mapped to other part nodes, so the mapping check further
        // down would fail for them. One connection per sink is reserved instead.
        if (part_node.kind == PART_NODE_GLOBAL_NET) {
            if (!part_node.nodes.empty()) vnode->reserve_conns(int32_t(part_node.nodes.size()));
            continue;
        }
        if (part_node.kind < PART_NODE_NORMAL || part_node.kind > PART_NODE_ALE_MACRO) TAVRO_INTERNAL_ERROR("false");
        if (part_node.nodes.empty()) TAVRO_INTERNAL_ERROR("!cur_nodes.empty()");
        int32_t connections = 0;
        for (uint32_t node : part_node.nodes) {
            if (!(node < m_node_map.size())) TAVRO_INTERNAL_ERROR("cur_fnd_idx >= 0 && cur_fnd_idx < (int)m_node_map.size()");
            // Edges find their VNODE through m_node_map, so the map and the node lists must agree
            // or connections would land on the wrong VNODE.
            if (m_node_map[node] != vnode->get_id()) TAVRO_INTERNAL_ERROR("m_node_map[ cur_fnd_idx ] == cur_vnd->get_id()");
            const FIT::NODE_DATA& data = netlist.graph.node_data[node];
            // This sizes the reservation by terminals: a node with 4 fanin entries and 2 output
            // ports adds 6.
            connections += int32_t(data.fanin.size() + data.oports.size());
        }
        if (connections >= 1) vnode->reserve_conns(connections);
    }

    const auto vnode_of = [&](int index) {
        // Also catches the -1 that the next helper returns for a node without a part node.
        if (!(index >= 0 && index < helper->get_num_nodes()))
            TAVRO_INTERNAL_ERROR("vnd_idx >= 0 && vnd_idx < helper->get_num_nodes()");
        return helper->get_node(index);
    };
    const auto mapped = [&](uint32_t node) { return node < m_node_map.size() ? m_node_map[node] : -1; };
    for (size_t i = 0; i < m_edges.size(); ++i) {
        const PART_EDGE* edge = m_edges[i].get();
        if (edge == nullptr) TAVRO_INTERNAL_ERROR("cur_ed != nullptr");
        if (edge->type < 0 || edge->type >= NUM_EDGE_TYPES) TAVRO_INTERNAL_ERROR("false");
        PARTITIONER::NBUILDER::VEDGE* vedge = helper->get_edge(int32_t(i));
        vedge->set_weight(uint64_t(edge->weight));
        const std::array<bool, 3> flags = edge_flags(edge->type);
        for (int32_t bit = 0; bit < 3; ++bit) vedge->set_flag(bit, flags[size_t(bit)]);
        // The extra place is for the driver: an edge with 3 sinks reserves 4.
        vedge->reserve_conns(int32_t(edge->sinks.size()) + 1);
        // The driver of a clock edge is already a part node index, since a global net's virtual
        // node cannot be reached through m_node_map. For other types it is a FIT node id that
        // needs mapping, or -1 for no driver.
        if (edge->type == EDGE_CLK_LOGIC) vedge->add_conn(vnode_of(edge->driver));
        else if (edge->driver != -1) vedge->add_conn(vnode_of(mapped(uint32_t(edge->driver))));
        // Each sink is added separately, even when several lie in the same part node.
        for (uint32_t sink : edge->sinks) vedge->add_conn(vnode_of(mapped(sink)));
        if (m_opts.debug >= 4 && vedge->get_num_conns() != edge->num_pins())
            tavro_debug("Info: had net with %d pins, but Part net has: %d pins", edge->num_pins(),
                        vedge->get_num_conns());
    }
    // The unique_ptr frees the builder if an exception leaves the function earlier; from here on
    // the caller must do so.
    return helper.release();
}
