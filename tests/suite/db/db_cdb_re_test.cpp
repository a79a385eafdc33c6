// Routing trees changed through the named modifier: the records stay consistent, freed records
// are reused, copies are independent, partitions merge, and the incremental difference.
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re.h"
#include "db/db_cdb_re_incremental_db.h"
#include "db/db_cdb_re_modifier.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Makes an atom, names it and puts it into the netlist. The raw pointer handed back is how the
// tests go on naming the atom, so it is good only until the netlist deletes that node.
CDB_ATOM_NODE* add_atom(CDB_ATOM_NETLIST& netlist, CDB_ATOM_TYPE type, const char* name) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
    atom->set_instance_name(name);
    netlist.add_node(atom);
    return atom;
}

// With skip left true the text is the view in which merged routing registers vanish; with false
// every node shows, marked ones included. Comparisons that care about the marks must pass false.
std::string dump(const CDB_RE_ROUTING& routing, bool skip = true) {
    std::ostringstream text;
    routing.debug_dump(text, CDB_RE_ROUTING_ZIPI_SKIP{skip});
    return text.str();
}

// A LUT driving two registers through wires, and a zipi register in between.
struct DESIGN {
    // Declared ahead of the chip, so that it is destroyed after it: the chip's routing holds a
    // pointer to this netlist.
    CDB_ATOM_NETLIST netlist{"top"};
    CDB_ATOM_NODE* lut;
    CDB_ATOM_NODE* zipi;
    CDB_ATOM_NODE* a;
    CDB_ATOM_NODE* b;
    CDB_CHIP_DB_ENTRY chip{52};
    // Bound from the chip, so it has to stay declared below it; members are initialised in the
    // order of their declaration.
    CDB_RE_ROUTING& routing = *chip.get_routing();

    DESIGN() {
        // Numbers the atoms from 1 in the order they are made, lut 1, zipi 2, a 3 and b 4,
        // whatever tests ran before. The expected dump texts contain these ids, so neither the
        // reset nor the order of the four calls can change alone.
        CDB_ATOM_NODE::reset_id_counter(1);
        lut = add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB, "lut");
        zipi = add_atom(netlist, CDB_ATOM_TYPE_FF, "zipi");
        a = add_atom(netlist, CDB_ATOM_TYPE_FF, "a");
        b = add_atom(netlist, CDB_ATOM_TYPE_FF, "b");
        // Comes after the atoms are in, so that the binding of the routing to the netlist finds
        // their terminals.
        chip.set_atom_netlist(&netlist);
    }
    // The data input of a register, which is where a net ends at it and where the upper tree of a
    // routing register has its leaf.
    static const CDB_ATOM_ITERM* d(const CDB_ATOM_NODE* reg) { return reg->get_input_term_by_type(DB_PORT_D); }
};

// Builds source, w1 and two sinks, then slips w0 in between source and w1. The record ids are
// handed out in order, 0 to 4, and all five records are live before the first erase.
TEST(CdbReRouting, EditsKeepTheRecordsConsistent) {
    DESIGN t;
    CDB_RE_ROUTING_MODIFIER m(&t.routing, "port_translation");
    EXPECT_EQ(m.get_name(), "port_translation");
    const int32_t source = m.insert_source(t.lut->get_single_oterm());
    const int32_t w1 = m.append_child(source, 100);
    const int32_t sink_a = m.insert_sink(w1, DESIGN::d(t.a));
    const int32_t sink_b = m.insert_sink(w1, DESIGN::d(t.b));
    const int32_t w0 = m.insert_wire_as_parent(w1, 99);
    ASSERT_TRUE(t.routing.is_consistent()) << t.routing.consistency_problem();
    EXPECT_EQ(t.routing.nodes[w0].parent, source);
    EXPECT_EQ(t.routing.nodes[w1].parent, w0);
    // A wire is stored with the top bit set on its number, so the signed value field is negative;
    // node_wire_gid gives the same bits back unsigned.
    EXPECT_EQ(t.routing.nodes[w0].value, static_cast<int32_t>(99 | 0x80000000u));
    EXPECT_EQ(t.routing.node_wire_gid(w0), 99u | 0x80000000u);
    EXPECT_EQ(t.routing.iterm_node(DESIGN::d(t.b)), sink_b);

    // Erasing a leaf climbs: parents left without children go too, up to the source. Here w1 still
    // has sink_b, so just one record is freed.
    m.erase_leaf(sink_a);
    EXPECT_EQ(t.routing.iterm_node(DESIGN::d(t.a)), -1);
    EXPECT_EQ(t.routing.live_count(), 4u) << "the wires still lead to b";
    // Now w1 and then w0 lose their last child, so this one call frees three records and leaves
    // the source.
    m.erase_leaf(sink_b);
    EXPECT_EQ(t.routing.live_count(), 1u) << "the wire chain went with the last leaf; the source stays";
    EXPECT_EQ(t.routing.nodes[source].first_child, -1);
    ASSERT_TRUE(t.routing.is_consistent()) << t.routing.consistency_problem();

    const int32_t reused = m.append_child(source, 5);
    EXPECT_LT(reused, static_cast<int32_t>(t.routing.nodes.size())) << "a freed record is reused";
    // Five records made, one freed with sink_a, three freed with sink_b and one made again give 5
    // + 1 + 3 + 1 = 10.
    EXPECT_EQ(m.get_change_count(), 10u) << "one change per record made or freed";

    // Erasing by terminal takes the whole tree and tells whether there was one; the second call
    // finds none and returns false.
    EXPECT_TRUE(m.erase(t.lut->get_single_oterm()));
    EXPECT_FALSE(m.erase(t.lut->get_single_oterm()));
    EXPECT_EQ(t.routing.live_count(), 0u);
    EXPECT_EQ(t.routing.first_root(), -1);
    EXPECT_TRUE(t.routing.is_consistent()) << t.routing.consistency_problem();
}

