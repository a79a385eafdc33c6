// Building one connected component around a seed arc: a discovery pass over the timing graph,
// then a graph pass that adds the nodes between the chosen arcs with their edges.
#include "hold_repair/tavro_spar_slack_alloc.h"

#include "cdb_atom_oterm_sys.h"
#include "frame/tavro_format.h"
#include "frame/tavro_module_load.h"
#include "hold_repair/tavro_spar_slack_alloc_debug.h"
#include "hold_repair/tavro_spar_slack_alloc_texts.h"
#include "kgl_dfs_detail_sys.h"
#include "tsm/tsm_tdb.h"

uint32_t slack_component_id(const CDB_ATOM_LOGICAL_PORT& port) {
    return uint32_t{port.literal} + 66049u * port.atom_id + 257u * port.port - 204221711u;
}

namespace {

// Calls visit(edge) for every non-excluded fanout (fanin) edge of the node; the fan-in walk is
// the node's natural one (data edges only for keepers).
template <class VISIT>
void visit_edges(const TDB_NETLIST* netlist, const int32_t* first, const int32_t* last, VISIT&& visit) {
    for (const int32_t* id = first; id != last; ++id)
        if (TDB_EDGE* e = netlist->get_edge(*id); !e->is_excluded()) visit(e);
}
template <class VISIT>
void for_each_fanout(const TDB_NETLIST* netlist, const TDB_NODE* node, VISIT&& visit) {
    const TDB_NETLIST::EDGE_LIST list = netlist->fanout(node->get_id());
    visit_edges(netlist, list.first, list.last, visit);
}
template <class VISIT>
void for_each_fanin(const TDB_NETLIST* netlist, const TDB_NODE* node, VISIT&& visit) {
    const TDB_NETLIST::EDGE_LIST list = netlist->fanin(node->get_id());
    visit_edges(netlist, list.first, node->natural_fanin_type() == TDB_FANIN_DATA ? list.clock_first : list.last, visit);
}

}  // namespace

// The working state of one build, over the allocator's kept scratch.
class TAVRO_SPAR_SLACK_ALLOC::COMPONENT_BUILDER {
public:
    COMPONENT_BUILDER(TAVRO_SPAR_SLACK_ALLOC& alloc, SLACK_COMPONENT& component)
        : m_alloc(alloc),
          m_component(component),
          m_netlist(alloc.m_tdb_netlist),
          m_build_info(alloc.m_build_scratch.nodes),
          m_queue(alloc.m_build_scratch.queue),
          m_seeds(alloc.m_build_scratch.seeds),
          m_keeper_nodes(alloc.m_build_scratch.keeper_nodes),
          m_debug(slack_alloc_debug_on()) {
        m_build_info.start(static_cast<size_t>(m_netlist->get_node_count()));
        m_queue.clear();
        m_seeds.clear();
        m_keeper_nodes.clear();
    }

    // Every timing node reachable from the seed in the directions the chosen arcs spread to; the
    // arcs met are added to covered_arcs and their connected arcs queued as further seeds.
    void discover(CDB_ATOM_ITERM* seed, ARC_SET& covered_arcs) {
        // Every arc covered in the pass is a node of the forest: the set grows once at most.
        covered_arcs.reserve(static_cast<uint32_t>(m_alloc.m_reroute_forest->live_node_count()));
        const BUILD_ITEM start{m_alloc.tdb_node_of(seed), BUILD_DIRECTION::SEED};
        m_queue.push(start);
        m_seeds.push(start);
        while (!m_queue.empty()) discover_item(m_queue.pop(), covered_arcs);
    }

