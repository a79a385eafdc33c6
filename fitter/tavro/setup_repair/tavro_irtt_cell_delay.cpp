/*
 * Adds up maximum cell delays backward from an input terminal's timing node, one first fan-in edge
 * per node, until a non-cell edge or a node without fan-in ends the chain.
 */
#include "setup_repair/tavro_irtt_cell_delay.h"

#include "frame/tavro_component_source.h"
#include "setup_repair/tavro_irtt_arithmetic.h"
#include "setup_repair/tavro_irtt_texts.h"
#include "tsm/tsm_tdb.h"

namespace {

// The node's first fan-in edge (data edges only for keepers), or null.
const TDB_EDGE* first_fanin_edge(const TDB_NETLIST& netlist, const TDB_NODE& node) {
    const TDB_FANIN_EDGE_GROUP& fanin = node;
    const TDB_EDGE_ITERATOR first = fanin.begin(&netlist, node.natural_fanin_type());
    // An empty group gives null, which the caller's loop takes as the end of the chain.
    return first == fanin.end() ? nullptr : *first;
}

}  // namespace

int irtt_cell_delay(const TDB_NETLIST& netlist, const CDB_ATOM_ITERM* iterm, const TDB_CORNER* corner) {
    const TDB_NODE* node = netlist.get_tdb_node_from_iterm(iterm);
    if (node == nullptr) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, IRTT_TEXT::NO_TIMING_NODE);
    // Summed in 64 bits, so a long chain is narrowed once, by irtt_saturate at the end.
    int64_t sum = 0;
    for (const TDB_EDGE* edge = first_fanin_edge(netlist, *node); edge != nullptr && edge->is_cell_edge();
         edge = first_fanin_edge(netlist, *node)) {
        sum += edge->get_delay(TDB_MAX, TDB_RISE_OR_FALL, corner);
        node = edge->get_src_node();
    }
    return irtt_saturate(sum);
}
