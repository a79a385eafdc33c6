/*
 * Works out which input terminals are affected when one connection is re-routed, by following
 * zipi-marked registers both ways. Upward, the walk goes from a sink through its source to the
 * data input of the register there; downward, it goes from a data input to what the register's
 * output drives. The forest joins both: the upward chain becomes a single path, and the iterm with
 * its wire-sharing neighbours is hung below it and expanded downward. Sets of registers already
 * seen keep the downward walks finite.
 */
#include "fitter/vcm/fitter_vcm_forest.h"

#include "db/db_cut.h"

#include <algorithm>
#include <unordered_set>

namespace {

// Also false for the other inputs of a zipi-marked register, as only its data input continues a
// connection.
bool is_zipi_data_input(const CDB_ATOM_ITERM* iterm) { return vcm_zipi_data_input(iterm->get_my_node()) == iterm; }

// The input terminals the register of a zipi data input drives.
std::vector<CDB_ATOM_ITERM*> driven_by_register_of(const CDB_ATOM_ITERM* data) {
    std::vector<CDB_ATOM_ITERM*> fanout;
    CDB_ATOM_OTERM* output = data->get_my_node()->get_output_term_by_type(DB_OPORT_REGOUT);
    if (output == nullptr) return fanout;
    for (CDB_ATOM_ITERM* sink : output->fanout(CDB_TRAVERSE_HIERARCHY)) fanout.push_back(sink);
    return fanout;
}

int add_node(VCM_ITERM_FOREST& forest, int parent, CDB_ATOM_ITERM* iterm) {
    return parent != -1 ? forest.append_child(parent, iterm) : forest.append_root(iterm);
}

// Hangs below the node everything routed through the register whose data input it holds.
void add_routed_through(VCM_ITERM_FOREST& forest, int node, std::unordered_set<const CDB_ATOM_NODE*>& registers) {
    const CDB_ATOM_ITERM* iterm = forest.nodes[node].value;
    // The insert doubles as the visited test. A register met a second time, through a loop or
    // another branch, keeps its node but gets nothing below it.
    if (!is_zipi_data_input(iterm) || !registers.insert(iterm->get_my_node()).second) return;
    for (CDB_ATOM_ITERM* sink : driven_by_register_of(iterm)) add_routed_through(forest, forest.append_child(node, sink), registers);
}

}  // namespace

std::vector<CDB_ATOM_ITERM*> VCM_UTIL::get_shared_tlp_iterms(CDB_ATOM_ITERM* iterm, const CDB_RE_ROUTING& routing,
                                                             const DYGR_ROUTE_INFO* /*route_info*/) {
    std::vector<CDB_ATOM_ITERM*> shared;
    const int32_t node = routing.iterm_node(iterm);
    if (node == CDB_RE_NONE) return shared;
    const int32_t parent = routing.parent_node(node);
    // With no parent, or a parent that is not a wire, there is no common wire to share.
    if (parent == CDB_RE_NONE || !cdb_re_is_wire_element(routing.nodes[parent].value)) return shared;
    for (int32_t child = routing.first_child_node(parent); child != CDB_RE_NONE; child = routing.next_sibling_node(child)) {
        const int32_t element = routing.nodes[child].value;
        // Of the wire's children only input terminals count: the iterm's own node, further wires
        // and output ports are passed over.
        if (child == node || !cdb_re_is_port_element(element)) continue;
        const CDB_RE_PORT_INFO& info = routing.port_info[static_cast<size_t>(element)];
        if (info.kind != CDB_RE_PORT_KIND::INPUT) continue;
        shared.push_back(const_cast<CDB_ATOM_ITERM*>(static_cast<const CDB_ATOM_ITERM*>(info.terminal)));
    }
    return shared;
}

CDB_ATOM_ITERM* vcm_zipi_data_input(const CDB_ATOM_NODE* atom) {
    return CUT_ATOM_UTIL::is_zipi_marked_reg(atom) ? atom->get_input_term_by_type(DB_PORT_D) : nullptr;
}

std::vector<CDB_ATOM_ITERM*> vcm_segment_sinks(CDB_ATOM_ITERM* iterm) {
    std::vector<CDB_ATOM_ITERM*> sinks{iterm};
    // With a driver feeding register R1, R1 feeding R2 and R2 feeding the iterm, this collects the
    // iterm, the data input of R2, then that of R1; the reversal gives the driver side first. A
    // data input already in the list means a loop and ends the walk.
    for (CDB_ATOM_ITERM* at = iterm;;) {
        const CDB_ATOM_OTERM* source = at->get_source(CDB_TRAVERSE_HIERARCHY);
        CDB_ATOM_ITERM* data = source ? vcm_zipi_data_input(source->get_my_node()) : nullptr;
        if (data == nullptr || std::find(sinks.begin(), sinks.end(), data) != sinks.end()) break;
        sinks.push_back(data);
        at = data;
    }
    std::reverse(sinks.begin(), sinks.end());
    return sinks;
}

std::vector<CDB_ATOM_ITERM*> vcm_connection_sinks_from(CDB_ATOM_ITERM* iterm) {
    VCM_ITERM_FOREST below;
    std::unordered_set<const CDB_ATOM_NODE*> registers;
    add_routed_through(below, add_node(below, -1, iterm), registers);
    std::vector<CDB_ATOM_ITERM*> sinks;
    for (int leaf : below.leaves()) {
        // A leaf that is still a register's data input was cut off by a loop or drives nothing, so
        // no connection ends there.
        if (!is_zipi_data_input(below.nodes[leaf].value)) sinks.push_back(below.nodes[leaf].value);
    }
    return sinks;
}

VCM_ITERM_FOREST vcm_reroute_forest(CDB_ATOM_ITERM* iterm, const CDB_RE_ROUTING& routing) {
    VCM_ITERM_FOREST forest;
    const std::vector<CDB_ATOM_ITERM*> chain = vcm_segment_sinks(iterm);
    int parent = -1;
    // The last chain entry is the iterm itself, which is added below with its group. If it is the
    // only entry, parent stays -1 and each group member becomes a root.
    for (size_t i = 0; i + 1 < chain.size(); ++i) parent = add_node(forest, parent, chain[i]);
    std::vector<CDB_ATOM_ITERM*> group{iterm};
    for (CDB_ATOM_ITERM* shared : VCM_UTIL::get_shared_tlp_iterms(iterm, routing, nullptr)) group.push_back(shared);
    std::unordered_set<const CDB_ATOM_NODE*> registers;
    for (const CDB_ATOM_ITERM* segment_sink : chain) registers.insert(segment_sink->get_my_node());
    // The chain's registers count as seen so that no branch expands them again below themselves.
    // The iterm's own register is taken out, or its fanout would never be added.
    registers.erase(iterm->get_my_node());
    // The set is shared by the whole group and the iterm comes first, so a register reachable from
    // several members is expanded only under the first to reach it.
    for (CDB_ATOM_ITERM* member : group) add_routed_through(forest, add_node(forest, parent, member), registers);
    return forest;
}