TEST(CdbReRouting, ReserveMakesRoomForThatManyNodesBesideTheFreeRecords) {
    DESIGN t;
    CDB_RE_ROUTING_MODIFIER m(&t.routing, "writer");
    const int32_t source = m.insert_source(t.lut->get_single_oterm());
    int32_t at = source;
    for (uint32_t wire = 0; wire < 10; ++wire) at = m.append_child(at, 100 + wire);
    // Erasing by node id takes the node and everything below it, here the chain of ten wires, and
    // leaves its parent. The source is the one live record of eleven.
    m.erase(t.routing.nodes[source].first_child);
    const size_t capacity = t.routing.nodes.capacity();
    m.reserve(10, 0);
    EXPECT_EQ(t.routing.nodes.capacity(), capacity) << "the ten freed records suffice";

    // Forty nodes need the ten free records and at least thirty more, so this call may move the
    // array. The address is therefore read after it and not before.
    m.reserve(40, 0);
    const CDB_RE_NODE* records = t.routing.nodes.data();
    // The old end of the chain was freed above, so the new chain has to start from the source
    // again.
    at = source;
    for (uint32_t wire = 0; wire < 40; ++wire) at = m.append_child(at, 200 + wire);
    EXPECT_EQ(t.routing.nodes.data(), records) << "no record moved";
    EXPECT_EQ(t.routing.live_count(), 41u);
    EXPECT_TRUE(t.routing.is_consistent()) << t.routing.consistency_problem();
}

TEST(CdbReRouting, ReserveSizesTheWireAndTerminalTablesForWhatComes) {
    DESIGN t;
    CDB_RE_ROUTING_MODIFIER m(&t.routing, "writer");
    constexpr uint32_t WIRES = 1000;
    // The first number counts nodes and the second terminals. The test makes 1002 nodes, a source,
    // 1000 wires and a sink, so the request leaves one to spare.
    m.reserve(WIRES + 3, 3);
    // Read after the reserve and before the first wire, so that a later difference could come only
    // from a rehash during the appends.
    const uint32_t wire_buckets = t.routing.wire_table.bucket_count();
    const int32_t source = m.insert_source(t.lut->get_single_oterm());
    int32_t at = source;
    for (uint32_t wire = 0; wire < WIRES; ++wire) at = m.append_child(at, wire);
    const int32_t sink = m.insert_sink(at, DESIGN::d(t.a));
    EXPECT_EQ(t.routing.wire_table.bucket_count(), wire_buckets) << "no rehash while the wires come";
    EXPECT_EQ(t.routing.wire_table.size(), WIRES);
    EXPECT_EQ(t.routing.iterm_node(DESIGN::d(t.a)), sink);
    // The source is record 0 and the wires are records 1 to 1000, which leaves 1001 for the sink:
    // the reserve makes room but hands out no ids.
    EXPECT_EQ(sink, static_cast<int32_t>(WIRES + 1)) << "records numbered as they come";
    EXPECT_TRUE(t.routing.is_consistent()) << t.routing.consistency_problem();
}

TEST(CdbReRouting, MoveTreeUnderRefusesACycle) {
    DESIGN t;
    CDB_RE_ROUTING_MODIFIER m(&t.routing, "test");
    const int32_t first = m.insert_source(t.lut->get_single_oterm());
    const int32_t second = m.insert_virtual_source();
    const int32_t below = m.append_child(second, 3);
    // A root moved under another node leaves the list of roots, so first is afterwards both the
    // first root and the last one.
    m.move_tree_under(second, first);
    EXPECT_EQ(t.routing.nodes[second].parent, first);
    EXPECT_EQ(t.routing.first_root(), first);
    EXPECT_EQ(t.routing.last_root(), first);
    // The new parent lies in the tree to be moved: the way up from below runs over second to first
    // itself. The move is refused with an internal error, and the trees must still be consistent
    // afterwards.
    EXPECT_INTERNAL_ERROR(m.move_tree_under(first, below), "up != root");
    EXPECT_TRUE(t.routing.is_consistent()) << t.routing.consistency_problem();
}

