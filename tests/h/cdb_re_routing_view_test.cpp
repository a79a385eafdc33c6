// The skip view over routing trees with marked register pairs, the term look-ups, the tree
// iterators and the sorting of forest children.
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_re.h"
#include "db/db_cdb_re_modifier.h"
#include "kgl_forest_sort.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using IDS = std::vector<int32_t>;

// Names the atom before adding it to the netlist, and returns it so that the fixture can route to
// and from its terminals.
CDB_ATOM_NODE* add_atom(CDB_ATOM_NETLIST& netlist, CDB_ATOM_TYPE type, const char* name) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
    atom->set_instance_name(name);
    netlist.add_node(atom);
    return atom;
}

const CDB_ATOM_ITERM* d_of(const CDB_ATOM_NODE* reg) { return reg->get_input_term_by_type(DB_PORT_D); }

// S -> A -> { M1=r1.D -> M2=r1.Q -> {C -> x.D, E -> y.D},
//             N1=r2.D -> N2=r2.Q -> F -> z.D,
//             G -> u.D }
// with (M1, M2) and (N1, N2) marked pairs. The view: S -> A -> {C -> x, E -> y, F -> z, G -> u}.
struct ROUTED {
    // The order of the members matters: the atoms are added to the netlist during initialisation,
    // and the modifier takes the address of the routing. Destruction runs the other way round, so
    // the netlist goes last.
    CDB_ATOM_NETLIST netlist{"top"};
    CDB_ATOM_NODE* s = add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB, "s");
    CDB_ATOM_NODE* r1 = add_atom(netlist, CDB_ATOM_TYPE_FF, "r1");
    CDB_ATOM_NODE* r2 = add_atom(netlist, CDB_ATOM_TYPE_FF, "r2");
    CDB_ATOM_NODE *x = add_atom(netlist, CDB_ATOM_TYPE_FF, "x"), *y = add_atom(netlist, CDB_ATOM_TYPE_FF, "y");
    CDB_ATOM_NODE *z = add_atom(netlist, CDB_ATOM_TYPE_FF, "z"), *u = add_atom(netlist, CDB_ATOM_TYPE_FF, "u");
    CDB_RE_ROUTING routing;
    CDB_RE_ROUTING_MODIFIER modifier{&routing, "test"};
    // Maps the node names of the diagram to route ids. Lookups use operator[], so a misspelt name
    // would quietly add an entry with id 0.
    std::map<std::string, int32_t> id;

    // Builds three separate trees with the roots S, M2 and N2, then joins them at the registers.
    // Each spacer root takes up a node between M1 and M2, which pushes the ids of the pair apart.
    explicit ROUTED(int32_t spacer_roots = 0) {
        routing.attach_atom_netlist(&netlist);
        id["S"] = modifier.insert_source(s->get_single_oterm());
        id["A"] = modifier.append_child(id["S"], 10);
        // The insertion order under A fixes the sibling order M1, N1, G, and with it the order in
        // which the view reaches C, E, F and G.
        id["M1"] = modifier.insert_sink(id["A"], d_of(r1));
        id["N1"] = modifier.insert_sink(id["A"], d_of(r2));
        id["G"] = modifier.append_child(id["A"], 40);
        id["u"] = modifier.insert_sink(id["G"], d_of(u));
        for (int32_t i = 0; i < spacer_roots; ++i) modifier.insert_virtual_source();
        // A source on the Q side of r1 starts a tree of its own; nothing ties it to M1 until the
        // merge.
        id["M2"] = modifier.insert_source(r1->get_single_oterm());
        id["C"] = modifier.append_child(id["M2"], 20);
        id["x"] = modifier.insert_sink(id["C"], d_of(x));
        id["E"] = modifier.append_child(id["M2"], 21);
        id["y"] = modifier.insert_sink(id["E"], d_of(y));
        id["N2"] = modifier.insert_source(r2->get_single_oterm());
        id["F"] = modifier.append_child(id["N2"], 30);
        id["z"] = modifier.insert_sink(id["F"], d_of(z));
        // Each merge pairs the sink on a register's D with the source on its Q, so it comes after
        // both have been inserted. EXPECT is used because the ASSERT macros return from the
        // function, which a constructor does not allow.
        EXPECT_TRUE(modifier.merge_at_routing_register(r1));
        EXPECT_TRUE(modifier.merge_at_routing_register(r2));
    }
    // Turns ids into names so that failures are readable. An id without a name, such as a spacer
    // root, comes out as "-1" just like the end value -1.
    std::vector<std::string> names(const IDS& ids) {
        std::vector<std::string> result;
        for (int32_t n : ids) {
            std::string name = "-1";
            for (const auto& [key, value] : id) {
                if (value == n) name = key;
            }
            result.push_back(name);
        }
        return result;
    }
    // Accepts any range of route ids and keeps its order.
    template <class RANGE>
    std::vector<std::string> walk(const RANGE& range) {
        IDS ids;
        for (int32_t n : range) ids.push_back(n);
        return names(ids);
    }
};

