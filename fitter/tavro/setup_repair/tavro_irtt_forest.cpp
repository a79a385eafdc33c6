/*
 * Builds the forest of iterms to reroute in one pass, derives the arc table that goes with it, and
 * stores the results afterwards. The merge comes first, because the pass table records the merged
 * forest's node numbers and uses them as ring links. The write-back must get the same forest,
 * since it finds the records through its live nodes. It also clears the node numbers and links,
 * which the next pass table relies on.
 */
#include "setup_repair/tavro_irtt_forest.h"

#include "frame/tavro_component_source.h"
#include "kgl_forest_sort.h"
#include "setup_repair/tavro_irtt_texts.h"

namespace {

// The next node of a pre-order walk of the subtree of `top`; -1 when it is done.
int next_in_subtree(const IRTT_ITERM_FOREST& forest, int node, int top) {
    // Goes down first, then climbs until an ancestor has a next sibling. The climb stops at `top`,
    // so the siblings of `top` itself are not visited. For A with children B and C, and D below B,
    // the order is A, B, D, C.
    if (forest.nodes[node].first_child != -1) return forest.nodes[node].first_child;
    for (; node != top; node = forest.nodes[node].parent)
        if (forest.nodes[node].next_sibling != -1) return forest.nodes[node].next_sibling;
    return -1;
}

// A copy of the record for one allocation run. The filter verdict is the run's own: it starts
// undecided, since a verdict an earlier run left (the record then budgeted, or asked about again
// by the router) would contradict the marks this run makes.
ARC_INFO fresh_verdict(ARC_INFO record) {
    record.filter_state = ARC_INFO::UNDECIDED;
    return record;
}

}  // namespace

IRTT_ITERM_FOREST irtt_merge_iterm_forests(const std::vector<IRTT_ARC_ENTRY>& entries, const IRTT_FOREST_OF& forest_of) {
    IRTT_ITERM_FOREST merged;
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, int> placed;
    for (const IRTT_ARC_ENTRY& entry : entries) {
        const IRTT_ITERM_FOREST source = forest_of(entry.iterm);
        for (int root = source.first_root; root != -1; root = source.nodes[root].next_sibling) {
            for (int node = root; node != -1; node = next_in_subtree(source, node, root)) {
                CDB_ATOM_ITERM* iterm = source.nodes[node].value;
                // An iterm already placed keeps its first position, but the walk still goes on to
                // its children. Merging A with child B and then A with child C gives A with
                // children B and C.
                if (placed.contains(iterm)) continue;
                const int parent = source.nodes[node].parent;
                int added;
                if (parent == -1) {
                    added = merged.allocate_node(iterm);
                    if (merged.last_root == -1) {
                        merged.first_root = merged.last_root = added;
                    } else {
                        merged.link_after(merged.last_root, added);
                    }
                } else {
                    // Node numbers differ between the two forests, so the parent is looked up by
                    // its iterm. Pre-order guarantees that it was placed before its child.
                    added = merged.append_child(placed[source.nodes[parent].value], iterm);
                }
                placed[iterm] = added;
            }
        }
    }
    sort_forest_children_by_logical_port(merged, merged.first_root, -1, true);
    return merged;
}

void sort_forest_children_by_logical_port(IRTT_ITERM_FOREST& forest, int first, int end, bool recursive) {
    KGL::sort_children(forest, first, end, recursive, ITERM_PORT_ORDER());
}

// Uses the same ordering object as the sort above; the two must agree, because the merge expects
// lists already in that order.
void merge_forest_by_logical_port(IRTT_ITERM_FOREST& target, int target_parent, const IRTT_ITERM_FOREST& source,
                                  int source_parent) {
    KGL::merge(target, target_parent, source, source_parent, ITERM_PORT_ORDER());
}

IRTT_ARC_TABLE irtt_pass_arc_table(const IRTT_ITERM_FOREST& forest, IRTT_ARC_TABLE& arc_info, const IRTT_SHARED_OF& shared_of) {
    IRTT_ARC_TABLE pass;
    pass.reserve(uint32_t(forest.live_node_count()));
    for (const int node : forest.live_nodes()) {
        CDB_ATOM_ITERM* iterm = forest.nodes[node].value;
        ARC_INFO record = fresh_verdict(arc_info[iterm]);
        record.node_id = node;
        record.selected = ARC_INFO::SELECTED;
        pass[iterm] = record;
    }
    for (const int leaf : forest.leaves()) {
        CDB_ATOM_ITERM* leaf_iterm = forest.nodes[leaf].value;
        // A link already set means an earlier leaf's ring took this one in. This works only if the
        // copied records start with -1, which the write-back restores.
        if (pass[leaf_iterm].next_same_tlp_node != -1) continue;
        // The ring is built backwards. If leaf 4 shares with nodes 7 and 9, then 7 links to 4, 9
        // links to 7, and finally 4 links to 9. A leaf that shares with nothing links to itself.
        int prev_id = leaf;
        for (CDB_ATOM_ITERM* shared : shared_of(leaf_iterm)) {
            if (!pass.contains(shared)) pass[shared] = fresh_verdict(arc_info[shared]);
            ARC_INFO& record = pass[shared];
            record.next_same_tlp_node = prev_id;
            prev_id = record.node_id;
            if (prev_id == -1) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, IRTT_TEXT::PREV_ID);
        }
        pass[leaf_iterm].next_same_tlp_node = prev_id;
    }
    return pass;
}

void irtt_write_back_pass_arcs(const IRTT_ITERM_FOREST& forest, const IRTT_ARC_TABLE& pass, IRTT_ARC_TABLE& arc_info) {
    for (const int node : forest.live_nodes()) {
        CDB_ATOM_ITERM* iterm = forest.nodes[node].value;
        const auto found = pass.find(iterm);
        if (found == pass.end()) continue;
        ARC_INFO& record = arc_info[iterm];
        record = found->value;
        // Both values are numbers of this forest's nodes and mean nothing in the next one; a
        // leftover link would make the next pass skip that leaf's ring.
        record.node_id = -1;
        record.next_same_tlp_node = -1;
    }
}