TEST(CdbReRouting, OneSourceHasOneRoot) {
    DESIGN t;
    CDB_RE_ROUTING_MODIFIER m(&t.routing, "test");
    const int32_t source = m.insert_source(t.lut->get_single_oterm());
    m.insert_sink(m.append_child(source, 1), DESIGN::d(t.a));
    // Asking again for the same terminal gives back the root that exists and makes no record, so
    // the count stays at source, wire and sink.
    EXPECT_EQ(m.insert_source(t.lut->get_single_oterm()), source);
    EXPECT_EQ(t.routing.first_root(), t.routing.last_root());
    EXPECT_EQ(t.routing.live_count(), 3u);
    // Takes all three records, and the terminal's table entry must go with them; otherwise the
    // next insert_source would answer with a freed record.
    m.erase(source);
    EXPECT_NE(m.insert_source(t.lut->get_single_oterm()), -1) << "a terminal without a tree gets a new root";
    EXPECT_EQ(t.routing.live_count(), 1u);
    EXPECT_TRUE(t.routing.is_consistent()) << t.routing.consistency_problem();
}

TEST(CdbReRouting, RoutingRegistersMergeOnlyAtALeafAndARoot) {
    DESIGN t;
    CDB_RE_ROUTING_MODIFIER m(&t.routing, "p2c_c2p_register_placement");
    EXPECT_FALSE(m.merge_at_routing_register(t.zipi)) << "nothing routed yet";
    const int32_t source = m.insert_source(t.lut->get_single_oterm());
    const int32_t upper = m.insert_sink(m.append_child(source, 1), DESIGN::d(t.zipi));
    const int32_t lower = m.insert_source(t.zipi->get_single_oterm());
    const int32_t sink = m.insert_sink(m.append_child(lower, 2), DESIGN::d(t.a));
    // A child below the data input's node makes it an inner node, which is enough to refuse the
    // merge although the register's output is still a root.
    const int32_t blocker = m.insert_virtual_sink(upper);
    EXPECT_FALSE(m.merge_at_routing_register(t.zipi)) << "the data input is not a leaf";
    // Erasing by node id stops at the node given, so upper stays and is a leaf again.
    m.erase(blocker);
    EXPECT_TRUE(m.merge_at_routing_register(t.zipi));
    EXPECT_TRUE(t.routing.is_marked(upper) && t.routing.is_marked(lower));
    // Seen from the LUT's source, the walk passes through the marked pair and ends at the register
    // a, as if both nets were one.
    EXPECT_EQ(cdb_re_routing_leaves(t.routing, source).begin().operator*(), sink);
    // After the merge lower has a parent and upper has a child, so neither condition holds any
    // more.
    EXPECT_FALSE(m.merge_at_routing_register(t.zipi)) << "already merged";
    EXPECT_TRUE(t.routing.is_consistent()) << t.routing.consistency_problem();

    // Returns how many registers were split. The split undoes what the merge did: both marks go
    // and lower becomes a root again.
    EXPECT_EQ(m.split_at_all_routing_registers(), 1u);
    EXPECT_FALSE(t.routing.is_marked(upper) || t.routing.is_marked(lower));
    EXPECT_EQ(t.routing.nodes[lower].parent, -1);
    EXPECT_TRUE(t.routing.is_consistent()) << t.routing.consistency_problem();
}

// The term and wire tables as their walks list them: each key with its node ids in order.
std::string tables(const CDB_RE_ROUTING& routing) {
    std::ostringstream text;
    for (auto it = routing.term_table.begin(); it != routing.term_table.end(); ++it) {
        text << "term " << it->key << ":";
        for (int32_t id : it->value) text << " " << id;
        text << "\n";
    }
    for (auto it = routing.wire_table.begin(); it != routing.wire_table.end(); ++it) {
        text << "wire " << it->key << ":";
        for (int32_t id : it->value) text << " " << id;
        text << "\n";
    }
    return text.str();
}

