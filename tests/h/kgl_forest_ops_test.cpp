/*
 * Checks how index-linked forests are copied, sorted, merged and erased, by comparing them as
 * text. Small builders make the inputs, and shape() writes a forest as values with node ids while
 * checking its links and free list. Ids follow the order of allocation, so the expected texts also
 * fix the order in which an operation makes its nodes. The random tests compare a merge with the
 * union of both inputs' value paths, and ROOT_MERGE with the plain merge slot by slot.
 */
#include "kgl_forest_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using FOREST = KGL::FOREST<int, int>;

// The forest as text, "value@id" with children in parentheses, roots in order, then the free
// list; checks every link against its neighbours on the way.
void write_list(const FOREST& forest, int parent, std::ostringstream& out) {
    const auto& nodes = forest.nodes;
    // Holds the sibling visited last, with -1 before the first one. A parent of -1 stands for the
    // root level, whose nodes also have parent -1.
    int previous = -1;
    for (int c = forest.first_child_of(parent); c != -1; previous = c, c = nodes[c].next_sibling) {
        EXPECT_EQ(nodes[c].prev_sibling, previous) << c;
        EXPECT_EQ(nodes[c].parent, parent) << c;
        out << (previous == -1 ? "" : " ") << nodes[c].value << '@' << c;
        if (nodes[c].first_child == -1) continue;
        out << '(';
        write_list(forest, c, out);
        out << ')';
    }
    // After the loop this is the last sibling, or -1 for an empty root list, and must match the
    // stored end of the list.
    EXPECT_EQ(parent == -1 ? forest.last_root : nodes[parent].last_child, previous) << parent;
}

std::string shape(const FOREST& forest) {
    std::ostringstream out;
    write_list(forest, -1, out);
    if (forest.free_head != -1) out << " | free";
    int count = 0;
    // Released slots are chained through next_sibling and carry RELEASED in prev_sibling. They're
    // written from the head on, so "free 4 2" means that 4 was released after 2.
    for (int f = forest.free_head; f != -1; f = forest.nodes[f].next_sibling, ++count) {
        EXPECT_EQ(forest.nodes[f].prev_sibling, FOREST::RELEASED) << f;
        out << ' ' << f;
    }
    // The stored counter must agree with the length of the chain.
    EXPECT_EQ(count, forest.free_count);
    return out.str();
}

int add_root(FOREST& forest, int value) {
    // Allocation gives a slot but no place in the forest; the links are set separately.
    const int node = forest.allocate_node(value);
    if (forest.first_root == -1) {
        // link_after() needs a sibling to follow, so the first root is entered as both ends of the
        // root list.
        forest.first_root = forest.last_root = node;
    } else {
        forest.link_after(forest.last_root, node);
    }
    return node;
}

// Releases a leaf by setting the public links, as a loaded forest holds released nodes.
void release_leaf(FOREST& forest, int leaf) {
    auto& nodes = forest.nodes;
    // The old links are read first, because the slot is overwritten below. A missing sibling means
    // that the parent's end pointer, or the forest's own at root level, has to change instead. The
    // node must have no children, since they would keep naming a released parent.
    const int previous = nodes[leaf].prev_sibling;
    const int next = nodes[leaf].next_sibling;
    const int parent = nodes[leaf].parent;
    (previous == -1 ? (parent == -1 ? forest.first_root : nodes[parent].first_child) : nodes[previous].next_sibling) = next;
    (next == -1 ? (parent == -1 ? forest.last_root : nodes[parent].last_child) : nodes[next].prev_sibling) = previous;
    // The fields are value, first child, last child, previous sibling, next sibling and parent.
    // The old free head goes into the next sibling, which puts this slot in front of the chain.
    nodes[leaf] = {0, -1, -1, FOREST::RELEASED, forest.free_head, -1};
    forest.free_head = leaf;
    ++forest.free_count;
}

