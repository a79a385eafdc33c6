/*
 * Takes value snapshots of routing trees, compares two snapshots, and puts a routing back to the
 * earlier one. A tree is a flat pre-order list whose entries carry their depth, which is enough to
 * rebuild its shape without node indexes. Callers take sorted snapshots before and after a change,
 * derive the difference from them, and later hand it back to be reverted. Reverting finds the
 * added trees by value, erases them, and writes the removed ones again through the same modifier.
 */
#include "fitter/vcm/fitter_vcm_routing_trees.h"

#include "ccl/ccl_internal_error.h"
#include "db/db_cdb_re_modifier.h"

#include <algorithm>
#include <utility>

namespace {

VCM_TREE_NODE node_value(const CDB_RE_ROUTING& routing, int32_t node, int32_t depth) {
    const int32_t element = routing.nodes[node].value;
    // The element is stored with its wire bit still set; write_tree clears the bit before handing
    // the id to the modifier.
    if (cdb_re_is_wire_element(element)) return {depth, VCM_TREE_NODE_KIND::WIRE, 0, static_cast<uint32_t>(element)};
    if (!cdb_re_is_port_element(element)) return {depth, VCM_TREE_NODE_KIND::VIRTUAL, 0, 0};
    const CDB_RE_PORT_INFO& info = routing.port_info[static_cast<size_t>(element)];
    VCM_TREE_NODE_KIND kind = VCM_TREE_NODE_KIND::SINK;
    if (info.kind == CDB_RE_PORT_KIND::OUTPUT) {
        // An output port that has a parent lies inside a tree, which happens where a route passes
        // through a register.
        kind = routing.nodes[node].parent == CDB_RE_NONE ? VCM_TREE_NODE_KIND::SOURCE : VCM_TREE_NODE_KIND::REGISTER_OUTPUT;
    }
    // Terminals are kept as addresses, so snapshots can be compared and written back only while
    // the same terminal objects exist.
    return {depth, kind, reinterpret_cast<uintptr_t>(info.terminal), 0};
}

// The tree below a root in pre-order over the raw links (register pairs included).
VCM_TREE tree_below(const CDB_RE_ROUTING& routing, int32_t root) {
    VCM_TREE tree;
    // An explicit stack of (node, depth) replaces recursion, so a long route cannot exhaust the
    // call stack.
    std::vector<std::pair<int32_t, int32_t>> pending{{root, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        tree.push_back(node_value(routing, node, depth));
        std::vector<int32_t> children;
        for (int32_t c = routing.nodes[node].first_child; c != CDB_RE_NONE; c = routing.nodes[c].next_sibling) {
            children.push_back(c);
        }
        // Pushed in reverse so that the first child is popped first. A root with children a and b,
        // where a has child c, is listed as root, a, c, b with depths 0, 1, 2, 1.
        for (auto c = children.rbegin(); c != children.rend(); ++c) pending.push_back({*c, depth + 1});
    }
    return tree;
}

std::vector<int32_t> roots_of(const CDB_RE_ROUTING& routing) {
    std::vector<int32_t> roots;
    // Roots are linked to each other as siblings, like the children of a node.
    for (int32_t r = routing.first_root(); r != CDB_RE_NONE; r = routing.nodes[r].next_sibling) roots.push_back(r);
    return roots;
}

// Every root with the value of its node, sorted by that value.
std::vector<std::pair<VCM_TREE_NODE, int32_t>> roots_by_value(const CDB_RE_ROUTING& routing) {
    std::vector<std::pair<VCM_TREE_NODE, int32_t>> roots;
    for (int32_t root : roots_of(routing)) roots.emplace_back(node_value(routing, root, 0), root);
    // The order by node value is what the binary search in vcm_revert_tree_change depends on.
    std::sort(roots.begin(), roots.end());
    return roots;
}

template <class T>
T* terminal_of(const VCM_TREE_NODE& node) {
    return reinterpret_cast<T*>(node.terminal);
}

// Writes a tree back as new roots; the register pairs are joined once both halves exist.
void write_tree(CDB_RE_ROUTING_MODIFIER& modifier, const VCM_TREE& tree) {
    // Entry d is the node last written at depth d, so a node's parent is entry depth - 1. After
    // depths 0, 1, 2, another node of depth 1 cuts the list back to the root's entry and then adds
    // its own.
    std::vector<int32_t> at_depth;
    std::vector<const CDB_ATOM_OTERM*> register_outputs;
    for (const VCM_TREE_NODE& node : tree) {
        const int32_t parent = node.depth == 0 ? CDB_RE_NONE : at_depth[static_cast<size_t>(node.depth - 1)];
        int32_t written = CDB_RE_NONE;
        switch (node.kind) {
            case VCM_TREE_NODE_KIND::SOURCE: written = modifier.insert_source(terminal_of<const CDB_ATOM_OTERM>(node)); break;
            case VCM_TREE_NODE_KIND::REGISTER_OUTPUT:
                // Written as a root of its own, without using the parent. What follows it in the
                // list still hangs below it, since its index goes into at_depth like any other.
                written = modifier.insert_source(terminal_of<const CDB_ATOM_OTERM>(node));
                register_outputs.push_back(terminal_of<const CDB_ATOM_OTERM>(node));
                break;
            case VCM_TREE_NODE_KIND::SINK: written = modifier.insert_sink(parent, terminal_of<const CDB_ATOM_ITERM>(node)); break;
            case VCM_TREE_NODE_KIND::WIRE:
                // A wire can only be appended to an existing node, so a tree that starts with a
                // wire cannot be written back.
                CCL_ASSERT("VCM", parent != CDB_RE_NONE);
                written = modifier.append_child(parent, node.wire_gid & ~CDB_RE_WIRE_BIT);
                break;
            case VCM_TREE_NODE_KIND::VIRTUAL:
                written = parent == CDB_RE_NONE ? modifier.insert_virtual_source() : modifier.insert_virtual_sink(parent);
                break;
        }
        at_depth.resize(static_cast<size_t>(node.depth));
        at_depth.push_back(written);
    }
    // Joining waits until the whole tree is written, when the data input sink and the output
    // source of each register are both in the routing.
    for (const CDB_ATOM_OTERM* output : register_outputs) {
        const bool joined = modifier.merge_at_routing_register(output->get_my_node());
        CCL_ASSERT("VCM", joined);
    }
}

}  // namespace

std::vector<VCM_TREE> vcm_trees_of(const CDB_RE_ROUTING& routing) {
    std::vector<VCM_TREE> trees;
    for (int32_t root : roots_of(routing)) trees.push_back(tree_below(routing, root));
    return trees;
}

std::vector<VCM_TREE> vcm_sorted_trees_of(const CDB_RE_ROUTING& routing) {
    std::vector<VCM_TREE> trees = vcm_trees_of(routing);
    std::sort(trees.begin(), trees.end());
    return trees;
}

// Both lists must be sorted, as those from vcm_sorted_trees_of are. Equal trees are counted: one
// that occurs twice before and once after shows up once in removed.
VCM_TREE_CHANGE vcm_tree_change(const std::vector<VCM_TREE>& before, const std::vector<VCM_TREE>& after) {
    VCM_TREE_CHANGE change;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(change.removed));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(change.added));
    return change;
}