    // Adds the seeds, the arcs and the nodes between them with their direct neighbours, and maps
    // each arc to the highest edge id carrying it.
    void link() {
        // Room for every node met and every edge out of one (twice for a keeper's, which may add
        // a keeper edge each), so that the graph's storage is laid out once.
        m_component.graph.reserve(m_nodes_met, m_edge_bound);
        m_component.arc_edges.reserve(m_arcs_met);
        m_queue.swap(m_seeds);
        while (!m_queue.empty()) {
            const BUILD_ITEM item = m_queue.pop();
            NODE_BUILD_INFO& entry = *m_build_info.meet(id_of(item.tdb_node)).first;
            if (item.direction == BUILD_DIRECTION::SEED) {
                if (entry.node_id != KGL::INVALID_ID) continue;
                entry.node_id = add_node(item.tdb_node);
            }
            if (m_debug) {
                std::string name;
                item.tdb_node->get_string_name(m_netlist, name, 0);
                tavro_debug(SLACK_ALLOC_TEXT::VISIT, entry.node_id, name);
            }
            const bool keeper = item.tdb_node->is_keeper();
            for_each_fanout(m_netlist, item.tdb_node, [&](TDB_EDGE* e) {
                link_neighbour(entry, keeper, e->get_dst_node(), e, BUILD_DIRECTION::FANOUT);
            });
            for_each_fanin(m_netlist, item.tdb_node, [&](TDB_EDGE* e) {
                link_neighbour(entry, keeper, e->get_src_node(), e, BUILD_DIRECTION::FANIN);
            });
        }
    }

private:
    static size_t id_of(const TDB_NODE* node) { return static_cast<size_t>(node->get_id()); }

    int add_node(TDB_NODE* tdb_node) {
        const int node = m_component.graph.add_node(tdb_node);
        if (tdb_node->is_keeper()) m_keeper_nodes.push_back(node);
        return node;
    }

    void discover_item(const BUILD_ITEM& item, ARC_SET& covered_arcs) {
        const auto [info, first_meeting] = m_build_info.meet(id_of(item.tdb_node));
        NODE_BUILD_INFO& entry = *info;
        if (first_meeting) count_room(item.tdb_node);
        if (entry.arc || (item.direction == BUILD_DIRECTION::FANOUT && entry.reached_forward) ||
            (item.direction == BUILD_DIRECTION::FANIN && entry.reached_backward))
            return;
        CDB_ATOM_ITERM* iterm = item.tdb_node->get_iterm();
        const ARC_INFO* arc_info = iterm ? m_alloc.find_arc_info(iterm) : nullptr;
        const bool is_arc = arc_info && arc_info->is_selected();
        if (is_arc) {
            entry.arc = iterm;
            entry.arc_info = arc_info;
            ++m_arcs_met;
            if (covered_arcs.insert(iterm).second) queue_connected_arcs(iterm, *arc_info, covered_arcs);
        } else if (item.direction == BUILD_DIRECTION::FANOUT) {
            entry.reached_forward = true;
        } else if (item.direction == BUILD_DIRECTION::FANIN) {
            entry.reached_backward = true;
        }
        if (item.tdb_node->is_keeper()) {
            // A register's data input shares the register's node: the arc's own connection still
            // belongs to the component, though nothing beyond the register does.
            if (is_arc)
                if (const TDB_EDGE* edge = m_netlist->get_ic_edge_to_iterm(iterm))
                    m_queue.push({edge->get_src_node(), BUILD_DIRECTION::FANIN});
            return;
        }
        if (is_arc || item.direction == BUILD_DIRECTION::FANOUT)
            for_each_fanout(m_netlist, item.tdb_node,
                            [&](TDB_EDGE* e) { m_queue.push({e->get_dst_node(), BUILD_DIRECTION::FANOUT}); });
        if (is_arc || item.direction == BUILD_DIRECTION::FANIN)
            for_each_fanin(m_netlist, item.tdb_node,
                           [&](TDB_EDGE* e) { m_queue.push({e->get_src_node(), BUILD_DIRECTION::FANIN}); });
    }