// Root 10 (children 11 (child 13 (child 14)) and 12), root 15: ids 0 to 5.
FOREST sample() {
    FOREST forest;
    const int root = add_root(forest, 10);
    // The order of calls sets the ids: 10, 11, 12, 13, 14 and 15 get 0 to 5, so 12 has a lower id
    // than 13 although it comes after it in a depth-first walk.
    const int a = forest.append_child(root, 11);
    forest.append_child(root, 12);
    forest.append_child(forest.append_child(a, 13), 14);
    add_root(forest, 15);
    return forest;
}

// A root of the value with one child per value of `children`, in that order.
FOREST fan(int root_value, const std::vector<int>& children) {
    FOREST forest;
    const int root = add_root(forest, root_value);
    // The root has id 0, so the first child gets id 1, the second 2 and so on.
    for (int v : children) forest.append_child(root, v);
    return forest;
}

std::string ids(const std::vector<int>& list) {
    std::string text;
    for (int id : list) text += (text.empty() ? "" : " ") + std::to_string(id);
    return text;
}

bool sorted_everywhere(const FOREST& forest) {
    // Starting at -1 includes the list of roots.
    for (int parent = -1; parent < static_cast<int>(forest.nodes.size()); ++parent) {
        for (int c = forest.first_child_of(parent); c != -1 && forest.nodes[c].next_sibling != -1; c = forest.nodes[c].next_sibling) {
            // The comparison is strict, so two equal neighbours count as unsorted too.
            if (!(forest.nodes[c].value < forest.nodes[forest.nodes[c].next_sibling].value)) return false;
        }
    }
    return true;
}