// A HOLD enters the nodes made under it into the tables when it ends: the tables end as edits
// without a hold leave them, and the hold's own edits that read the tables see those nodes.
TEST(CdbReRouting, EditsUnderAHoldLeaveTheTablesAsEditsWithoutOne) {
    struct CASE {
        const char* what;
        std::function<void(DESIGN&, CDB_RE_ROUTING_MODIFIER&)> edits;
    };
    const CASE cases[] = {
        {"more nodes than one run of look-aheads, a wire on two nets",
         [](DESIGN& t, CDB_RE_ROUTING_MODIFIER& m) {
             int32_t at = m.insert_source(t.lut->get_single_oterm());
             // Wires 0 to 79 take records 1 to 80, and the second net below uses wire 7 again. Its
             // entry must then list two nodes, 8 from this chain and 83 from the other net.
             for (uint32_t wire = 0; wire < 80; ++wire) at = m.append_child(at, wire);
             m.insert_sink(at, DESIGN::d(t.a));
             m.insert_sink(m.append_child(m.insert_source(t.zipi->get_single_oterm()), 7), DESIGN::d(t.b));
         }},
        {"a source made again finds its root",
         [](DESIGN& t, CDB_RE_ROUTING_MODIFIER& m) {
             m.insert_sink(m.append_child(m.insert_source(t.lut->get_single_oterm()), 1), DESIGN::d(t.a));
             // The second insert_source has to find a root made under the same hold; if it missed
             // it, the LUT would end up with two roots instead of one with two branches.
             m.insert_sink(m.append_child(m.insert_source(t.lut->get_single_oterm()), 2), DESIGN::d(t.b));
         }},
        {"nodes made and erased",
         [](DESIGN& t, CDB_RE_ROUTING_MODIFIER& m) {
             const int32_t source = m.insert_source(t.lut->get_single_oterm());
             // The sink and its wire are made and freed before the hold ends, and the next line
             // can reuse their records. Entering the nodes at the end must not bring back entries
             // for the freed ones.
             m.erase_leaf(m.insert_sink(m.append_child(source, 1), DESIGN::d(t.a)));
             m.insert_sink(m.append_child(source, 2), DESIGN::d(t.b));
         }},
        {"a routing register merged",
         [](DESIGN& t, CDB_RE_ROUTING_MODIFIER& m) {
             m.insert_sink(m.append_child(m.insert_source(t.lut->get_single_oterm()), 1), DESIGN::d(t.zipi));
             m.insert_sink(m.append_child(m.insert_source(t.zipi->get_single_oterm()), 2), DESIGN::d(t.a));
             // The merge looks up the nodes of the register's two terminals, which were both made
             // under the hold.
             EXPECT_TRUE(m.merge_at_routing_register(t.zipi));
         }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        DESIGN t;
        // Copied while the trees are still empty, so that the same edits can be run on both
        // routings from the same start.
        CDB_RE_ROUTING held(t.routing);  // of the same terminals, so that the tables' orders compare
        CDB_RE_ROUTING_MODIFIER plain_modifier(&t.routing, "test");
        c.edits(t, plain_modifier);
        CDB_RE_ROUTING_MODIFIER held_modifier(&held, "test");
        {
            // The inner block ends the hold before anything is compared; until then the tables
            // need not have the new nodes.
            const CDB_RE_ROUTING_MODIFIER::HOLD hold(held_modifier);
            // The edits take only atoms from t and change the routing through the modifier, so the
            // same function serves both routings.
            c.edits(t, held_modifier);
        }
        ASSERT_TRUE(held.is_consistent()) << held.consistency_problem();
        // Compares the raw trees, since the default view would hide the marked nodes of the merged
        // register.
        EXPECT_EQ(dump(held, false), dump(t.routing, false));
        EXPECT_EQ(tables(held), tables(t.routing));
    }
}

// A register that feeds itself: its data input's leaf lies in its own output's tree, which stays a
// root instead of closing a ring.
TEST(CdbReRouting, ARegisterThatFeedsItselfKeepsItsTreeApart) {
    DESIGN t;
    CDB_RE_ROUTING_MODIFIER m(&t.routing, "vpr_route");
    const int32_t root = m.insert_source(t.zipi->get_single_oterm());
    // The tree is root, two wires and the leaf, four records. Both conditions on leaf and root
    // hold, yet hanging the root below the leaf would make it its own ancestor.
    const int32_t leaf = m.insert_sink(m.append_child(m.append_child(root, 1), 2), DESIGN::d(t.zipi));
    EXPECT_FALSE(m.merge_at_routing_register(t.zipi));
    EXPECT_EQ(t.routing.first_root(), root);
    EXPECT_FALSE(t.routing.is_marked(leaf));
    EXPECT_EQ(t.routing.live_count(), 4u);
    EXPECT_TRUE(t.routing.is_consistent()) << t.routing.consistency_problem();
}

TEST(CdbReRouting, DumpShowsTheViewOrTheRawTree) {
    DESIGN t;
    CDB_RE_ROUTING_MODIFIER m(&t.routing, "test");
    const int32_t source = m.insert_source(t.lut->get_single_oterm());
    m.insert_sink(m.append_child(source, 7), DESIGN::d(t.zipi));
    // The inner calls run first, so the source is record 3, the wire 4 and the sink 5, as the
    // dumps below show them.
    m.insert_sink(m.append_child(m.insert_source(t.zipi->get_single_oterm()), 8), DESIGN::d(t.a));
    m.insert_virtual_source();
    ASSERT_TRUE(m.merge_at_routing_register(t.zipi));
    // The header still counts all seven live records though the view lists five. The marked pair 2
    // and 3 is left out, and wire 8 moves up to hang below wire 7.
    EXPECT_EQ(dump(t.routing, true),
              "routing: 7 nodes\n"
              "0 oterm 1:9:0\n"
              "  1 wire 7\n"
              "    4 wire 8\n"
              "      5 iterm 3:20:0\n"
              "6 virtual\n");
    // In the raw tree the pair stands in its place with its marks, and each level indents by two
    // more blanks. The first number of a terminal is the atom's id.
    EXPECT_EQ(dump(t.routing, false),
              "routing: 7 nodes\n"
              "0 oterm 1:9:0\n"
              "  1 wire 7\n"
              "    2 iterm 2:20:0 marked\n"
              "      3 oterm 2:10:0 marked\n"
              "        4 wire 8\n"
              "          5 iterm 3:20:0\n"
              "6 virtual\n");
}

TEST(CdbReRouting, CopiesAreIndependentAndClearKeepsTheNetlist) {
    DESIGN t;
    CDB_RE_ROUTING_MODIFIER m(&t.routing, "test");
    m.insert_sink(m.append_child(m.insert_source(t.lut->get_single_oterm()), 1), DESIGN::d(t.a));
    CDB_RE_ROUTING copy;
    copy = t.routing;
    EXPECT_EQ(dump(copy), dump(t.routing));
    // The copy carries its own records and tables, so erasing its one tree must leave the three
    // nodes and the terminal look-up of the original as they were.
    CDB_RE_ROUTING_MODIFIER(&copy, "test").erase(copy.first_root());
    EXPECT_EQ(copy.live_count(), 0u);
    EXPECT_EQ(t.routing.live_count(), 3u);
    EXPECT_EQ(t.routing.iterm_node(DESIGN::d(t.a)), 2);

    t.routing.clear();
    EXPECT_EQ(t.routing.live_count(), 0u);
    EXPECT_TRUE(t.routing.nodes.empty() && t.routing.ports.empty() && t.routing.term_table.empty());
    // Clearing drops the trees and tables but keeps the binding, so the routing can be filled
    // again without being attached anew.
    EXPECT_EQ(t.routing.m_atom_netlist, &t.netlist);
    EXPECT_EQ(t.routing.term_table.bucket_count(), 61u);
}

// A scratch copy without the wire index has the same trees and terminal look-ups; its edits leave
// the index empty (a freed wire finds no entry to remove) and the source whole, and a copy of it
// stays without the index.
TEST(CdbReRouting, ACopyWithoutTheWireIndexIsCutDownLikeAFullCopy) {
    DESIGN t;
    CDB_RE_ROUTING_MODIFIER m(&t.routing, "test");
    const int32_t trunk = m.append_child(m.insert_source(t.lut->get_single_oterm()), 1);
    m.insert_sink(m.append_child(trunk, 2), DESIGN::d(t.a));
    m.insert_sink(m.append_child(trunk, 3), DESIGN::d(t.b));
    const std::string before = dump(t.routing);

    CDB_RE_ROUTING scratch;
    scratch.assign_without_wire_index(t.routing);
    EXPECT_FALSE(scratch.keeps_wire_index());
    EXPECT_TRUE(t.routing.keeps_wire_index());
    EXPECT_TRUE(scratch.wire_table.empty());
    EXPECT_EQ(dump(scratch), before);
    EXPECT_EQ(scratch.iterm_node(DESIGN::d(t.b)), t.routing.iterm_node(DESIGN::d(t.b)));

    CDB_RE_ROUTING_MODIFIER s(&scratch, "scratch");
    // Frees the sink of a and wire 2 above it; the climb stops at the trunk, which still leads to
    // b. Six records become four, and the wire appended next makes five.
    s.erase_leaf(scratch.iterm_node(DESIGN::d(t.a)));
    // The trunk's id was taken from the original and is valid here because the copy keeps the node
    // ids.
    s.append_child(trunk, 4);
    EXPECT_TRUE(scratch.wire_table.empty());
    EXPECT_TRUE(scratch.is_consistent()) << scratch.consistency_problem();
    EXPECT_EQ(scratch.live_count(), 5u) << "a's wire went with it";
    EXPECT_EQ(dump(t.routing), before);
    EXPECT_EQ(t.routing.wire_table.size(), 3u);

    CDB_RE_ROUTING copy;
    copy = scratch;
    // Assignment carries over the missing index along with the trees, while clear further down
    // switches it on again.
    EXPECT_FALSE(copy.keeps_wire_index());
    EXPECT_EQ(dump(copy), dump(scratch));
    copy.clear();
    EXPECT_TRUE(copy.keeps_wire_index()) << "an emptied routing indexes its wires again";
}

// A reader keeps what it derived from the trees while their version stays: every edit of the
// trees changes it, an edit that finds nothing to change and a new binding to the netlist do not,
// and a copy or an assignment never takes the version of another routing.
TEST(CdbReRouting, TheTreesVersionChangesWithEveryEditOfTheTrees) {
    DESIGN t;
    CDB_RE_ROUTING_MODIFIER m(&t.routing, "test");
    const int32_t source = m.insert_source(t.lut->get_single_oterm());
    const int32_t wire = m.append_child(source, 1);
    struct CASE {
        const char* edit;
        std::function<void()> apply;
        bool changes;
    };
    // The edits run in this order on one routing and build on each other: the sink inserted by the
    // second is the leaf that the fourth erases.
    const std::vector<CASE> cases = {
        {"append a wire", [&] { m.append_child(wire, 2); }, true},
        {"insert a sink", [&] { m.insert_sink(wire, DESIGN::d(t.a)); }, true},
        {"insert a wire as parent", [&] { m.insert_wire_as_parent(wire, 3); }, true},
        {"erase a leaf", [&] { m.erase_leaf(t.routing.iterm_node(DESIGN::d(t.a))); }, true},
        {"bind the netlist again", [&] { t.routing.attach_atom_netlist(&t.netlist); }, false},
        {"find the source's root", [&] { m.insert_source(t.lut->get_single_oterm()); }, false},
        {"split without registers", [&] { m.split_at_all_routing_registers(); }, false},
        {"read", [&] { (void)t.routing.consistency_problem(); }, false},
    };
    for (const CASE& c : cases) {
        // Taken anew for each edit, so that an earlier change cannot pass for one made by this
        // edit.
        const CDB_RE_VERSION before = t.routing.trees_version();
        c.apply();
        EXPECT_EQ(t.routing.trees_version() != before, c.changes) << c.edit;
    }

    const CDB_RE_ROUTING copy(t.routing);
    EXPECT_NE(copy.trees_version(), t.routing.trees_version());
    CDB_RE_ROUTING assigned;
    // The version before the assignment. The assigned routing must leave it, since its trees
    // changed, without taking the version of the source; a reader that compares versions would
    // otherwise take two routings for one.
    const CDB_RE_VERSION fresh = assigned.trees_version();
    assigned = t.routing;
    EXPECT_NE(assigned.trees_version(), fresh);
    EXPECT_NE(assigned.trees_version(), t.routing.trees_version());
    EXPECT_NE(assigned.trees_version(), copy.trees_version());
}

// What a binding makes: each port entry's terminal and each terminal's nodes (pointers compared,
// never followed: a deleted atom's terminal may be among them).
using BOUND = std::pair<std::vector<const void*>, std::map<const void*, std::vector<int32_t>>>;
// The ordered map takes the bucket order out of the comparison, as two tables with the same
// entries may have been filled differently. The order of the port entries and of the nodes of each
// terminal still counts.
BOUND bound(const CDB_RE_ROUTING& routing) {
    BOUND b;
    for (const CDB_RE_PORT_INFO& info : routing.port_info) b.first.push_back(info.terminal);
    for (auto it = routing.term_table.begin(); it != routing.term_table.end(); ++it)
        b.second[it->key].assign(it->value.begin(), it->value.end());
    return b;
}

// Binding again to the same netlist makes what a binding afresh makes, whatever changed in
// between: the atoms, their marks, the hierarchy's links, the walk or the netlist itself.
TEST(CdbReRouting, BindingAgainFindsWhatAFreshBindingFinds) {
    DESIGN t;
    CDB_ATOM_NETLIST* child = t.netlist.create_owned_netlist("child");
    CDB_ATOM_NODE* inner = add_atom(*child, CDB_ATOM_TYPE_FF, "inner");
    CDB_ATOM_BLACKBOX* box = cdb_create_blackbox(&t.netlist, child, "box");
    CDB_ATOM_NETLIST elsewhere{"elsewhere"};
    // The design was bound before the child netlist existed; binding again lets the walk through
    // the hierarchy reach the atom inner before its sink is inserted.
    t.chip.set_atom_netlist(&t.netlist);
    CDB_RE_ROUTING_MODIFIER m(&t.routing, "test");
    const int32_t wire = m.append_child(m.insert_source(t.lut->get_single_oterm()), 1);
    for (const CDB_ATOM_NODE* reg : {t.a, t.b, inner}) m.insert_sink(wire, DESIGN::d(reg));
    struct CASE {
        const char* change;
        std::function<void()> make;
        CDB_ATOM_NETLIST* netlist;
        CDB_TRAVERSE traversal = CDB_TRAVERSE_HIERARCHY;
    };
    // Each change is made on top of those before it, on a routing that stays bound in between. The
    // order therefore matters: the child netlist is unlinked before it is linked, and the last
    // case returns from no netlist at all.
    const std::vector<CASE> cases = {
        {"nothing", [] {}, &t.netlist},
        {"an atom marked", [&] { t.a->set_mark(1); }, &t.netlist},
        {"an atom unmarked", [&] { t.a->set_mark(0); }, &t.netlist},
        {"an atom made again with its id",
         [&] {
             CDB_ATOM_NODE* again = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, true);
             // The id is read while the old atom still exists, and the new one joins after the old
             // one is deleted, so the netlist does not hold two atoms with one id. From then on
             // t.b dangles and the later cases leave it alone.
             again->set_id(t.b->get_id());
             t.netlist.delete_node(t.b);
             t.netlist.add_node(again);
         },
         &t.netlist},
        {"a child netlist unlinked", [&] { box->set_child_netlist(nullptr); }, &t.netlist},
        {"a child netlist linked", [&] { box->set_child_netlist(child); }, &t.netlist},
        {"the netlist's own atoms only", [] {}, &t.netlist, CDB_TRAVERSE_THIS_NETLIST},
        {"through the hierarchy again", [] {}, &t.netlist},
        {"another netlist", [] {}, &elsewhere},
        {"no netlist", [] {}, nullptr},
        {"the netlist again", [] {}, &t.netlist},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.change);
        c.make();
        t.routing.attach_atom_netlist(c.netlist, c.traversal);
        CDB_RE_ROUTING fresh(t.routing);
        // Drops the binding that came with the copy. Without this the comparison would start from
        // the very state under test instead of from nothing.
        fresh.detach_atom_netlist();
        fresh.attach_atom_netlist(c.netlist, c.traversal);
        EXPECT_EQ(t.routing.m_atom_netlist, c.netlist);
        EXPECT_EQ(bound(t.routing), bound(fresh));
    }
}