    // Every graph edge joins two nodes met and follows a timing edge out of its source, or is a
    // keeper edge, one at most per fan-out edge of a keeper.
    void count_room(const TDB_NODE* node) {
        const TDB_NETLIST::EDGE_LIST fanout = m_netlist->fanout(node->get_id());
        const int out_edges = static_cast<int>(fanout.last - fanout.first);
        ++m_nodes_met;
        m_edge_bound += node->is_keeper() ? 2 * out_edges : out_edges;
    }

    void queue_connected_arcs(CDB_ATOM_ITERM* iterm, const ARC_INFO& arc_info, ARC_SET& covered_arcs) {
        std::vector<CDB_ATOM_ITERM*>& connected = m_alloc.m_build_scratch.connected_arcs;
        m_alloc.collect_connected_arcs(iterm, arc_info, connected);
        for (CDB_ATOM_ITERM* arc : connected) {
            if (arc == iterm) continue;
            covered_arcs.insert(arc);
            const BUILD_ITEM seed{m_alloc.tdb_node_of(arc), BUILD_DIRECTION::SEED};
            m_queue.push(seed);
            m_seeds.push(seed);
        }
    }

    // Adds the neighbour's node when new and the edge between the two (carrying the arc of its
    // destination) unless one already joins them.
    void link_neighbour(const NODE_BUILD_INFO& current_info, bool keeper, TDB_NODE* neighbour, TDB_EDGE* e,
                        BUILD_DIRECTION direction) {
        NODE_BUILD_INFO* found = m_build_info.find(id_of(neighbour));
        if (!found && keeper) return;  // the discovery stops at a keeper: beyond it is no component
        if (!found) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_NEIGHBOUR);
        NODE_BUILD_INFO& nb = *found;
        const bool is_new = nb.node_id == KGL::INVALID_ID;
        if (is_new) nb.node_id = add_node(neighbour);
        const bool fanout = direction == BUILD_DIRECTION::FANOUT;
        const int src = fanout ? current_info.node_id : nb.node_id;
        const int dst = fanout ? nb.node_id : current_info.node_id;
        const NODE_BUILD_INFO& dst_info = fanout ? nb : current_info;
        if (is_new || m_component.graph.find_edge(src, dst) == KGL::INVALID_ID) {
            // The value is filled where it lies.
            const int edge = m_component.graph.add_edge(src, dst);
            COMPONENT_EDGE& value = m_component.graph.get_edge_value(edge);
            if (dst_info.arc) {
                m_alloc.fill_arc_edge(value, dst_info.arc, *dst_info.arc_info);
                m_component.arc_edges[dst_info.arc] = edge;
            } else {
                value.set_slacks(m_alloc.m_edge_slack_fn(e));
            }
        }
        if (is_new && !neighbour->is_keeper() && (nb.arc || (nb.reached_forward && nb.reached_backward)))
            m_queue.push({neighbour, direction});
    }

    TAVRO_SPAR_SLACK_ALLOC& m_alloc;
    SLACK_COMPONENT& m_component;
    const TDB_NETLIST* m_netlist;
    NODE_BUILD_TABLE& m_build_info;
    BUILD_QUEUE& m_queue;  // A
    BUILD_QUEUE& m_seeds;  // B: the seed and the arcs the queries added
    std::vector<int>& m_keeper_nodes;
    const bool m_debug;
    int m_nodes_met = 0;
    int m_edge_bound = 0;
    uint32_t m_arcs_met = 0;
};

