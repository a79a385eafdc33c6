/*
 * Finds and erases routing around a register or a planned move. The register functions start at
 * the output's tree roots and look for the topmost virtual nodes, which are those whose value is
 * CDB_RE_NONE; the release keeps the subtrees of these nodes and drops the rest. The move release
 * goes by terminal instead, and has to run while the move's cell, registers and inputs still exist
 * and are connected as before.
 */
#include "rtm_routing_release.h"

#include "db/db_cdb_atom.h"
#include "db/db_cdb_re_modifier.h"
#include "rtm_register_moves.h"

#include <algorithm>
#include <vector>

namespace {

bool is_virtual(const CDB_RE_ROUTING& routing, int32_t node) { return routing.nodes[node].value == CDB_RE_NONE; }

// Returns the children as a list of their own, so that a caller can move or erase them while
// looping; following next_sibling during such edits would read links that have just changed.
std::vector<int32_t> children_of(const CDB_RE_ROUTING& routing, int32_t node) {
    std::vector<int32_t> children;
    for (int32_t c = routing.nodes[node].first_child; c != CDB_RE_NONE; c = routing.nodes[c].next_sibling) children.push_back(c);
    return children;
}

// The topmost virtual nodes of the subtree, in tree order.
void collect_virtual_tops(const CDB_RE_ROUTING& routing, int32_t node, std::vector<int32_t>& tops) {
    if (is_virtual(routing, node)) {
        // The walk stops at the first virtual node on each branch. One nested deeper stays in this
        // node's subtree; listing it too would tear it out of there.
        tops.push_back(node);
        return;
    }
    for (int32_t child : children_of(routing, node)) collect_virtual_tops(routing, child, tops);
}

// The tree roots of the register's outputs; none without an attached netlist (no terminal has a tree).
std::vector<int32_t> output_roots(const CDB_RE_ROUTING& routing, const CDB_ATOM_NODE* reg) {
    std::vector<int32_t> roots;
    if (!routing.m_atom_netlist) return roots;
    for (const CDB_ATOM_OTERM* output : reg->oterm_slots()) {
        if (!output) continue;
        const int32_t root = routing.term_node(output, CDB_ATOM_LOGICAL_PORT(output));
        if (root != CDB_RE_NONE) roots.push_back(root);
    }
    return roots;
}

// A register whose output the move takes over whole: the backward move's register, or a forward
// move's register that feeds the moved inputs only.
bool used_up(const RTM_MOVE& move, const CDB_ATOM_NODE* reg) {
    if (!move.forward) return true;
    // With lut_inputs a and b, a register that feeds just a and b is used up; one that also feeds
    // c is not, because c still needs its net.
    for (const CDB_ATOM_ITERM* sink : reg->get_single_oterm()->cfanout(CDB_TRAVERSE_RAW))
        if (std::find(move.lut_inputs.begin(), move.lut_inputs.end(), sink) == move.lut_inputs.end()) return false;
    return true;
}

}  // namespace

uint32_t rtm_output_chain_top(const CDB_RE_ROUTING& routing, const CDB_ATOM_NODE* reg) {
    for (int32_t root : output_roots(routing, reg)) {
        std::vector<int32_t> tops;
        // The search begins below the root, since a virtual root would end it at once.
        for (int32_t child : children_of(routing, root)) collect_virtual_tops(routing, child, tops);
        for (int32_t top : tops) {
            const int32_t first = routing.nodes[top].first_child;
            // A virtual node whose first child is missing or no wire is passed over, and the next
            // one in tree order is tried.
            if (first != CDB_RE_NONE && cdb_re_is_wire_element(routing.nodes[first].value)) return routing.node_wire_gid(first);
        }
    }
    return UINT32_MAX;
}

void rtm_release_output_routing(CDB_RE_ROUTING_MODIFIER& modifier, const CDB_ATOM_NODE* reg) {
    const CDB_RE_ROUTING& routing = *modifier.get_routing();
    for (int32_t root : output_roots(routing, reg)) {
        for (int32_t child : children_of(routing, root)) {
            if (is_virtual(routing, child)) continue;
            std::vector<int32_t> tops;
            collect_virtual_tops(routing, child, tops);
            // The virtual subtrees have to be out before the erase, which takes whatever still
            // hangs below the child. For example, a root with wire w1, which leads to virtual node
            // v and wire w2, ends up with v alone as its child.
            for (int32_t top : tops) modifier.move_tree_under(top, root);
            modifier.erase(child);
        }
        // Reads the tree after the edits above, so routing has to be the object the modifier works
        // on and not a copy.
        if (routing.nodes[root].first_child == CDB_RE_NONE) modifier.erase(root);
    }
}

void rtm_release_move_routing(CDB_RE_ROUTING_MODIFIER& modifier, const RTM_MOVE& move) {
    const CDB_RE_ROUTING& routing = *modifier.get_routing();
    const auto erase_leaf = [&](const CDB_ATOM_ITERM* input) {
        if (const int32_t leaf = routing.iterm_node(input); leaf != CDB_RE_NONE) modifier.erase_leaf(leaf);
    };
    for (const CDB_ATOM_ITERM* input : move.lut_inputs) erase_leaf(input);
    for (const CDB_ATOM_NODE* reg : move.registers) {
        // A register that also feeds other sinks keeps its input leaves and its net; its leaves at
        // the moved inputs are already gone from the loop above.
        if (!used_up(move, reg)) continue;
        for (const CDB_ATOM_ITERM* input : reg->iterms()) erase_leaf(input);
        modifier.erase(reg->get_single_oterm());
    }
    modifier.erase(move.lut->get_output_term_by_type(DB_OPORT_COMBOUT));
}