using NAMES = std::vector<std::string>;

// Traced on the fixture: the parent of C is M2, whose partner M1 hangs under A, so the view
// answers A. E is the last child of M2, so the search moves up to the pair and on to its sibling
// N1, a marked node again, and its partner's first child F is the answer. After F the next sibling
// of N1 is the ordinary node G.
TEST(CdbReRoutingView, MarkedPairsArePassedOver) {
    ROUTED t;
    ASSERT_TRUE(t.routing.is_consistent()) << t.routing.consistency_problem();
    struct CASE {
        const char* what;
        int32_t (CDB_RE_ROUTING::*step)(int32_t) const;
        const char* from;
        const char* expected;
    };
    const CASE cases[] = {
        {"first child skips a marked pair", &CDB_RE_ROUTING::first_child_node, "A", "C"},
        {"first child of an ordinary node", &CDB_RE_ROUTING::first_child_node, "C", "x"},
        {"parent above a marked pair", &CDB_RE_ROUTING::parent_node, "C", "A"},
        {"parent of a plain child", &CDB_RE_ROUTING::parent_node, "u", "G"},
        {"next sibling under the pair", &CDB_RE_ROUTING::next_sibling_node, "C", "E"},
        {"last child under a pair: next pair's first child", &CDB_RE_ROUTING::next_sibling_node, "E", "F"},
        {"last child under a pair: the pair's next sibling", &CDB_RE_ROUTING::next_sibling_node, "F", "G"},
        {"last child of an ordinary parent", &CDB_RE_ROUTING::next_sibling_node, "G", "-1"},
        {"partner of the upper node", &CDB_RE_ROUTING::map_marked_node, "M1", "M2"},
        {"partner of the lower node", &CDB_RE_ROUTING::map_marked_node, "N2", "N1"},
    };
    for (const CASE& c : cases) {
        // The single id is wrapped in a list so that names() can translate it, which also turns
        // the end value -1 into "-1".
        EXPECT_EQ(t.names({(t.routing.*c.step)(t.id[c.from])}), NAMES{c.expected}) << c.what;
    }
}

TEST(CdbReRoutingView, PreorderPostorderAndLeaves) {
    ROUTED t;
    EXPECT_EQ(t.walk(cdb_re_routing_preorder(t.routing, t.id["S"])),
              (NAMES{"S", "A", "C", "x", "E", "y", "F", "z", "G", "u"}));
    EXPECT_EQ(t.walk(cdb_re_routing_postorder(t.routing, t.id["S"])),
              (NAMES{"x", "C", "y", "E", "z", "F", "u", "G", "A", "S"}));
    EXPECT_EQ(t.walk(cdb_re_routing_leaves(t.routing, t.id["S"])), (NAMES{"x", "y", "z", "u"}));
    // E has the view sibling F, but a walk started at E must stay inside the subtree of E.
    EXPECT_EQ(t.walk(cdb_re_routing_leaves(t.routing, t.id["E"])), (NAMES{"y"}));
    EXPECT_EQ(t.walk(cdb_re_routing_preorder(t.routing, t.id["E"])), (NAMES{"E", "y"}));

    // Start and stop are the same node here, so the first step has nowhere to go and gives -1.
    CDB_RE_ROUTING_LEAF_ITERATOR at_stop(&t.routing, t.id["A"], t.id["A"]);
    EXPECT_EQ(*++at_stop, -1);

    const auto leaves = cdb_re_routing_leaves(t.routing, t.id["A"]);
    EXPECT_EQ(cdb_re_routing_count_route_ids(leaves), 4u);
    // Has room for exactly the four leaves counted above. The copy writes without being told a
    // capacity, and returns the position after the last id written.
    int32_t copied[4] = {};
    EXPECT_EQ(cdb_re_routing_copy_route_ids(leaves, copied), copied + 4);
    EXPECT_EQ(t.names(IDS(copied, copied + 4)), (NAMES{"x", "y", "z", "u"}));
}

