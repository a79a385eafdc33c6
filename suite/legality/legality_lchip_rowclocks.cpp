/*
 * Finds routed clock-gate fanouts whose routing tree starts at a driver other than their gate, and
 * erases those leaves through a routing modifier. The search only reads the routing and returns
 * node ids, which the second step then consumes. Releasing the row clocks leaves just a journal
 * record.
 */
#include "legality/legality_lchip_rowclocks.h"

#include "db/db_cdb_atom.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "stand_in/stand_in_journal.h"

#include <vector>

namespace {

// The routing nodes of gated-clock inputs that hang in the tree of another driver than the gate
// now driving them.
std::vector<int32_t> stale_clock_gate_sinks(CDB_ATOM_NETLIST& netlist, const CDB_RE_ROUTING& routing) {
    std::vector<int32_t> stale;
    for (const CDB_ATOM_NODE* gate : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) {
        const CDB_ATOM_OTERM* out =
            gate->get_primitive_type() == CDB_PRIMITIVE_CLKGATE ? gate->get_output_term_by_type(DB_OPORT_CLKGATE_OUT) : nullptr;
        if (!out) continue;
        for (const CDB_ATOM_ITERM* sink : out->cfanout(CDB_TRAVERSE_THIS_NETLIST)) {
            const int32_t node = routing.iterm_node(sink);
            // A sink without a routing node is not routed yet, so there is nothing to detach.
            if (node < 0) continue;
            int32_t root = node;
            while (routing.parent_node(root) >= 0) root = routing.parent_node(root);
            const void* driver = routing.node_terminal(root);
            // A root without a terminal names no driver to compare with, so its sinks are left in
            // place.
            if (driver && driver != out) stale.push_back(node);
        }
    }
    return stale;
}

}  // namespace

void lchip_unroute_rowclocks(CDB_CHIP_DB_ENTRY* chip) {
    journal_record("lchip_unroute_rowclocks", chip ? "chip" : "null");
}

void lchip_rewire_spine_tap_to_sector_level_clk_gate(CDB_CHIP_DB_ENTRY* chip) {
    journal_record("lchip_rewire_spine_tap_to_sector_level_clk_gate", chip ? "chip" : "null");
    CDB_ATOM_NETLIST* netlist = chip ? chip->get_atom_netlist() : nullptr;
    if (!netlist) return;
    CDB_RE_ROUTING& routing = *chip->get_routing();
    const std::vector<int32_t> stale = stale_clock_gate_sinks(*netlist, routing);
    // Leaves before a modifier is opened when there is nothing to erase.
    if (stale.empty()) return;
    CDB_RE_ROUTING_MODIFIER modifier(&routing, "rewire_spine_tap_to_sector_level_clk_gate");
    // The ids were gathered before the first erase, so this loop relies on erase_leaf keeping the
    // other nodes' ids.
    for (int32_t node : stale) modifier.erase_leaf(node);
}
