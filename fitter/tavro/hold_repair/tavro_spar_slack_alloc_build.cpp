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

#include <deque>

uint32_t slack_component_id(const CDB_ATOM_LOGICAL_PORT& port) {
    return uint32_t{port.literal} + 66049u * port.atom_id + 257u * port.port - 204221711u;
}

namespace {

// Calls visit(edge) for every non-excluded fanout (fanin) edge of the node.
template <class VISIT>
void for_each_fanout(const TDB_NETLIST* netlist, const TDB_NODE* node, VISIT&& visit) {
    for (auto it = node->begin_fanout(netlist); it != node->end_fanout(); ++it)
        if (!(*it)->is_excluded()) visit(*it);
}
template <class VISIT>
void for_each_fanin(const TDB_NETLIST* netlist, const TDB_NODE* node, VISIT&& visit) {
    for (auto it = node->TDB_FANIN_EDGE_GROUP::begin(netlist, node->natural_fanin_type());
         it != node->TDB_FANIN_EDGE_GROUP::end(); ++it)
        if (!(*it)->is_excluded()) visit(*it);
}

}  // namespace

// The working state of one build.
class TAVRO_SPAR_SLACK_ALLOC::COMPONENT_BUILDER {
public:
    COMPONENT_BUILDER(TAVRO_SPAR_SLACK_ALLOC& alloc, SLACK_COMPONENT& component)
        : m_alloc(alloc), m_component(component), m_netlist(alloc.m_tdb_netlist) {}

    // Every timing node reachable from the seed in the directions the chosen arcs spread to; the
    // arcs met are added to covered_arcs and their connected arcs queued as further seeds.
    void discover(CDB_ATOM_ITERM* seed, ARC_SET& covered_arcs) {
        const BUILD_ITEM start{m_alloc.tdb_node_of(seed), BUILD_DIRECTION::SEED};
        m_queue.push_back(start);
        m_seeds.push_back(start);
        while (!m_queue.empty()) {
            const BUILD_ITEM item = m_queue.front();
            m_queue.pop_front();
            discover_item(item, covered_arcs);
        }
    }

    // Adds the seeds, the arcs and the nodes between them with their direct neighbours.
    void link() {
        std::swap(m_queue, m_seeds);
        while (!m_queue.empty()) {
            const BUILD_ITEM item = m_queue.front();
            m_queue.pop_front();
            NODE_BUILD_INFO& entry = m_build_info[item.tdb_node];
            if (item.direction == BUILD_DIRECTION::SEED) {
                if (entry.node_id != KGL::INVALID_ID) continue;
                entry.node_id = m_component.graph.add_node(item.tdb_node);
            }
            if (slack_alloc_debug_on()) {
                std::string name;
                item.tdb_node->get_string_name(m_netlist, name, 0);
                tavro_debug(SLACK_ALLOC_TEXT::VISIT, entry.node_id, name);
            }
            const int node_id = entry.node_id;
            for_each_fanout(m_netlist, item.tdb_node, [&](TDB_EDGE* e) {
                link_neighbour(item.tdb_node, node_id, e->get_dst_node(), e, BUILD_DIRECTION::FANOUT);
            });
            for_each_fanin(m_netlist, item.tdb_node, [&](TDB_EDGE* e) {
                link_neighbour(item.tdb_node, node_id, e->get_src_node(), e, BUILD_DIRECTION::FANIN);
            });
        }
    }

private:
    void discover_item(const BUILD_ITEM& item, ARC_SET& covered_arcs) {
        NODE_BUILD_INFO& entry = m_build_info[item.tdb_node];
        if (entry.arc || (item.direction == BUILD_DIRECTION::FANOUT && entry.reached_forward) ||
            (item.direction == BUILD_DIRECTION::FANIN && entry.reached_backward))
            return;
        CDB_ATOM_ITERM* iterm = item.tdb_node->get_iterm();
        const ARC_INFO* arc_info = iterm ? m_alloc.find_arc_info(iterm) : nullptr;
        const bool is_arc = arc_info && arc_info->is_selected();
        if (is_arc) {
            entry.arc = iterm;
            if (covered_arcs.insert(iterm).second) queue_connected_arcs(iterm, covered_arcs);
        } else if (item.direction == BUILD_DIRECTION::FANOUT) {
            entry.reached_forward = true;
        } else if (item.direction == BUILD_DIRECTION::FANIN) {
            entry.reached_backward = true;
        }
        if (item.tdb_node->is_keeper()) return;
        if (is_arc || item.direction == BUILD_DIRECTION::FANOUT)
            for_each_fanout(m_netlist, item.tdb_node,
                            [&](TDB_EDGE* e) { m_queue.push_back({e->get_dst_node(), BUILD_DIRECTION::FANOUT}); });
        if (is_arc || item.direction == BUILD_DIRECTION::FANIN)
            for_each_fanin(m_netlist, item.tdb_node,
                           [&](TDB_EDGE* e) { m_queue.push_back({e->get_src_node(), BUILD_DIRECTION::FANIN}); });
    }