// After the split the upper halves M1 and N1 show up as childless nodes under A, and M2 heads a
// tree of its own. With no marks left, every step of the view must equal the raw link of the node.
TEST(CdbReRoutingView, WithoutMarksTheViewIsTheRawTree) {
    ROUTED t;
    CDB_RE_ROUTING_MODIFIER(&t.routing, "split").split_at_all_routing_registers();
    ASSERT_TRUE(t.routing.is_consistent()) << t.routing.consistency_problem();
    EXPECT_EQ(t.walk(cdb_re_routing_preorder(t.routing, t.id["S"])), (NAMES{"S", "A", "M1", "N1", "G", "u"}));
    EXPECT_EQ(t.walk(cdb_re_routing_preorder(t.routing, t.id["M2"])), (NAMES{"M2", "C", "x", "E", "y"}));
    // Goes through all the named nodes, so the former pair nodes are compared as well as the
    // ordinary ones.
    for (const auto& [name, node] : t.id) {
        EXPECT_EQ(t.routing.first_child_node(node), t.routing.nodes[node].first_child) << name;
        EXPECT_EQ(t.routing.parent_node(node), t.routing.nodes[node].parent) << name;
        EXPECT_EQ(t.routing.next_sibling_node(node), t.routing.nodes[node].next_sibling) << name;
    }
}

TEST(CdbReRoutingView, FarPartnersComeFromThePartnerTable) {
    // With 40000 spacer roots the ids of M1 and M2 are too far apart for the port record, which
    // then holds a marker in partner_offset instead of a distance.
    ROUTED t(40000);
    const int32_t m1 = t.id["M1"];
    // Makes sure that the table really is in use; without this the lookups below could pass by way
    // of a stored offset. The value of a terminal's node is its index into ports.
    ASSERT_EQ(t.routing.ports[static_cast<size_t>(t.routing.nodes[m1].value)].partner_offset, CDB_RE_PARTNER_IN_TABLE);
    EXPECT_EQ(t.routing.map_marked_node(m1), t.id["M2"]);
    EXPECT_EQ(t.routing.first_child_node(t.id["A"]), t.id["C"]);
    // Removes the table entry while the port record still refers to it, so the lookup has to fail
    // loudly rather than return a wrong node.
    t.routing.partners.erase(m1);
    // Caught by hand because the message text is checked too, not just the exception type.
    try {
        t.routing.map_marked_node(m1);
        ADD_FAILURE() << "a partner lost from the table must throw";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "Key not found");
    }
}

// M1 sits on the D input of r1 and belongs to a marked pair. iterm_node therefore answers -1 for
// that terminal, while get_first_iterm_route_id does not filter and returns M1.
TEST(CdbReRoutingView, TermLookups) {
    ROUTED t;
    const CDB_RE_ROUTING& r = t.routing;
    EXPECT_EQ(r.iterm_node(d_of(t.x)), t.id["x"]);
    EXPECT_EQ(r.iterm_node(d_of(t.r1)), -1) << "a marked first node is filtered";
    EXPECT_EQ(r.get_first_iterm_route_id(d_of(t.r1)), t.id["M1"]);
    EXPECT_EQ(r.iterm_node(t.x->get_input_term_by_type(DB_PORT_CLK)), -1) << "not routed";
    EXPECT_EQ(r.term_node(t.s->get_single_oterm(), CDB_ATOM_LOGICAL_PORT(t.s->get_single_oterm())), t.id["S"]);
    // The terminal belongs to x but the logical port describes y, so no node satisfies both.
    EXPECT_TRUE(r.find_term_node(d_of(t.x), CDB_ATOM_LOGICAL_PORT(d_of(t.y))).empty()) << "another port's fields";

    const size_t x_port = static_cast<size_t>(r.nodes[t.id["x"]].value);
    // Changes the port record without touching the node or the atom. The lookup compares the
    // record with the terminal's port, so it no longer accepts the node of x. r refers to the same
    // routing and sees the change.
    t.routing.ports[x_port].literal = 9;
    EXPECT_EQ(r.iterm_node(d_of(t.x)), -1) << "a stale port record";
}

