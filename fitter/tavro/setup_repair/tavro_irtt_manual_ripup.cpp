// The manual rip-up: the sinks routed below one routing wire join the chosen connections.
#include "setup_repair/tavro_irtt.h"

#include "cdb_re_routing_detail_sys.h"
#include "db/db_cdb_re.h"
#include "frame/tavro_debug.h"
#include "setup_repair/tavro_irtt_options.h"
#include "setup_repair/tavro_irtt_texts.h"

// Clears the set first so that iterms of an earlier iteration are not added again, then collects,
// then adds; the last step reads only what the second one stored.
void TAVRO_IRTT::apply_manual_ripup() {
    m_manual_ripup_iterms.clear();
    collect_manual_ripup_iterms(IRTT_OPTION::manual_ripup_node_gid.value());
    add_manual_ripup_arcs();
}

void TAVRO_IRTT::collect_manual_ripup_iterms(int gid) {
    irtt_verbose_debug(IRTT_TEXT::MANUAL_RIPUP_START, unsigned(gid));
    // Only a wire element (bit 31 set, so negative, and not the -1 of none) names a node.
    if (!cdb_re_is_wire_element(gid)) return;
    const bool iterm_lines = IRTT_OPTION::debug_level.value() >= 2;
    const CDB_RE_ROUTING& routing = *m_routing;
    // The walk does not stop at the first match, so the leaves below each live node with this
    // value are collected.
    for (const int32_t node : cdb_re_routing_live_node_range(routing)) {
        if (routing.nodes[node].value != gid) continue;
        for (const int32_t leaf : cdb_re_routing_leaves(routing, node)) {
            const int32_t port = routing.nodes[leaf].value;
            // The tests run in this order because the port must be known to be a port element
            // within range before it can index port_info. Leaves that are not input ports are
            // skipped.
            if (!cdb_re_is_port_element(port) || size_t(port) >= routing.port_info.size() ||
                routing.port_info[size_t(port)].kind != CDB_RE_PORT_KIND::INPUT)
                continue;
            auto* iterm = const_cast<CDB_ATOM_ITERM*>(cdb_re_routing_input_port_of(routing, port));
            if (iterm_lines) tavro_debug(IRTT_TEXT::MANUAL_RIPUP_ITERM, TAVRO_IR_UTILS::iterm_to_string(iterm).c_str());
            m_manual_ripup_iterms.insert(iterm);
        }
    }
}

void TAVRO_IRTT::add_manual_ripup_arcs() {
    const bool iterm_lines = IRTT_OPTION::debug_level.value() >= 2;
    for (CDB_ATOM_ITERM* iterm : m_manual_ripup_iterms) {
        const ARC_INFO& arc = m_arc_info[iterm];
        if (iterm_lines)
            tavro_debug(IRTT_TEXT::MANUAL_RIPUP_ADD, TAVRO_IR_UTILS::iterm_to_string(iterm).c_str(), arc.src_clock_id,
                        arc.dst_clock_id);
        // The arc's own clock domain picks the list, and reroute_domains reads that list at the
        // next convergence number.
        m_reroute_arcs_per_domain[arc.clock_domain()].push_back(IRTT_ARC_ENTRY{arc, iterm});
    }
}