TEST(KglForestOps, SmallForests) {
    const struct {
        const char* name;
        std::function<std::string()> run;
        std::string expected;
    } cases[] = {
        {"root_of a root", [] { return std::to_string(sample().root_of(5)); }, "5"},
        {"root_of a depth-3 node", [] { return std::to_string(sample().root_of(4)); }, "0"},
        {"convert_copy keeps ids, links and released nodes",
         [] {
             FOREST source = sample();
             release_leaf(source, 2);
             release_leaf(source, 4);
             KGL::FOREST<int, long> copy;
             // The values go to long and back, so shape() can read the result. Node 3 holds 13 and
             // becomes 1300 on the way. The equal slot count and the free list "4 2" show that
             // released slots are taken over rather than squeezed out.
             copy.convert_copy(source, [](int v) { return v * 100L; });
             FOREST back;
             back.convert_copy(copy, [](long v) { return static_cast<int>(v / 100); });
             EXPECT_EQ(copy.nodes.size(), source.nodes.size());
             EXPECT_EQ(copy.nodes[3].value, 1300);
             return shape(back);
         },
         "10@0(11@1(13@3)) 15@5 | free 4 2"},
        {"clear keeps the storage",
         [] {
             FOREST forest = fan(0, {1, 2, 3, 4, 5, 6, 7, 8, 9});
             const size_t capacity = forest.nodes.capacity();
             forest.clear();
             EXPECT_EQ(forest.nodes.capacity(), capacity);
             EXPECT_EQ(forest.live_node_count(), 0u);
             // Ids start at 0 again after clear(). The new node isn't linked as a root, so shape()
             // gives an empty text in front of "next 0".
             const int next = forest.allocate_node(7);
             return shape(forest) + "next " + std::to_string(next);
         },
         "next 0"},
        {"sort_children swaps two siblings",
         [] {
             FOREST forest = fan(9, {2, 1});
             // The list is named by its first sibling, id 1, not by the parent. Only links change:
             // value 1 keeps id 2 and value 2 keeps id 1, and the parent's first child moves from
             // 1 to 2.
             KGL::sort_children(forest, 1, -1, false);
             return shape(forest);
         },
         "9@0(1@2 2@1)"},
        {"sort_children keeps equal keys in their order",
         [] {
             // Keyed by tens; the unit digit tells the siblings apart.
             FOREST forest = fan(0, {21, 12, 23, 14, 25});
             // The keys are 2, 1, 2, 1, 2, so 12 and 14 come first and 21, 23, 25 follow, each
             // group in its old order.
             KGL::sort_children(forest, 1, -1, false, [](int a, int b) { return a / 10 < b / 10; });
             return shape(forest);
         },
         "0@0(12@2 14@4 21@1 23@3 25@5)"},
        {"merge into an empty forest copies",
         [] {
             FOREST destination;
             // The copy gets new ids in depth-first order: 14 has id 4 in the source and 3 in the
             // copy, and 12 goes from 2 to 4.
             KGL::merge(destination, -1, sample(), -1);
             return shape(destination);
         },
         "10@0(11@1(13@2(14@3)) 12@4) 15@5"},
        {"merge shares the common root and child",
         [] {
             FOREST destination = fan(10, {11, 13});
             destination.append_child(1, 20);
             FOREST source = fan(10, {11, 12});
             source.append_child(1, 21);
             source.append_child(1, 19);
             add_root(source, 5);
             // The source was built out of order, with root 5 after 10 and 21 before 19. It's
             // sorted first because merge works on sorted sibling lists.
             KGL::sort_children(source, source.first_root, -1, true);
             // The destination owns ids 0 to 3. Root 5 gets id 4, then 12 gets 5 and only then 19
             // and 21 get 6 and 7: a sibling list is finished before the merge goes down into the
             // nodes both sides share.
             KGL::merge(destination, -1, source, -1);
             return shape(destination);
         },
         "5@4 10@0(11@1(19@6 20@3 21@7) 12@5 13@2)"},
        {"live nodes skip released ones",
         [] {
             FOREST forest = sample();
             release_leaf(forest, 2);
             release_leaf(forest, 4);
             std::vector<int> live;
             for (int id : forest.live_nodes()) live.push_back(id);
             std::string valid;
             // Of these ids just 0 and 5 are live; -1 is no node, 2 is released and 6 lies past
             // the last slot.
             for (int id : {-1, 0, 2, 5, 6}) valid += forest.is_valid_node_id(id) ? '1' : '0';
             return ids(live) + " count " + std::to_string(forest.live_node_count()) + " valid " + valid;
         },
         "0 1 3 5 count 4 valid 01010"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.run(), c.expected) << c.name;
}

TEST(KglForestOps, SortsFortySiblingsAtEveryLevel) {
    FOREST forest;
    const int root = add_root(forest, 0);
    // Children go in from 40 down to 1, each with 40, 27, 14 and 1 below it, so both levels start
    // in reverse order.
    for (int i = 40; i > 0; --i) {
        const int child = forest.append_child(root, i);
        for (int j = 40; j > 0; j -= 13) forest.append_child(child, j);
    }
    // The last argument makes the sort go on through the levels below.
    KGL::sort_children(forest, forest.first_root, -1, true);
    EXPECT_TRUE(sorted_everywhere(forest));
    shape(forest);  // checks the links
    EXPECT_EQ(forest.nodes[forest.nodes[root].first_child].value, 1);
    EXPECT_EQ(forest.nodes[forest.nodes[root].last_child].value, 40);
}

// ---- merge on random forests ---------------------------------------------------------------

using PATH = std::vector<int>;

// The value path of every node.
std::set<PATH> node_paths(const FOREST& forest) {
    // Equal paths fall together in the set, so its size equals the node count only when no two
    // siblings have the same value.
    std::set<PATH> paths;
    for (int id : forest.live_nodes()) {
        PATH path;
        // The walk goes from the node up to its root, so each value is put in front to give a path
        // that reads root first.
        for (int n = id; n != -1; n = forest.nodes[n].parent) path.insert(path.begin(), forest.nodes[n].value);
        paths.insert(path);
    }
    return paths;
}

// A sorted forest without equal siblings, of up to about 200 nodes; the root level takes values
// below 60, so that its list may pass 32 entries.
FOREST random_forest(std::mt19937& random) {
    FOREST forest;
    // At most 50 paths of at most 4 nodes each give the limit of 200 nodes.
    const int path_count = 1 + static_cast<int>(random() % 50);
    for (int p = 0; p < path_count; ++p) {
        int parent = -1;
        const int depth = 1 + static_cast<int>(random() % 4);
        for (int level = 0; level < depth; ++level) {
            // Below the roots just six values occur, so paths often share a beginning and two
            // forests often overlap.
            const int value = static_cast<int>(random() % (level == 0 ? 60 : 6));
            // An existing sibling with this value is reused. That keeps siblings distinct, which
            // the strict order check and the path counts rely on.
            int node = forest.first_child_of(parent);
            while (node != -1 && forest.nodes[node].value != value) node = forest.nodes[node].next_sibling;
            if (node == -1) node = parent == -1 ? add_root(forest, value) : forest.append_child(parent, value);
            parent = node;
        }
    }
    KGL::sort_children(forest, forest.first_root, -1, true);
    return forest;
}

// Stricter than equal shapes of live nodes: every slot must hold the same value and links, so both
// forests must have allocated their nodes in the same order.
bool same_nodes(const FOREST& a, const FOREST& b) {
    const auto tie = [](const FOREST::NODE& n) { return std::tie(n.value, n.first_child, n.last_child, n.prev_sibling, n.next_sibling, n.parent); };
    return a.first_root == b.first_root && a.last_root == b.last_root &&
           std::equal(a.nodes.begin(), a.nodes.end(), b.nodes.begin(), b.nodes.end(),
                      [&](const FOREST::NODE& x, const FOREST::NODE& y) { return tie(x) == tie(y); });
}

TEST(KglForestOps, MergeOfRandomSortedForestsIsTheirSortedUnion) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        std::mt19937 random(seed);
        FOREST destination = random_forest(random);
        const FOREST source = random_forest(random);
        const FOREST source_before = source;
        // Taken before the merge, which changes the destination.
        std::set<PATH> expected = node_paths(destination);
        for (const PATH& path : node_paths(source)) expected.insert(path);

        // Copied before the merge, so that both ways of merging start from the same slots.
        FOREST indexed = destination;
        KGL::merge(destination, -1, source, -1);
        KGL::ROOT_MERGE<int, int>(indexed).merge(source);

        EXPECT_TRUE(sorted_everywhere(destination)) << seed;
        EXPECT_EQ(node_paths(destination), expected) << seed;
        // The path set can't show a node that occurs twice, but the count of live nodes can.
        EXPECT_EQ(destination.live_node_count(), expected.size()) << seed;
        EXPECT_EQ(shape(source), shape(source_before)) << seed;
        // The source must stay untouched, down to its slots and links.
        EXPECT_TRUE(same_nodes(source, source_before)) << seed;
        EXPECT_TRUE(same_nodes(indexed, destination)) << seed;
    }
}