TEST(CdbReRouting, MergePartitionAppendsTheOtherTrees) {
    DESIGN t;
    CDB_RE_ROUTING_MODIFIER m(&t.routing, "test");
    m.insert_sink(m.append_child(m.insert_source(t.lut->get_single_oterm()), 1), DESIGN::d(t.zipi));
    CDB_RE_ROUTING other;
    // Bound to the same netlist, so that both routings speak of the same terminals when their
    // trees are merged.
    other.attach_atom_netlist(&t.netlist);
    CDB_RE_ROUTING_MODIFIER o(&other, "test");
    o.insert_virtual_source();
    o.erase(other.first_root());  // leaves a free record behind in the other routing
    const int32_t lower = o.insert_source(t.zipi->get_single_oterm());
    o.insert_sink(o.append_child(lower, 2), DESIGN::d(t.b));

    t.routing.merge_partition(other);
    ASSERT_TRUE(t.routing.is_consistent()) << t.routing.consistency_problem();
    EXPECT_EQ(t.routing.live_count(), 6u);
    // Node ids of the other routing mean nothing here after the merge, so the tree is looked up by
    // its source terminal instead of by lower.
    const int32_t merged_lower = t.routing.term_node(t.zipi->get_single_oterm(),
                                                     CDB_ATOM_LOGICAL_PORT(t.zipi->get_single_oterm()));
    // The merge of partitions appends the register's output tree as a root of its own. Joining it
    // to the data input's leaf is left to merge_at_routing_register below.
    EXPECT_EQ(t.routing.nodes[merged_lower].parent, -1);
    EXPECT_TRUE(m.merge_at_routing_register(t.zipi));
    // Once joined, the tree below the LUT has one leaf, the sink of b; the register's data input
    // no longer counts.
    EXPECT_EQ(cdb_re_routing_count_route_ids(cdb_re_routing_leaves(t.routing, t.routing.first_root())), 1u);
}

