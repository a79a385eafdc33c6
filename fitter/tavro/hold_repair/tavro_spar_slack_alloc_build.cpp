// Building one connected component around a seed arc: a discovery pass over the timing graph,
// then a graph pass that adds the nodes between the chosen arcs with their edges.
#include "hold_repair/tavro_spar_slack_alloc.h"

#include "cdb_atom_oterm_sys.h"
#include "frame/tavro_format.h"
#include "frame/tavro_module_load.h"
#include "hold_repair/tavro_spar_slack_alloc_debug.h"
#include "hold_repair/tavro_spar_slack_alloc_texts.h"
#include "hold_repair/tavro_spar_slack_propagation.h"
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
          m_nodes(alloc.m_build_scratch.nodes),
          m_links(alloc.m_build_scratch.links),
          m_arcs(alloc.m_build_scratch.arcs),
          m_arcs_by_first_edge(alloc.m_build_scratch.arcs_by_first_edge),
          m_queue(alloc.m_build_scratch.queue),
          m_seeds(alloc.m_build_scratch.seeds),
          m_keeper_nodes(alloc.m_build_scratch.keeper_nodes),
          m_debug(slack_alloc_debug_on()) {
        m_nodes.start(static_cast<size_t>(m_netlist->get_node_count()));
        m_links.clear();
        m_arcs.clear();
        m_arcs_by_first_edge.clear();
        m_queue.clear();
        m_seeds.clear();
        m_keeper_nodes.clear();
    }

    // Every timing node reachable from the seed in the directions the chosen arcs spread to; the
    // arcs met are added to covered_arcs and their connected arcs queued as further seeds.
    void discover(CDB_ATOM_ITERM* seed, ARC_SET& covered_arcs) {
        // Every arc covered in the pass is a node of the forest: the set grows once at most.
        covered_arcs.reserve(static_cast<uint32_t>(m_alloc.m_reroute_forest->live_node_count()));
        const BUILD_ITEM start{meet(m_alloc.tdb_node_of(seed)), BUILD_DIRECTION::SEED};
        m_queue.push(start);
        m_seeds.push(start);
        while (!m_queue.empty()) discover_item(m_queue.pop(), covered_arcs);
    }

    // Adds the seeds, the arcs and the nodes between them with their direct neighbours to the
    // emptied graph, and maps each arc to the highest edge id carrying it.
    void link() {
        m_component.graph.clear();
        // Every graph edge but the keeper edges joins a node to a neighbour it links to.
        m_component.graph.reserve(static_cast<int>(m_nodes.size()), static_cast<int>(m_links.size()));
        m_component.arc_edges = decltype(m_component.arc_edges)(static_cast<uint32_t>(m_arcs.size()));
        m_queue.swap(m_seeds);
        while (!m_queue.empty()) {
            const BUILD_ITEM item = m_queue.pop();
            const int current = item.node;
            if (item.direction == BUILD_DIRECTION::SEED) {
                if (m_nodes[current].node_id != KGL::INVALID_ID) continue;
                add_node(current);
            }
            if (m_debug) {
                std::string name;
                m_nodes[current].tdb_node->get_string_name(m_netlist, name, 0);
                tavro_debug(SLACK_ALLOC_TEXT::VISIT, m_nodes[current].node_id, name);
            }
            link_neighbours(current, BUILD_DIRECTION::FANOUT);
            m_nodes[current].fanout_linked = true;
            link_neighbours(current, BUILD_DIRECTION::FANIN);
            m_nodes[current].fanin_linked = true;
        }
        // In the order of their first edges, so that the table's layout is that of entering each
        // edge in turn.
        for (int arc : m_arcs_by_first_edge) {
            const BUILD_ARC& built = m_arcs[static_cast<size_t>(arc)];
            m_component.arc_edges[built.iterm] = built.last_edge;
        }
    }