void vcm_revert_tree_change(CDB_RE_ROUTING& routing, const VCM_TREE_CHANGE& change, const std::string& modifier_name) {
    CDB_RE_ROUTING_MODIFIER modifier(&routing, modifier_name);
    if (!change.added.empty()) {
        // Only the roots whose node starts an added tree are written out and compared, so that
        // taking back a change costs about its own trees rather than the whole routing's.
        std::vector<std::pair<VCM_TREE_NODE, int32_t>> present = roots_by_value(routing);
        // Several roots can share a first node; virtual roots, for one, all have the same value.
        // The search therefore yields a range, and comparing whole trees picks the right root
        // within it.
        for (const VCM_TREE& added : change.added) {
            CCL_ASSERT("VCM", !added.empty());
            auto [match, end] = std::equal_range(present.begin(), present.end(), std::pair{added.front(), CDB_RE_NONE},
                                                 [](const auto& a, const auto& b) { return a.first < b.first; });
            while (match != end && (match->second == CDB_RE_NONE || tree_below(routing, match->second) != added)) ++match;
            // No match means the routing no longer holds a tree that the change added, so changes
            // have to be reverted newest first.
            CCL_ASSERT("VCM", match != end);
            modifier.erase(match->second);
            match->second = CDB_RE_NONE;  // erased: no later added tree may match it
        }
    }
    // Written only after the added trees are erased, so that a terminal found in both an old and a
    // new tree is not in the routing twice.
    for (const VCM_TREE& removed : change.removed) write_tree(modifier, removed);
}