// A partition's share is read against its own netlist: its ports of other netlists have no
// terminal. Merged, they take this netlist's terminals by atom id, and a tree of a source already
// here joins its tree.
TEST(CdbReRouting, MergePartitionJoinsTreesAndFindsTerminalsById) {
    DESIGN t;
    CDB_RE_ROUTING_MODIFIER m(&t.routing, "test");
    m.insert_sink(m.append_child(m.insert_source(t.lut->get_single_oterm()), 1), DESIGN::d(t.a));
    CDB_ATOM_NETLIST elsewhere{"elsewhere"};
    CDB_ATOM_NODE* absent = add_atom(elsewhere, CDB_ATOM_TYPE_FF, "absent");
    CDB_RE_ROUTING other;
    CDB_RE_ROUTING_MODIFIER o(&other, "test");
    // Repeats the source and wire 1 that the first routing already has, so the merge has a shared
    // stretch to recognise before the branches part.
    const int32_t wire = o.append_child(o.insert_source(t.lut->get_single_oterm()), 1);
    o.insert_sink(o.append_child(wire, 2), DESIGN::d(t.b));
    o.insert_sink(o.append_child(wire, 3), DESIGN::d(absent));
    // Takes the terminals from the ports, so the merge has to find them again through the atom
    // ids. The id of absent leads to no atom in the netlist of t.
    other.detach_atom_netlist();

    t.routing.merge_partition(other);
    ASSERT_TRUE(t.routing.is_consistent()) << t.routing.consistency_problem();
    EXPECT_EQ(t.routing.next_sibling_node(t.routing.first_root()), CDB_RE_NONE) << "one tree for the LUT";
    // Of the other routing's six nodes the source and wire 1 are already here and the absent sink
    // is dropped. That adds wires 2 and 3 and the sink of b to the three present, and wire 3 stays
    // although nothing hangs below it.
    EXPECT_EQ(t.routing.live_count(), 6u) << "source, wires 1, 2 and 3, sinks a and b; the absent sink is left out";
    const int32_t b_sink = t.routing.iterm_node(DESIGN::d(t.b));
    ASSERT_NE(b_sink, CDB_RE_NONE);
    const int32_t wire_one = t.routing.nodes[t.routing.iterm_node(DESIGN::d(t.a))].parent;
    EXPECT_EQ(t.routing.nodes[t.routing.nodes[b_sink].parent].parent, wire_one) << "b hangs below the shared wire";
}

