/*
 * Checks the basic operations of an index-linked forest: walking the leaves, copying subtrees to a
 * position, reusing released slots, running out of ids and moving children to another parent.
 * SAMPLE builds a common two-tree forest and keeps the node ids, which the case tables address by
 * index. Results are compared by value through leaf_values() and children(), and the latter also
 * checks the sibling and parent links. An id of -1 means no node, or the root level when it is
 * given as the parent.
 */
#include "internal_error_capture.h"
#include "kgl_forest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using FOREST = KGL::FOREST<int, int64_t>;

std::vector<int64_t> leaf_values(const FOREST& forest) {
    std::vector<int64_t> values;
    for (int leaf : forest.leaves()) values.push_back(forest.nodes[leaf].value);
    return values;
}

// Values of a node's children in order, read forward and checked backward.
std::vector<int64_t> children(const FOREST& forest, int parent) {
    std::vector<int64_t> values;
    const int first = parent == -1 ? forest.first_root : forest.nodes[parent].first_child;
    const int last = parent == -1 ? forest.last_root : forest.nodes[parent].last_child;
    int previous = -1;
    for (int c = first; c != -1; previous = c, c = forest.nodes[c].next_sibling) {
        EXPECT_EQ(forest.nodes[c].prev_sibling, previous);
        EXPECT_EQ(forest.nodes[c].parent, parent);
        values.push_back(forest.nodes[c].value);
    }
    // Holds for an empty list as well, where both are -1.
    EXPECT_EQ(previous, last);
    return values;
}

// Roots r (children a (a1, a2) and b) and s.
struct SAMPLE {
    FOREST forest;
    int r, a, a1, a2, b, s;
    SAMPLE() {
        // Appending needs a parent, so a root is brought in as a copy of a one-node forest. The
        // position {-1, -1} means root level, after the last root.
        r = forest.insert_subtree_copy({-1, -1}, single(1), 0);
        // The nodes r, a, a1, a2, b and s get ids 0 to 5 and values 1 to 6, so a value is always
        // its id plus one.
        a = forest.append_child(r, 2);
        a1 = forest.append_child(a, 3);
        a2 = forest.append_child(a, 4);
        b = forest.append_child(r, 5);
        s = forest.insert_subtree_copy({-1, -1}, single(6), 0);
    }
    static FOREST single(int64_t value) {
        FOREST f;
        // Allocation alone doesn't link the node, so it is set as both ends of the root list.
        f.first_root = f.last_root = f.allocate_node(value);
        return f;
    }
};

TEST(KglForest, LeavesLeftToRightTreeByTree) {
    EXPECT_EQ(leaf_values(FOREST()), std::vector<int64_t>{});
    EXPECT_TRUE(FOREST().leaves().begin() == FOREST().leaves().end());
    EXPECT_EQ(leaf_values(SAMPLE::single(9)), std::vector<int64_t>{9});
    const SAMPLE sample;
    EXPECT_EQ(leaf_values(sample.forest), (std::vector<int64_t>{3, 4, 5, 6}));
    EXPECT_EQ(children(sample.forest, -1), (std::vector<int64_t>{1, 6}));
    EXPECT_EQ(children(sample.forest, sample.r), (std::vector<int64_t>{2, 5}));
}