TEST(KglForestOps, RootMergeOfManyForestsBuildsWhatMergeBuilds) {
    std::mt19937 random(3);
    FOREST merged;
    FOREST indexed;
    // One ROOT_MERGE serves all 30 rounds while its forest grows from empty. Anything it keeps
    // between merges must still fit the forest in the next round, or the slots would differ from
    // the plain merge.
    KGL::ROOT_MERGE<int, int> root_merge(indexed);
    for (int round = 0; round < 30; ++round) {
        const FOREST source = random_forest(random);
        KGL::merge(merged, -1, source, -1);
        root_merge.merge(source);
    }
    EXPECT_TRUE(same_nodes(indexed, merged));
    EXPECT_TRUE(sorted_everywhere(indexed));
}

// Chains, one per list of values, root first.
FOREST chains(const std::vector<std::vector<int>>& list) {
    FOREST forest;
    for (const auto& chain : list) {
        // A chain needs at least one value, because its first one becomes the root.
        int node = add_root(forest, chain.front());
        for (size_t k = 1; k < chain.size(); ++k) node = forest.append_child(node, chain[k]);
    }
    KGL::sort_children(forest, forest.first_root, -1, true);
    return forest;
}

TEST(KglForestOps, RootLevelMergeOfChainForests) {
    // New root-level nodes bring their whole subtree along, as 4 and 40 with ids 4 and 5 in the
    // first case. Children of a shared root come after that: in the fourth case roots 3 and 4 and
    // their children take ids 2 to 5, and 11 below the shared root 1 gets 6.
    const struct {
        const char* name;
        std::vector<std::vector<int>> into, from;
        std::string expected;
    } cases[] = {
        {"disjoint roots interleave", {{2, 20}, {6, 60}}, {{4, 40}, {8, 80}}, "2@0(20@1) 4@4(40@5) 6@2(60@3) 8@6(80@7)"},
        {"a shared prefix branches", {{1, 2, 3}}, {{1, 2, 4}}, "1@0(2@1(3@2 4@3))"},
        {"equal paths occur once", {{1, 2}, {5, 6}}, {{5, 6}, {1, 2}}, "1@0(2@1) 5@2(6@3)"},
        {"a longer from-list goes after the end", {{1, 10}}, {{1, 11}, {3, 30}, {4, 40}}, "1@0(10@1 11@6) 3@2(30@3) 4@4(40@5)"},
        {"into an empty forest", {}, {{7, 70}}, "7@0(70@1)"},
    };
    for (const auto& c : cases) {
        FOREST into = chains(c.into);
        KGL::merge(into, -1, chains(c.from), -1);
        EXPECT_EQ(shape(into), c.expected) << c.name;
    }
}