TEST(CdbReRoutingIncrementalDb, ListsTornUpAndNewRouting) {
    DESIGN t;
    CDB_RE_ROUTING_MODIFIER m(&t.routing, "test");
    const int32_t source = m.insert_source(t.lut->get_single_oterm());
    const int32_t old_wire = m.append_child(source, 1);
    m.insert_sink(old_wire, DESIGN::d(t.a));
    m.insert_sink(m.append_child(m.insert_source(t.zipi->get_single_oterm()), 9), DESIGN::d(t.b));

    CDB_RE_ROUTING_INCREMENTAL_DB db(&t.routing);
    // Marking has to come before the edits, because it records the net as it is now; the
    // difference is taken later against that record.
    db.mark_oterm_with_changing_routing(t.lut->get_single_oterm());
    // The reports are shared by the whole program, so those of earlier tests must go before the
    // count below can be one.
    MSG_INTERNAL_ERROR::clear_reports();
    // The results are not computed on demand: asking before perform_diff raises this error, and
    // the report carries the file and line checked next.
    EXPECT_INTERNAL_ERROR(db.get_detail(), "Must perform diff before accessing results");
    ASSERT_EQ(MSG_INTERNAL_ERROR::reports().size(), 1u);
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports()[0].file, "h/cdb_re_routing_incremental_db_sys");
    EXPECT_EQ(MSG_INTERNAL_ERROR::reports()[0].line, 528);

    // Frees the wire and the sink of a below it, while the source stays and can take the new wire.
    m.erase(old_wire);
    const int32_t new_wire = m.append_child(source, 2);
    const int32_t new_sink = m.insert_sink(new_wire, DESIGN::d(t.a));
    db.perform_diff();
    // The sink of a was erased and made again, but its terminal is there before and after, so just
    // the wires differ. The net from zipi was not marked and is not listed.
    EXPECT_EQ(db.get_torn_up_route_ids(), std::vector<int32_t>{old_wire});
    EXPECT_EQ(db.get_new_route_ids(), std::vector<int32_t>{new_wire});
    ASSERT_EQ(db.get_detail().size(), 2u);
    // The detail puts what was torn up ahead of what is new, and gives wires with the top bit set.
    EXPECT_FALSE(db.get_detail()[0].added);
    EXPECT_EQ(db.get_detail()[0].gid, 1u | 0x80000000u);
    EXPECT_TRUE(db.get_detail()[1].added);
    EXPECT_EQ(db.get_detail()[1].gid, 2u | 0x80000000u);
    EXPECT_NE(new_sink, -1);
}