TEST(KglForest, SubtreeCopiesGoWhereThePositionSays) {
    // The copied subtree is r with leaves 3, 4 and 5. Under b, the copy makes b an inner node, so
    // its own value 5 drops out of the leaves: 3, 4, then 3, 4, 5, then 6. The first two cases
    // expect the same values because a copy of r looks like r.
    const struct {
        const char* name;
        int parent;  // index into the sample's nodes, or -1
        int before;
        std::vector<int64_t> roots;
        std::vector<int64_t> leaves;
    } cases[] = {
        {"before the first root", -1, 0, {1, 1, 6}, {3, 4, 5, 3, 4, 5, 6}},
        {"between the roots", -1, 5, {1, 1, 6}, {3, 4, 5, 3, 4, 5, 6}},
        {"after the last root", -1, -1, {1, 6, 1}, {3, 4, 5, 6, 3, 4, 5}},
        {"last under a leaf", 4, -1, {1, 6}, {3, 4, 3, 4, 5, 6}},
        {"before a first child", 1, 2, {1, 6}, {3, 4, 5, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        SAMPLE sample;
        const int ids[] = {sample.r, sample.a, sample.a1, sample.a2, sample.b, sample.s};
        // A separate copy serves as the source; copying within one forest is tested on its own
        // below.
        const FOREST source = sample.forest;
        const FOREST::POSITION position{c.parent == -1 ? -1 : ids[c.parent], c.before == -1 ? -1 : ids[c.before]};
        const int copy = sample.forest.insert_subtree_copy(position, source, sample.r);
        EXPECT_EQ(sample.forest.nodes[copy].value, 1) << c.name;
        EXPECT_EQ(children(sample.forest, -1), c.roots) << c.name;
        EXPECT_EQ(leaf_values(sample.forest), c.leaves) << c.name;
        EXPECT_EQ(children(sample.forest, copy), (std::vector<int64_t>{2, 5})) << c.name;
    }
}

TEST(KglForest, CopiesFromItselfAndIntoAnEmptyForest) {
    SAMPLE sample;
    // Source and destination share one node array, which grows from 6 to 9 slots during the copy.
    // The node s had been the leaf 6 and now has a's copy below it, so 3 and 4 take its place.
    const int copy = sample.forest.insert_subtree_copy({sample.s, -1}, sample.forest, sample.a);
    EXPECT_EQ(leaf_values(sample.forest), (std::vector<int64_t>{3, 4, 5, 3, 4}));
    EXPECT_EQ(sample.forest.nodes[copy].parent, sample.s);

    FOREST empty;
    const int root = empty.insert_subtree_copy({-1, -1}, sample.forest, sample.r);
    EXPECT_EQ(empty.first_root, root);
    EXPECT_EQ(empty.last_root, root);
    // Just the tree of r is copied, not the root s beside it.
    EXPECT_EQ(empty.nodes.size(), 5u);
    EXPECT_EQ(leaf_values(empty), (std::vector<int64_t>{3, 4, 5}));
    // Depth first: the copy of a's subtree is made before b.
    std::vector<int64_t> allocation_order;
    for (const auto& node : empty.nodes) allocation_order.push_back(node.value);
    EXPECT_EQ(allocation_order, (std::vector<int64_t>{1, 2, 3, 4, 5}));
}

TEST(KglForest, ReleasedNodesAreReusedFirst) {
    SAMPLE sample;
    FOREST& forest = sample.forest;
    // Release a2 and then b, as a loaded forest may hold them: b heads the free list.
    forest.nodes[sample.a].last_child = sample.a1;
    forest.nodes[sample.a1].next_sibling = -1;
    forest.nodes[sample.a].next_sibling = -1;
    forest.nodes[sample.r].last_child = sample.a;
    forest.nodes[sample.a2].next_sibling = -1;
    // The free list runs b, then a2, then -1, so appended nodes take b's slot first.
    forest.nodes[sample.b].next_sibling = sample.a2;
    forest.free_head = sample.b;
    forest.free_count = 2;
    const size_t slots = forest.nodes.size();

    EXPECT_EQ(forest.append_child(sample.s, 7), sample.b);
    EXPECT_EQ(forest.free_count, 1);
    EXPECT_EQ(forest.free_head, sample.a2);
    EXPECT_EQ(forest.append_child(sample.s, 8), sample.a2);
    EXPECT_EQ(forest.free_count, 0);
    // With the free list used up, the next id is the old slot count, 6.
    EXPECT_EQ(forest.append_child(sample.s, 9), static_cast<int>(slots));
    EXPECT_EQ(children(forest, sample.s), (std::vector<int64_t>{7, 8, 9}));
    EXPECT_EQ(leaf_values(forest), (std::vector<int64_t>{3, 7, 8, 9}));
}

TEST(KglForest, NodeCountBeyondTheLargestIdIsAnInternalError) {
    KGL::FOREST<int16_t, char> forest;
    // These nodes take ids 0 to 32766. The next would get 32767, the largest int16_t, which is
    // refused as an id.
    for (int i = 0; i < 32767; ++i) forest.allocate_node('x');
    const MSG_INTERNAL_ERROR_ABORT error = internal_error_of([&] { forest.allocate_node('y'); });
    EXPECT_EQ(error.condition, "new_id != std:: numeric_limits< ID >::max()");
    EXPECT_EQ(error.file, "h/kgl_forest_detail_sys");
    EXPECT_EQ(error.line, 1879);
    // The check comes before the array grows, so the failed call adds no slot.
    EXPECT_EQ(forest.nodes.size(), 32767u);
}

TEST(KglForest, DeepTreesAreCopiedWithoutRecursion) {
    FOREST chain = SAMPLE::single(0);
    int tip = chain.first_root;
    // A chain of 200000 levels would need as many nested calls in a recursive copy and could
    // exhaust the stack.
    for (int depth = 1; depth < 200000; ++depth) tip = chain.append_child(tip, depth);
    FOREST copy;
    copy.insert_subtree_copy({-1, -1}, chain, chain.first_root);
    EXPECT_EQ(leaf_values(copy), std::vector<int64_t>{199999});
}

}  // namespace

TEST(KglForest, AdoptedChildrenFollowTheNewParentsOwnInOrder) {
    // Moved children go behind those already there, so r ends with 2, 5, 3, 4 and a, still a child
    // of r, is left empty. Giving a node its own children must change nothing, since linking a
    // list behind itself would close it into a ring.
    const struct {
        const char* name;
        int to;    // index into the sample's nodes
        int from;
        std::vector<int64_t> to_children;
        std::vector<int64_t> from_children;
    } cases[] = {
        {"onto a node with children", 0, 1, {2, 5, 3, 4}, {}},
        {"onto a leaf", 4, 1, {3, 4}, {}},
        {"from a leaf: nothing moves", 0, 4, {2, 5}, {}},
        {"onto itself: nothing moves", 1, 1, {3, 4}, {3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SAMPLE sample;
        const int ids[] = {sample.r, sample.a, sample.a1, sample.a2, sample.b, sample.s};
        // The function gets just the node array, so it can relink children but can't reach the
        // forest's root list.
        FOREST::adopt_children(sample.forest.nodes, ids[c.to], ids[c.from]);
        EXPECT_EQ(children(sample.forest, ids[c.to]), c.to_children);
        EXPECT_EQ(children(sample.forest, ids[c.from]), c.from_children);
    }
}