TEST(CdbReRoutingView, TermLookupsNeedAnAttachedNetlist) {
    ROUTED t;
    t.routing.attach_atom_netlist(nullptr);
    // Built from the atom terminal alone, so it remains usable after the netlist has been
    // detached.
    const CDB_ATOM_LOGICAL_PORT port(d_of(t.x));
    struct CASE {
        std::function<void()> lookup;
        // The line expected in the report. iterm_node, term_node and get_first_iterm_route_id
        // share one value, while the two find functions each have their own.
        int line;
    };
    const CASE cases[] = {
        {[&] { t.routing.find_term_node(d_of(t.x), port); }, 290},
        {[&] { t.routing.find_term_node_unfiltered(d_of(t.x), port); }, 278},
        {[&] { t.routing.iterm_node(d_of(t.x)); }, 257},
        {[&] { t.routing.term_node(d_of(t.x), port); }, 257},
        {[&] { t.routing.get_first_iterm_route_id(d_of(t.x)); }, 257},
    };
    for (const CASE& c : cases) {
        // Cleared for every case, since exactly one report is expected from each lookup.
        MSG_INTERNAL_ERROR::clear_reports();
        EXPECT_INTERNAL_ERROR(c.lookup(), "m_atom_netlist");
        ASSERT_EQ(MSG_INTERNAL_ERROR::reports().size(), 1u);
        EXPECT_EQ(MSG_INTERNAL_ERROR::reports()[0].file, "h/cdb_re_routing_sys");
        EXPECT_EQ(MSG_INTERNAL_ERROR::reports()[0].line, c.line);
    }
}

TEST(CdbReRoutingView, NodeRangesPassFreeAndMarkedRecords) {
    ROUTED t;
    CDB_RE_ROUTING_MODIFIER modifier(&t.routing, "erase");
    // Erasing G takes its child u with it, so two of the fourteen nodes become free records.
    modifier.erase(t.id["G"]);
    IDS live;
    for (int32_t n : cdb_re_routing_live_node_range(t.routing)) live.push_back(n);
    EXPECT_EQ(t.names(live), (NAMES{"S", "A", "C", "x", "E", "y", "F", "z"}));
    // Eight nodes are visited, and M1, M2, N1 and N2 still count as live, so live_count is 12.
    EXPECT_EQ(live.size() + 4, t.routing.live_count()) << "four marked nodes are passed over";

    // The iterators get the address of this predicate, so it has to outlive the loop below.
    auto is_wire = [&](int32_t n) { return cdb_re_is_wire_element(t.routing.nodes[n].value); };
    const auto all = cdb_re_routing_live_node_range(t.routing);
    IDS wires;
    // Takes the predicate, the current position and both bounds of the underlying range; the end
    // iterator differs only in its position.
    for (CDB_RE_ROUTING_FILTERED_NODE_ITERATOR it(&is_wire, all.begin(), all.begin(), all.end()),
         end(&is_wire, all.end(), all.begin(), all.end());
         !(it == end); ++it) {
        wires.push_back(*it);
    }
    EXPECT_EQ(t.names(wires), (NAMES{"A", "C", "E", "F"}));

    while (t.routing.first_root() != -1) modifier.erase(t.routing.first_root());
    // The loop above erased the first root, with everything below it, until no root was left, so
    // only free records remain in the node table.
    EXPECT_EQ(t.routing.live_count(), 0u);
    const auto none = cdb_re_routing_live_node_range(t.routing);
    EXPECT_TRUE(none.begin() == none.end());
    IDS records;
    // This iterator works on the node table itself, from record 0 to the end of the ids. With
    // nothing but free records it must reach the end without stopping.
    for (CDB_RE_ROUTING_LIVE_NODE_ITERATOR it(&t.routing.nodes, 0), end(&t.routing.nodes, t.routing.route_ids_end());
         !(it == end); ++it) {
        records.push_back(*it);
    }
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(t.routing.is_consistent()) << t.routing.consistency_problem();
}