SLACK_COMPONENT TAVRO_SPAR_SLACK_ALLOC::build_component(CDB_ATOM_ITERM* seed, ARC_SET& covered_arcs) {
    slack_alloc_debug_with(SLACK_ALLOC_TEXT::BUILDING_WITH_SEED,
                           [&] { return std::tuple(TAVRO_IR_UTILS::iterm_to_string(seed)); });
    SLACK_COMPONENT component;
    COMPONENT_BUILDER builder(*this, component);
    builder.discover(seed, covered_arcs);
    component.id = slack_component_id(CDB_ATOM_LOGICAL_PORT(seed));
    slack_alloc_debug(SLACK_ALLOC_TEXT::BUILDING_COMPONENT, component.id);
    builder.link();

    if (slack_alloc_debug_on()) {
        for (int edge_id : component.graph.edge_ids()) {
            if (CDB_ATOM_ITERM* iterm = component.graph.get_edge_value(edge_id).iterm)
                slack_alloc_debug(SLACK_ALLOC_TEXT::ARC_EDGE, edge_id, TAVRO_IR_UTILS::iterm_to_string(iterm));
        }
    }
    component.topo_order.assign(static_cast<size_t>(component.graph.get_num_node_ids()), 0);
    const bool acyclic = KGL::topological_sort(&component.graph, component.topo_order.data(), m_build_scratch.sort);
    add_keeper_edges(component, m_build_scratch.keeper_nodes);

    if (tavro_slack_alloc_options().dump_connected_component && component.arc_edges.size() > 1)
        dump_component(component, tavro_format(SLACK_ALLOC_TEXT::COMPONENT_FILE, m_iteration, component.id));
    if (!acyclic) SLACK_ALLOC_FAIL(tavro_format(SLACK_ALLOC_TEXT::IE_CYCLE, component.id).c_str());
    check_slack_continuity(component);
    return component;
}

void TAVRO_SPAR_SLACK_ALLOC::add_keeper_edges(SLACK_COMPONENT& component, const std::vector<int>& keeper_nodes) const {
    COMPONENT_GRAPH& graph = component.graph;
    for (int node : keeper_nodes) {
        TDB_NODE* keeper = graph.get_node_value(node);
        for (auto it = keeper->begin_fanout(m_tdb_netlist); it != keeper->end_fanout(); ++it) {
            TDB_NODE* d = (*it)->get_dst_node();
            CDB_ATOM_OTERM* oterm = d->get_oterm();
            if (!oterm) continue;
            auto first = oterm->begin_iterm_fanout(CDB_TRAVERSE_HIERARCHY);
            CDB_ATOM_ITERM* iterm = first == oterm->end_iterm_fanout() ? nullptr : *first;
            while (iterm && component.find_arc_edge(iterm) == KGL::INVALID_ID)
                iterm = iterm->get_next_fanout(CDB_TRAVERSE_RAW);
            if (!iterm) continue;
            const int source = graph.get_edge_src(component.find_arc_edge(iterm));
            if (graph.get_node_value(source) == d) graph.add_edge(node, source, COMPONENT_EDGE{});
        }
    }
}

void TAVRO_SPAR_SLACK_ALLOC::check_slack_continuity(const SLACK_COMPONENT& component) const {
    if (!tavro_slack_alloc_options().debug) return;
    const COMPONENT_GRAPH& graph = component.graph;
    // The smallest base slack of the kind over a node's in- or out-list; INT_MAX when none.
    auto smallest = [&](int first, int (COMPONENT_GRAPH::*next)(int) const, SLACK_KIND kind) {
        int result = INT_MAX;
        for (int e = first; e != KGL::INVALID_ID; e = (graph.*next)(e))
            result = std::min(result, graph.get_edge_value(e).slack[kind]);
        return result;
    };
    for (SLACK_KIND kind : {SETUP, HOLD}) {
        for (int node : graph.node_ids()) {
            if (graph.get_node_value(node)->is_keeper()) continue;
            const int in = smallest(graph.first_in_edge(node), &COMPONENT_GRAPH::next_in_edge, kind);
            const int out = smallest(graph.first_out_edge(node), &COMPONENT_GRAPH::next_out_edge, kind);
            if (in == INT_MAX || out == INT_MAX || in == out) continue;
            slack_alloc_debug(SLACK_ALLOC_TEXT::DISCONTINUITY, m_iteration, component.id, node);
            dump_component(component, SLACK_ALLOC_TEXT::DISCONTINUOUS_FILE);
            if (tavro_slack_alloc_options().ie_on_slack_discontinuity)
                SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_DISCONTINUITY);
        }
    }
}
