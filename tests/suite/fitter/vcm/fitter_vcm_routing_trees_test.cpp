// Routing trees as values: a change is taken back tree for tree, register pairs included.
#include "fitter/vcm/fitter_vcm_routing_trees.h"
#include "fitter_vcm_design.h"

#include <gtest/gtest.h>

namespace {

void erase_every_tree(CDB_RE_ROUTING& routing) {
    // Asks for the first root afresh on each turn, because the erase removes the one just
    // returned; the loop ends when no root is left.
    CDB_RE_ROUTING_MODIFIER m(&routing, "test");
    while (routing.first_root() != CDB_RE_NONE) m.erase(routing.first_root());
}

TEST(VcmRoutingTrees, TakingBackAChangeGivesTheTreesBack) {
    VCM_TEST_DESIGN t;
    // The vectors are compared element by element, so both sides need the same sorted order
    // whatever order the roots have in the routing.
    const std::vector<VCM_TREE> original = vcm_sorted_trees_of(t.routing);
    ASSERT_EQ(original.size(), 1u) << "the zipi register's tree hangs below its data input";

    struct CASE {
        const char* name;
        void (*change)(VCM_TEST_DESIGN&);
    };
    // All cases share the one design, so each relies on the revert of the case before it having
    // restored the original trees.
    const CASE cases[] = {
        {"every tree erased", [](VCM_TEST_DESIGN& d) { erase_every_tree(d.routing); }},
        {"a sink taken off",
         [](VCM_TEST_DESIGN& d) {
             // The lambda's parameter d hides the helper of the same name, hence the qualified
             // call. The modifier is a temporary and ends with this statement.
             CDB_RE_ROUTING_MODIFIER(&d.routing, "test").erase_leaf(d.routing.iterm_node(VCM_TEST_DESIGN::d(d.b)));
         }},
        {"a tree added",
         [](VCM_TEST_DESIGN& d) {
             CDB_RE_ROUTING_MODIFIER m(&d.routing, "test");
             m.insert_sink(m.append_child(m.insert_virtual_source(), 30), VCM_TEST_DESIGN::d(d.c));
         }},
        {"register pair cut", [](VCM_TEST_DESIGN& d) { CDB_RE_ROUTING_MODIFIER(&d.routing, "test").split_at_all_routing_registers(); }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(t);
        // The change runs from the original to the present trees, and reverting it on the present
        // routing must lead back to the original.
        const VCM_TREE_CHANGE change = vcm_tree_change(original, vcm_sorted_trees_of(t.routing));
        EXPECT_FALSE(change.empty());
        vcm_revert_tree_change(t.routing, change, "undo");
        EXPECT_EQ(vcm_sorted_trees_of(t.routing), original);
        EXPECT_TRUE(t.routing.is_consistent()) << t.routing.consistency_problem();
        EXPECT_TRUE(t.routing.is_marked(t.routing.get_first_iterm_route_id(VCM_TEST_DESIGN::d(t.zipi))));
        EXPECT_EQ(t.routing.iterm_node(VCM_TEST_DESIGN::d(t.zipi)), CDB_RE_NONE) << "the pair is skipped again";
    }
}

TEST(VcmRoutingTrees, TakingBackAnAddedTreeKeepsATreeThatStartsAlike) {
    VCM_TEST_DESIGN t;
    const auto add_wire_tree = [&](uint32_t wire) {
        CDB_RE_ROUTING_MODIFIER m(&t.routing, "test");
        m.append_child(m.insert_virtual_source(), wire);
    };
    add_wire_tree(32);
    const std::vector<VCM_TREE> before = vcm_sorted_trees_of(t.routing);
    // Only the tree on wire 31 counts as added. Since the tree on 32 comes first, a revert that
    // matched by root alone could erase that one and leave 31 behind.
    add_wire_tree(31);  // its root comes after the first's and looks the same
    const VCM_TREE_CHANGE change = vcm_tree_change(before, vcm_sorted_trees_of(t.routing));
    ASSERT_EQ(change.added.size(), 1u);
    vcm_revert_tree_change(t.routing, change, "undo");
    EXPECT_EQ(vcm_sorted_trees_of(t.routing), before);
}

TEST(VcmRoutingTrees, AChangeCountsEqualTreesEachTime) {
    const VCM_TREE wire_tree{{0, VCM_TREE_NODE_KIND::VIRTUAL, 0, 0}, {1, VCM_TREE_NODE_KIND::WIRE, 0, 0x80000005u}};
    const VCM_TREE other_tree{{0, VCM_TREE_NODE_KIND::VIRTUAL, 0, 0}};
    // wire_tree occurs twice before and once after, so exactly one copy is removed. Comparing mere
    // presence would find no difference.
    const VCM_TREE_CHANGE change = vcm_tree_change({other_tree, wire_tree, wire_tree}, {other_tree, wire_tree});
    EXPECT_TRUE(change.added.empty());
    ASSERT_EQ(change.removed.size(), 1u);
    EXPECT_EQ(change.removed.front(), wire_tree);
}

}  // namespace