// ---- Sorting forest children ------------------------------------------------------------

using FOREST = KGL::INT_FOREST;

// Reads the values in sibling order and checks the links on the way: each prev_sibling must match
// the node just visited, and the last_child or last_root entry the final one. A parent of -1
// selects the root list. For an empty list previous stays -1, so the last entry must be -1 too.
std::vector<int32_t> child_values(const FOREST& forest, int32_t parent) {
    std::vector<int32_t> values;
    int32_t first = parent == -1 ? forest.first_root : forest.nodes[parent].first_child;
    int32_t previous = -1;
    for (int32_t c = first; c != -1; previous = c, c = forest.nodes[c].next_sibling) {
        EXPECT_EQ(forest.nodes[c].prev_sibling, previous);
        values.push_back(forest.nodes[c].value);
    }
    EXPECT_EQ(parent == -1 ? forest.last_root : forest.nodes[parent].last_child, previous);
    return values;
}

// The first root has no neighbour to be linked after, so both ends of the root list are set by
// hand. Later roots are linked after last_root and so keep the order of the calls.
int32_t add_root(FOREST& forest, int32_t value) {
    const int32_t node = forest.allocate_node(value);
    if (forest.first_root == -1) {
        forest.first_root = forest.last_root = node;
    } else {
        forest.link_after(forest.last_root, node);
    }
    return node;
}

// The cases cover list lengths of one, two, a few, and 38 values in falling order, from 40 down to
// 3. The links are checked along with the values, because sorting rewrites them.
TEST(KglForestSortChildren, OrdersSiblingsByValue) {
    struct CASE {
        const char* what;
        std::vector<int32_t> values;
        std::vector<int32_t> expected;
    };
    const CASE cases[] = {
        {"one child", {5}, {5}},
        {"two in order stay", {1, 2}, {1, 2}},
        {"two out of order swap", {2, 1}, {1, 2}},
        {"three or more", {7, 3, 9, 1}, {1, 3, 7, 9}},
        {"more than the local array", {40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23,
                                       22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3},
         {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
          22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40}},
    };
    for (const CASE& c : cases) {
        FOREST forest;
        const int32_t parent = add_root(forest, 100);
        for (int32_t v : c.values) forest.append_child(parent, v);
        // The list is given by its first child, and the final false keeps the sort to this one
        // level.
        KGL::sort_children(forest, forest.nodes[parent].first_child, -1, false);
        EXPECT_EQ(child_values(forest, parent), c.expected) << c.what;
    }
}

// Pins down that a pair with equal values changes places, so the sort does not keep the order of
// equal children. The values would look the same either way, so the node ids are compared.
TEST(KglForestSortChildren, TwoEqualValuesAreExchanged) {
    FOREST forest;
    const int32_t parent = add_root(forest, 0);
    const int32_t first = forest.append_child(parent, 4);
    const int32_t second = forest.append_child(parent, 4);
    KGL::sort_children(forest, first, -1, false);
    EXPECT_EQ(forest.nodes[parent].first_child, second);
    EXPECT_EQ(forest.nodes[parent].last_child, first);
}

// Sorting relinks the nodes and leaves their ids valid, so r3 and inner can still be used
// afterwards. r3 moves from first to last root and inner from first to second child, and both keep
// their own children.
TEST(KglForestSortChildren, RootListAndRecursion) {
    FOREST forest;
    const int32_t r3 = add_root(forest, 3);
    add_root(forest, 1);
    add_root(forest, 2);
    const int32_t inner = forest.append_child(r3, 9);
    forest.append_child(r3, 5);
    forest.append_child(inner, 8);
    forest.append_child(inner, 6);
    forest.append_child(inner, 7);
    // Starting at first_root sorts the root list, and the final true carries the sort on to the
    // levels below: 9, 5 becomes 5, 9 and 8, 6, 7 becomes 6, 7, 8.
    KGL::sort_children(forest, forest.first_root, -1, true);
    EXPECT_EQ(child_values(forest, -1), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(child_values(forest, r3), (std::vector<int32_t>{5, 9}));
    EXPECT_EQ(child_values(forest, inner), (std::vector<int32_t>{6, 7, 8}));
}

}  // namespace