private:
    int meet(TDB_NODE* node) { return m_nodes.meet(node, static_cast<size_t>(node->get_id()), node->is_keeper()); }

    void add_node(int record) {
        NODE_BUILD_INFO& info = m_nodes[record];
        info.node_id = m_component.graph.add_node(info.tdb_node);
        if (info.keeper) m_keeper_nodes.push_back(info.node_id);
    }

    // The item is one the discovery passes over: its node is an arc, or was reached that way.
    bool passed_over(const NODE_BUILD_INFO& entry, BUILD_DIRECTION direction) const {
        return entry.arc >= 0 || (direction == BUILD_DIRECTION::FANOUT && entry.reached_forward) ||
               (direction == BUILD_DIRECTION::FANIN && entry.reached_backward);
    }

    void discover_item(const BUILD_ITEM& item, ARC_SET& covered_arcs) {
        NODE_BUILD_INFO& entry = m_nodes[item.node];
        if (passed_over(entry, item.direction)) return;
        // Only the first look can find an arc: an arc's later items are passed over.
        CDB_ATOM_ITERM* iterm = nullptr;
        const ARC_INFO* arc_info = nullptr;
        if (!entry.arc_known) {
            entry.arc_known = true;
            iterm = entry.tdb_node->get_iterm();
            arc_info = iterm ? m_alloc.find_arc_info(iterm) : nullptr;
        }
        const bool is_arc = arc_info && arc_info->is_selected();
        if (is_arc) {
            m_nodes[item.node].arc = static_cast<int>(m_arcs.size());
            m_arcs.push_back({iterm, arc_edge_fields(*arc_info)});
            if (covered_arcs.insert(iterm).second) queue_connected_arcs(iterm, *arc_info, covered_arcs);
        } else if (item.direction == BUILD_DIRECTION::FANOUT) {
            m_nodes[item.node].reached_forward = true;
        } else if (item.direction == BUILD_DIRECTION::FANIN) {
            m_nodes[item.node].reached_backward = true;
        }
        if (m_nodes[item.node].keeper) {
            // A register's data input shares the register's node: the arc's own connection still
            // belongs to the component, though nothing beyond the register does.
            if (is_arc)
                if (const TDB_EDGE* edge = m_netlist->get_ic_edge_to_iterm(iterm))
                    queue_unless_passed_over(meet(edge->get_src_node()), BUILD_DIRECTION::FANIN);
            return;
        }
        if (is_arc || item.direction == BUILD_DIRECTION::FANOUT) expand(item.node, BUILD_DIRECTION::FANOUT);
        if (is_arc || item.direction == BUILD_DIRECTION::FANIN) expand(item.node, BUILD_DIRECTION::FANIN);
    }

    // Queues every neighbour of the node in the direction and keeps the links for the graph pass.
    void expand(int record, BUILD_DIRECTION direction) {
        const int first = static_cast<int>(m_links.size());
        const bool fanout = direction == BUILD_DIRECTION::FANOUT;
        auto link = [&](TDB_EDGE* e) {
            const int neighbour = meet(fanout ? e->get_dst_node() : e->get_src_node());
            m_links.push_back({neighbour, e->get_id()});
            queue_unless_passed_over(neighbour, direction);
        };
        TDB_NODE* node = m_nodes[record].tdb_node;
        fanout ? for_each_fanout(m_netlist, node, link) : for_each_fanin(m_netlist, node, link);
        (fanout ? m_nodes[record].fanout : m_nodes[record].fanin) = {first, static_cast<int>(m_links.size()) - first};
    }

    // Queues the item unless the node is passed over that way now, or already waits that way: a
    // later copy would be passed over when it came out of the queue.
    void queue_unless_passed_over(int record, BUILD_DIRECTION direction) {
        NODE_BUILD_INFO& info = m_nodes[record];
        if (passed_over(info, direction)) return;
        if (direction == BUILD_DIRECTION::FANOUT) {
            if (info.queued_forward) return;
            info.queued_forward = true;
        } else {
            if (info.queued_backward) return;
            info.queued_backward = true;
        }
        m_queue.push({record, direction});
    }

    void queue_connected_arcs(CDB_ATOM_ITERM* iterm, const ARC_INFO& arc_info, ARC_SET& covered_arcs) {
        std::vector<CDB_ATOM_ITERM*>& connected = m_alloc.m_build_scratch.connected_arcs;
        m_alloc.collect_connected_arcs(iterm, arc_info, connected);
        for (CDB_ATOM_ITERM* arc : connected) {
            if (arc == iterm) continue;
            covered_arcs.insert(arc);
            const BUILD_ITEM seed{meet(m_alloc.tdb_node_of(arc)), BUILD_DIRECTION::SEED};
            m_queue.push(seed);
            m_seeds.push(seed);
        }
    }

    // Links the node to its neighbours in the direction: through the links the discovery kept
    // when it expanded the node that way, else (a seed it did not expand, or a keeper) through
    // the timing netlist, where a neighbour the discovery never met is past a keeper or an error.
    void link_neighbours(int current, BUILD_DIRECTION direction) {
        const bool fanout = direction == BUILD_DIRECTION::FANOUT;
        const BUILD_LINK_RANGE range = fanout ? m_nodes[current].fanout : m_nodes[current].fanin;
        if (range.first >= 0) {
            for (int i = range.first; i < range.first + range.count; ++i) {
                const BUILD_LINK link = m_links[static_cast<size_t>(i)];
                link_neighbour(current, link.neighbour, link.edge, direction);
            }
            return;
        }
        const bool keeper = m_nodes[current].keeper;
        auto link = [&](TDB_EDGE* e) {
            const TDB_NODE* other = fanout ? e->get_dst_node() : e->get_src_node();
            const int neighbour = m_nodes.find(static_cast<size_t>(other->get_id()));
            if (neighbour < 0 && keeper) return;  // the discovery stops at a keeper: beyond it is no component
            if (neighbour < 0) SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_NEIGHBOUR);
            link_neighbour(current, neighbour, e->get_id(), direction);
        };
        TDB_NODE* node = m_nodes[current].tdb_node;
        fanout ? for_each_fanout(m_netlist, node, link) : for_each_fanin(m_netlist, node, link);
    }

    // Adds the neighbour's node when new and the edge between the two (carrying the arc of its
    // destination) unless one already joins them.
    void link_neighbour(int current, int neighbour, int32_t edge_id, BUILD_DIRECTION direction) {
        const NODE_BUILD_INFO& nb = m_nodes[neighbour];
        const bool fanout = direction == BUILD_DIRECTION::FANOUT;
        // A neighbour linked the other way has joined the two already: its fan-in walk (all edges
        // but a keeper's clock edges) or its fan-out walk met this timing edge.
        if (fanout ? nb.fanin_linked && !nb.keeper : nb.fanout_linked) return;
        const bool is_new = nb.node_id == KGL::INVALID_ID;
        if (is_new) add_node(neighbour);
        const NODE_BUILD_INFO& cur = m_nodes[current];
        const int src = fanout ? cur.node_id : nb.node_id;
        const int dst = fanout ? nb.node_id : cur.node_id;
        const int arc = fanout ? nb.arc : cur.arc;
        if (is_new || m_component.graph.find_edge(src, dst) == KGL::INVALID_ID) {
            // The value is filled where it lies.
            const int edge = m_component.graph.add_edge(src, dst);
            COMPONENT_EDGE& value = m_component.graph.get_edge_value(edge);
            if (arc >= 0) {
                BUILD_ARC& built = m_arcs[static_cast<size_t>(arc)];
                m_alloc.fill_arc_edge(value, built.iterm, built.fields);
                if (built.last_edge == KGL::INVALID_ID) m_arcs_by_first_edge.push_back(arc);
                built.last_edge = edge;
            } else {
                value.set_slacks(m_alloc.m_edge_slack_fn(m_netlist->get_edge(edge_id)));
            }
        }
        if (is_new && !nb.keeper && (nb.arc >= 0 || (nb.reached_forward && nb.reached_backward)))
            m_queue.push({neighbour, direction});
    }

    TAVRO_SPAR_SLACK_ALLOC& m_alloc;
    SLACK_COMPONENT& m_component;
    const TDB_NETLIST* m_netlist;
    NODE_BUILD_TABLE& m_nodes;
    std::vector<BUILD_LINK>& m_links;
    std::vector<BUILD_ARC>& m_arcs;
    std::vector<int>& m_arcs_by_first_edge;
    BUILD_QUEUE& m_queue;  // A
    BUILD_QUEUE& m_seeds;  // B: the seed and the arcs the queries added
    std::vector<int>& m_keeper_nodes;
    const bool m_debug;
};