TEST(KglForestOps, EraseReleasesASubtreeForLaterAllocations) {
    // Children are released before their parent and each release goes to the head of the free
    // list. Erasing node 0 releases 4, 3, 1, 2, 0, so the list reads 0 2 1 3 4. Allocation takes
    // from the head, so ids come back in the list's order, followed by 6, the first slot after the
    // sample's six.
    const struct {
        const char* name;
        int erased;  // a node of sample(): 10@0(11@1(13@3(14@4)) 12@2) 15@5
        std::string after;
        std::vector<int> reused;  // ids the next allocations take, in order
    } cases[] = {
        {"a leaf", 2, "10@0(11@1(13@3(14@4))) 15@5 | free 2", {2, 6}},
        {"an inner chain, children first", 1, "10@0(12@2) 15@5 | free 1 3 4", {1, 3, 4, 6}},
        {"a first root with all below", 0, "15@5 | free 0 2 1 3 4", {0, 2, 1, 3, 4, 6}},
        {"the last root", 5, "10@0(11@1(13@3(14@4)) 12@2) | free 5", {5, 6}},
    };
    for (const auto& c : cases) {
        FOREST forest = sample();
        forest.erase(c.erased);
        EXPECT_EQ(shape(forest), c.after) << c.name;
        std::vector<int> reused;
        for (size_t k = 0; k < c.reused.size(); ++k) reused.push_back(add_root(forest, 90 + int(k)));
        EXPECT_EQ(reused, c.reused) << c.name;
    }
    // A copy into a forest with released nodes keeps the children's order.
    FOREST forest = sample();
    forest.erase(1);
    // The erase left 1, 3 and 4 free. The depth-first copy gives them to 10, 11 and 13, then adds
    // slots 6 and 7 for 14 and 12. The copied links must thus hold across a mix of reused and new
    // slots.
    const int copy = forest.insert_subtree_copy({-1, -1}, sample(), 0);
    EXPECT_EQ(shape(forest), "10@0(12@2) 15@5 10@1(11@3(13@4(14@6)) 12@7)") << "copy after erase";
    EXPECT_EQ(copy, 1);
}

}  // namespace
