/*
 * Erases the routing nodes that belong to an atom's terminals when a merge deletes the atom or
 * takes its inputs away. The modification utility calls on_atom_modified, which goes through the
 * input and output terminals, adds up the erased nodes for the closing debug line and ignores
 * other kinds of change.
 */
#include "dsp/tavro_dsp_merge_routing_term_deleter.h"

#include "frame/tavro_debug.h"

#include <vector>

TAVRO_DSP_MERGE_AMM_ROUTING_TERM_DELETER::TAVRO_DSP_MERGE_AMM_ROUTING_TERM_DELETER(CDB_RE_ROUTING* routing)
    : m_routing_modifier(routing, "merge_mac_atoms") {}

TAVRO_DSP_MERGE_AMM_ROUTING_TERM_DELETER::~TAVRO_DSP_MERGE_AMM_ROUTING_TERM_DELETER() {
    if (m_num_deleted_iterms != 0 || m_num_deleted_oterms != 0)
        tavro_debug("DSP merge deleted %u iterm(s) and %u oterm(s) from CDB_RE_ROUTING", m_num_deleted_iterms, m_num_deleted_oterms);
}

uint32_t TAVRO_DSP_MERGE_AMM_ROUTING_TERM_DELETER::erase_term_nodes(const void* terminal, const CDB_ATOM_LOGICAL_PORT& port) {
    const CDB_RE_ROUTING& routing = *m_routing_modifier.get_routing();
    const CDB_RE_ROUTE_IDS& recorded = routing.find_term_node_unfiltered(terminal, port);
    // The ids are copied because recorded is a reference obtained from the routing that erase
    // changes during the loop.
    const std::vector<int32_t> nodes(recorded.begin(), recorded.end());
    uint32_t erased = 0;
    for (int32_t node : nodes) {
        if (routing.is_free(node)) continue;  // went with a tree erased before
        m_routing_modifier.erase(node);
        ++erased;
    }
    return erased;
}

void TAVRO_DSP_MERGE_AMM_ROUTING_TERM_DELETER::on_atom_modified(CDB_ATOM_NODE* atom, AMM_MODIFICATION_KIND kind) {
    if (kind != AMM_ATOM_DELETED && kind != AMM_INPUTS_MOVED_AWAY) return;
    for (const CDB_ATOM_ITERM* iterm : atom->iterms()) m_num_deleted_iterms += erase_term_nodes(iterm, CDB_ATOM_LOGICAL_PORT(iterm));
    for (const CDB_ATOM_OTERM* oterm : atom->oterms()) m_num_deleted_oterms += erase_term_nodes(oterm, CDB_ATOM_LOGICAL_PORT(oterm));
}