    void queue_connected_arcs(CDB_ATOM_ITERM* iterm, ARC_SET& covered_arcs) {
        for (CDB_ATOM_ITERM* arc : m_alloc.query_connected_arcs(iterm)) {
            if (arc == iterm) continue;
            covered_arcs.insert(arc);
            const BUILD_ITEM seed{m_alloc.tdb_node_of(arc), BUILD_DIRECTION::SEED};
            m_queue.push_back(seed);
            m_seeds.push_back(seed);
        }
    }

    // Adds the neighbour's node when new and the edge between the two (carrying the arc of its
    // destination) unless one already joins them.
    void link_neighbour(TDB_NODE* current, int current_id, TDB_NODE* neighbour, TDB_EDGE* e,
                        BUILD_DIRECTION direction) {
        auto found = m_build_info.find(neighbour);
        if (found == m_build_info.end()) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_NEIGHBOUR);
        NODE_BUILD_INFO& nb = found->value;
        const bool is_new = nb.node_id == KGL::INVALID_ID;
        if (is_new) nb.node_id = m_component.graph.add_node(neighbour);
        const bool fanout = direction == BUILD_DIRECTION::FANOUT;
        const int src = fanout ? current_id : nb.node_id;
        const int dst = fanout ? nb.node_id : current_id;
        CDB_ATOM_ITERM* arc = fanout ? nb.arc : m_build_info[current].arc;
        if (is_new || m_component.graph.find_edge(src, dst) == KGL::INVALID_ID) {
            m_component.graph.add_edge(
                src, dst, arc ? m_alloc.make_arc_edge(arc) : COMPONENT_EDGE::plain(m_alloc.m_edge_slack_fn(e)));
        }
        if (is_new && !neighbour->is_keeper() && (nb.arc || (nb.reached_forward && nb.reached_backward)))
            m_queue.push_back({neighbour, direction});
    }

    TAVRO_SPAR_SLACK_ALLOC& m_alloc;
    SLACK_COMPONENT& m_component;
    const TDB_NETLIST* m_netlist;
    KTL::DENSE_HASH<TDB_NODE*, NODE_BUILD_INFO> m_build_info;
    std::deque<BUILD_ITEM> m_queue;  // A
    std::deque<BUILD_ITEM> m_seeds;  // B: the seed and the arcs the queries added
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

    for (int edge_id : component.graph.edge_ids()) {
        CDB_ATOM_ITERM* iterm = component.graph.get_edge_value(edge_id).iterm;
        if (!iterm) continue;
        component.arc_edges[iterm] = edge_id;
        slack_alloc_debug_with(SLACK_ALLOC_TEXT::ARC_EDGE,
                               [&] { return std::tuple(edge_id, TAVRO_IR_UTILS::iterm_to_string(iterm)); });
    }
    component.topo_order.assign(static_cast<size_t>(component.graph.get_num_node_ids()), 0);
    const bool acyclic = KGL::topological_sort(&component.graph, component.topo_order.data());
    add_keeper_edges(component);

    if (tavro_slack_alloc_options().dump_connected_component && component.arc_edges.size() > 1)
        dump_component(component, tavro_format(SLACK_ALLOC_TEXT::COMPONENT_FILE, m_iteration, component.id));
    if (!acyclic) SLACK_ALLOC_FAIL(tavro_format(SLACK_ALLOC_TEXT::IE_CYCLE, component.id).c_str());
    check_slack_continuity(component);
    return component;
}

void TAVRO_SPAR_SLACK_ALLOC::add_keeper_edges(SLACK_COMPONENT& component) const {
    COMPONENT_GRAPH& graph = component.graph;
    for (int node : graph.node_ids()) {
        TDB_NODE* keeper = graph.get_node_value(node);
        if (!keeper->is_keeper()) continue;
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