// A net torn out whole and written again over the same elements: marked as changing, nothing is
// listed; marked as replaced, every recorded node is torn up, the source terminal included, and
// every present node is new.
TEST(CdbReRoutingIncrementalDb, AReplacedNetIsListedWhole) {
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "changing");
        DESIGN t;
        CDB_RE_ROUTING_MODIFIER m(&t.routing, "test");
        const CDB_ATOM_OTERM* driver = t.lut->get_single_oterm();
        const int32_t source = m.insert_source(driver);
        m.insert_sink(m.append_child(source, 1), DESIGN::d(t.a));
        CDB_RE_ROUTING_INCREMENTAL_DB db(&t.routing);
        if (replaced) {
            db.mark_oterm_with_replaced_routing(driver);
        } else {
            db.mark_oterm_with_changing_routing(driver);
        }
        // Removes the net's three nodes after they were recorded. The next line writes the same
        // source, wire and sink again, so the two states differ in nothing but having been made
        // anew.
        m.erase(driver);
        m.insert_sink(m.append_child(m.insert_source(driver), 1), DESIGN::d(t.a));
        db.perform_diff();
        // A changing net is compared element by element and shows no difference. A replaced one is
        // listed without comparing: source, wire and sink make three on either side.
        EXPECT_EQ(db.get_torn_up_route_ids().size(), replaced ? 3u : 0u);
        EXPECT_EQ(db.get_new_route_ids().size(), replaced ? 3u : 0u);
        const auto& torn = db.get_torn_up_route_ids();
        // The torn up ids are those recorded at the marking, so the source is looked for by the id
        // it had before the erase.
        EXPECT_EQ(std::count(torn.begin(), torn.end(), source), replaced ? 1 : 0) << "the source terminal";
    }
}

}  // namespace
