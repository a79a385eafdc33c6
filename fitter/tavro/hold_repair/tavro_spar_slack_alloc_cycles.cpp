// Breaking the cycles of a component: the timing netlist cuts combinational loops, but a path
// into a register's clock can still close one; the component is cut where the search that sorts
// it finds each cycle closed.
#include "ccl/ccl_msg.h"
#include "frame/tavro_format.h"
#include "hold_repair/tavro_spar_slack_alloc.h"
#include "hold_repair/tavro_spar_slack_alloc_texts.h"
#include "kgl_dfs_detail_sys.h"
#include "tsm/tsm_tdb.h"

void TAVRO_SPAR_SLACK_ALLOC::cut_cycles(SLACK_COMPONENT& component) {
    COMPONENT_GRAPH& graph = component.graph;
    KGL::DFS<COMPONENT_GRAPH> search(&graph);
    search.init();
    search.run();
    const auto name = [&](int node) {
        std::string text;
        graph.get_node_value(node)->get_string_name(m_tdb_netlist, text, 0);
        return text;
    };
    for (int e : graph.edge_ids()) {
        if (search.class_of(e) != KGL::EDGE_CLASS::BACK_EDGE) continue;
        msg_post_text(MSG_SEVERITY::WARNING, tavro_format(SLACK_ALLOC_TEXT::CYCLE_CUT, component.id,
                                                          name(graph.get_edge_src(e)), name(graph.get_edge_dst(e))));
        // Like a keeper edge, the cut edge takes part in no propagation, path or split; its arc
        // is left alone where the filter allows.
        COMPONENT_EDGE& edge = graph.get_edge_value(e);
        edge.slack = edge.cur_slack = {INT_MAX, INT_MAX};
        if (edge.iterm) filter_arc(component, e);
    }
    // Without its back edges the search's reversed finish order puts every source first.
    component.topo_order = search.finish_order();
}