SLACK_COMPONENT TAVRO_SPAR_SLACK_ALLOC::build_component(CDB_ATOM_ITERM* seed, ARC_SET& covered_arcs) {
    SLACK_COMPONENT component;
    build_component(seed, covered_arcs, component);
    return component;
}

void TAVRO_SPAR_SLACK_ALLOC::build_component(CDB_ATOM_ITERM* seed, ARC_SET& covered_arcs, SLACK_COMPONENT& component) {
    slack_alloc_debug_with(SLACK_ALLOC_TEXT::BUILDING_WITH_SEED,
                           [&] { return std::tuple(TAVRO_IR_UTILS::iterm_to_string(seed)); });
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
    if (!KGL::topological_sort(&component.graph, component.topo_order.data(), m_build_scratch.sort)) cut_cycles(component);
    add_keeper_edges(component, m_build_scratch.keeper_nodes);

    if (tavro_slack_alloc_options().dump_connected_component && component.arc_edges.size() > 1)
        dump_component(component, tavro_format(SLACK_ALLOC_TEXT::COMPONENT_FILE, m_iteration, component.id));
    check_slack_continuity(component);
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
    for (SLACK_KIND kind : {SETUP, HOLD}) {
        for (int node : graph.node_ids()) {
            if (!is_slack_discontinuity(graph, node, kind)) continue;
            slack_alloc_debug(SLACK_ALLOC_TEXT::DISCONTINUITY, m_iteration, component.id, node);
            dump_component(component, SLACK_ALLOC_TEXT::DISCONTINUOUS_FILE);
            if (tavro_slack_alloc_options().ie_on_slack_discontinuity)
                SLACK_ALLOC_FAIL(SLACK_ALLOC_TEXT::IE_DISCONTINUITY);
        }
    }
}
