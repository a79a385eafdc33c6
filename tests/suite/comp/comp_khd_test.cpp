// The hierarchical-design database: partitions, states, links, snapshots and model copies.
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_atom_kdb_model.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_cdb_routing_model.h"
#include "db/db_cut.h"
#include "stand_in/stand_in_journal.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

CDB_ATOM_NODE* add_atom(CDB_ATOM_NETLIST* netlist, CDB_ATOM_TYPE type, const std::string& name) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
    atom->set_instance_name(name);
    // Nothing in these tests frees the atom after this; callers keep the pointer only for wiring
    // and look-ups.
    netlist->add_node(atom);
    return atom;
}

// A netlist with one input port, one output port and a register between them.
CDB_ATOM_NETLIST* partition_netlist(const std::string& name) {
    auto* netlist = new CDB_ATOM_NETLIST(name);
    CDB_ATOM_NODE* in = cdb_create_port(netlist, CDB_ATOM_TYPE_PORT_IN, 0, "in");
    CDB_ATOM_NODE* out = cdb_create_port(netlist, CDB_ATOM_TYPE_PORT_OUT, 0, "out");
    CDB_ATOM_NODE* reg = add_atom(netlist, CDB_ATOM_TYPE_FF, "reg");
    // connect takes the input first and then the output that drives it: in feeds the register, and
    // the register feeds out.
    netlist->connect(reg->get_input_term_by_type(DB_PORT_D), in->get_single_oterm());
    netlist->connect(out->get_single_iterm(), reg->get_output_term_by_type(DB_OPORT_REGOUT));
    return netlist;
}

// top holds blackboxes "a" (one input, one output) and "b" (no terminals); partitions a and b.
struct CompKhd : ::testing::Test {
    CompKhd() {
        // KHD_ROOT is one shared object, so resetting it gives each test a fresh design whose
        // partition ids start again at 0.
        KHD_ROOT::get()->reset();
        journal_clear();
        design = KHD_ROOT::get()->create_design("");
        auto* top_netlist = new CDB_ATOM_NETLIST("top");
        CDB_ATOM_NETLIST* a_netlist = partition_netlist("a");
        box_a = cdb_create_blackbox(top_netlist, a_netlist, "a");
        // The netlist served only to give the box its terminals. The link is cut again so that the
        // linking test can see it being restored.
        box_a->set_child_netlist(nullptr);
        // Built without a netlist, this box has no terminals, although partition b's netlist has
        // two ports. The linking test depends on this misfit.
        box_b = cdb_create_blackbox(top_netlist, nullptr, "b");
        HDB_NAMESPACE& ns = design->get_namespace();
        // The top partition has no parent and must exist before a and b, which name it as theirs.
        // The order of creation also fixes the ids: 0, 1 and 2.
        top = design->create_partition("root_partition", nullptr, ns.get_or_create_instance_name(nullptr, ""), top_netlist);
        a = design->create_partition("a", top, ns.get_or_create_instance_name(nullptr, "a"), a_netlist);
        b = design->create_partition("b", top, ns.get_or_create_instance_name(nullptr, "b"), partition_netlist("b"));
    }
    // Resets again so that no partition or netlist of this test is left in the shared root for
    // other tests.
    ~CompKhd() override { KHD_ROOT::get()->reset(); }
    KHD_DESIGN* design;
    KHD_PARTITION *top, *a, *b;
    CDB_ATOM_BLACKBOX *box_a, *box_b;
};

TEST_F(CompKhd, PartitionsInDesignOrder) {
    EXPECT_EQ(KHD_ROOT::get()->get_design(""), design);
    EXPECT_EQ(KHD_ROOT::get()->get_design("other"), nullptr);
    std::vector<KHD_PARTITION*> order(design->partitions().begin(), design->partitions().end());
    EXPECT_EQ(order, (std::vector<KHD_PARTITION*>{top, a, b}));
    EXPECT_EQ(design->get_top_partition(), top);
    EXPECT_TRUE(top->is_top());
    EXPECT_EQ(a->get_parent(), top);
    EXPECT_EQ(top->children(), (std::vector<KHD_PARTITION*>{a, b}));
    EXPECT_EQ(b->get_id(), 2);
    EXPECT_EQ(design->find_partition("b"), b);
    EXPECT_EQ(KHD_UTILS::get_lowest_common_ancestor_partition(a, b), top);
    // A partition counts as its own ancestor here.
    EXPECT_EQ(KHD_UTILS::get_lowest_common_ancestor_partition(a, a), a);
    EXPECT_EQ(design->create_partition("orphan", nullptr, nullptr, nullptr), nullptr);  // a second top
    // Asking for s_unspecified returns the active state, which is DEFAULT at first, as the state
    // part of the path shows.
    EXPECT_EQ(a->get_state(KHD_PARTITION::s_unspecified)->get_kdb_state().get_model("netlist")->get_path().to_string(),
              "db//a/none/DEFAULT/0/netlist");
}

TEST_F(CompKhd, TheNetlistIsThatOfTheActiveState) {
    CDB_ATOM_NETLIST* full = a->get_netlist();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(a->get_num_states(), 1);
    // Switching to a state that doesn't exist is refused, and the active state stays as it was.
    EXPECT_FALSE(a->set_active_state(KHD_PARTITION::RUDI_DEPOPULATED));  // no such state yet
    KHD_STATE* reduced = a->create_state(KHD_PARTITION::RUDI_DEPOPULATED);
    // Creating a state a second time returns the existing one instead of replacing it.
    EXPECT_EQ(a->create_state(KHD_PARTITION::RUDI_DEPOPULATED), reduced);
    auto* copy = new CDB_ATOM_NETLIST("a_reduced");
    reduced->get_kdb_state().add_model(new CDB_ATOM_KDB_MODEL(copy));  // named by its type
    // The model had no path when it was added, so it is looked up by its type string and only then
    // given the path of its state.
    reduced->get_kdb_state().get_model(CDB_ATOM_KDB_MODEL::s_model_type_string)->set_path(
        design->get_model_path(*a, KHD_PARTITION::RUDI_DEPOPULATED, "netlist"));
    ASSERT_TRUE(a->set_active_state(KHD_PARTITION::RUDI_DEPOPULATED));
    EXPECT_EQ(*a->get_active_state(), KHD_PARTITION::RUDI_DEPOPULATED);
    // s_unspecified follows the switch and now means the reduced state, as get_netlist does on the
    // next line.
    EXPECT_EQ(a->get_state(KHD_PARTITION::s_unspecified), reduced);
    EXPECT_EQ(a->get_netlist(), copy);
    // Removing the active state makes DEFAULT active again, so the partition's netlist is once
    // more the full one. A second removal finds nothing and returns false.
    EXPECT_TRUE(a->remove_state(KHD_PARTITION::RUDI_DEPOPULATED));
    EXPECT_FALSE(a->remove_state(KHD_PARTITION::RUDI_DEPOPULATED));
    EXPECT_EQ(*a->get_active_state(), KHD_PARTITION::DEFAULT);
    EXPECT_EQ(a->get_netlist(), full);
    EXPECT_EQ(a->get_state(KHD_PARTITION::RUDI_DEPOPULATED), nullptr);
}

TEST_F(CompKhd, PartitionsAreLinkedToTheirBlackboxes) {
    // With the check on, a misfit makes the result false but doesn't stop the others: box a is
    // linked all the same. With the check off, box b gets its netlist in spite of its missing
    // terminals.
    EXPECT_FALSE(KHD_UTILS::link_partitions_to_boxes(design, true));  // b's ports do not fit box b
    EXPECT_EQ(box_a->get_child_netlist(), a->get_netlist());
    EXPECT_EQ(box_b->get_child_netlist(), nullptr);
    EXPECT_TRUE(KHD_UTILS::link_partitions_to_boxes(design, false));
    EXPECT_EQ(box_b->get_child_netlist(), b->get_netlist());
}

TEST_F(CompKhd, ReadOnlyStatesHoldUnmodifiableNetlists) {
    KDB_STATE& state = a->get_state(KHD_PARTITION::DEFAULT)->get_kdb_state();
    // One call must reach three places: the state itself, the netlist inside its model and the
    // model's header. Clearing the status makes the netlist modifiable again.
    KHD_UTILS::set_read_only_status(state, true);
    EXPECT_TRUE(state.is_read_only());
    EXPECT_FALSE(a->get_netlist()->is_modifiable());
    EXPECT_TRUE(state.get_model("netlist")->get_header().is_read_only());
    KHD_UTILS::set_read_only_status(state, false);
    EXPECT_TRUE(a->get_netlist()->is_modifiable());
}

TEST_F(CompKhd, CurrentSnapshot) {
    KHD_DATABASE_UTILS utils(design);
    EXPECT_EQ(utils.get_current_snapshot(), KHD_SNAPSHOT::INVALID);  // no record yet
    utils.set_current_snapshot(KHD_SNAPSHOT::ROUTED, false, true);
    EXPECT_EQ(utils.get_current_snapshot(), KHD_SNAPSHOT::ROUTED);
    // The snapshot is kept as a name in the design's own state, and the enumerator is worked out
    // from that name when asked for.
    EXPECT_EQ(design->get_state()->get_kdb_state().get_current_snapshot().m_name, "routed");
    // The journal entry holds the snapshot's name followed by the two flags in the order they were
    // passed.
    EXPECT_EQ(journal_entries().back(), (JOURNAL_ENTRY{"KHD_DATABASE_UTILS::set_current_snapshot", "routed false true"}));
    // A name that matches no known snapshot reads back as INVALID, the same answer as for no
    // record at all.
    design->get_state()->get_kdb_state().get_current_snapshot().m_name = "later";
    EXPECT_EQ(utils.get_current_snapshot(), KHD_SNAPSHOT::INVALID);
}

TEST_F(CompKhd, InstanceAndGlobalAssignments) {
    HDB_NAMESPACE& ns = design->get_namespace();
    // The option is set at two levels with different values, so each look-up below shows which
    // level it read. For b there is a value only at the global level, and the instance look-up
    // must not fall back to it.
    ASSERT_TRUE(ns.get_default_section().set_option(1919, "AUTO"));
    ASSERT_TRUE(a->get_instance_name()->set_option(1919, "OFF"));
    EXPECT_EQ(KHD_UTILS::get_acf_instance_assignment(a->get_instance_name(), 1919)->get_unmodified_value(), "OFF");
    EXPECT_EQ(KHD_UTILS::get_acf_instance_assignment(b->get_instance_name(), 1919), nullptr);  // no inheritance here
    EXPECT_EQ(KHD_UTILS::get_acf_global_assignment(1919)->get_unmodified_value(), "AUTO");
    // Compares addresses: the design's state must hand out the very section set above, not a copy.
    EXPECT_EQ(design->get_state()->get_option_interface(), &ns.get_default_section());
}

TEST_F(CompKhd, CommittedNetlistsLoadAsDeepCopiesKeepingIds) {
    CDB_ATOM_NETLIST* full = a->get_netlist();
    CDB_ATOM_NODE* reg = nullptr;
    // The netlist holds a single register, so the scan needs no further test.
    for (auto it = full->begin_raw_node_list(); it != full->end_raw_node_list(); ++it)
        if ((*it)->is_ff()) reg = *it;
    // Location, mark and the inverted input below are set to unusual values so that the copy has
    // something to carry over.
    reg->set_location_index(17);
    reg->set_mark(1);
    CDB_ATOM_NODE* wire = CUT_LCELL_UTIL::create_wire_lcell_atom("wire", full->get_input_port(0)->get_single_oterm(), nullptr, full);
    reg->get_input_term_by_type(DB_PORT_D)->set_inverted(true);

    KDB_PATH path = design->get_model_path(*a, KHD_PARTITION::DEFAULT, "rudi_netlist");
    CDB_ATOM_KDB_MODEL temporary(full);
    temporary.set_path(path);
    // Read after the wire atom is made, since creating that atom takes an id as well.
    const uint32_t id_before = CDB_ATOM_NODE::get_next_id();
    bool ok = false;
    design->get_kdb()->commit_model(&temporary, ok);
    // Detached before the ASSERT, because a failed one returns at once and would destroy temporary
    // with the netlist still attached.
    temporary.set_netlist(nullptr);  // the full netlist stays with its own model
    ASSERT_TRUE(ok);
    std::unique_ptr<KDB_MODEL> loaded(design->get_kdb()->load_model(path));
    // get_next_id uses up an id itself, which explains the 1. If the copies of the four atoms (two
    // ports, register and wire) took new ids, the difference would be 5.
    EXPECT_EQ(CDB_ATOM_NODE::get_next_id(), id_before + 1);  // copying took no id

    auto* model = dynamic_cast<CDB_ATOM_KDB_MODEL*>(loaded.get());
    ASSERT_NE(model, nullptr);
    CDB_ATOM_NETLIST* copy = model->get_netlist();
    ASSERT_NE(copy, full);
    EXPECT_EQ(copy->size(), full->size());
    EXPECT_EQ(copy->sanity_check(), "");
    // Copies keep their ids, so the original's id finds its counterpart in the other netlist,
    // which must still be a different object.
    CDB_ATOM_NODE* reg_copy = copy->get_atom_by_id(reg->get_id());
    ASSERT_NE(reg_copy, nullptr);
    EXPECT_NE(reg_copy, reg);
    EXPECT_EQ(reg_copy->get_instance_name(), "reg");
    EXPECT_EQ(reg_copy->get_location_index(), 17);
    EXPECT_EQ(reg_copy->get_mark(), 1);
    EXPECT_TRUE(reg_copy->get_input_term_by_type(DB_PORT_D)->is_inverted());
    CDB_ATOM_OTERM* source = reg_copy->get_input_term_by_type(DB_PORT_D)->get_source(CDB_TRAVERSE_THIS_NETLIST);
    ASSERT_NE(source, nullptr);
    // The copied register must be driven by the copied port. Finding the port of the original here
    // would mean that the two netlists share connections.
    EXPECT_EQ(source->get_my_node(), copy->get_input_port(0));
    EXPECT_EQ(copy->get_input_port(0)->get_id(), full->get_input_port(0)->get_id());
    EXPECT_EQ(copy->get_output_port(0)->get_single_iterm()->get_source(CDB_TRAVERSE_THIS_NETLIST)->get_my_node(), reg_copy);
    EXPECT_TRUE(CUT_LCELL_UTIL::atom_is_wire_lut(copy->get_atom_by_id(wire->get_id())));
}

TEST_F(CompKhd, PartitionStatisticsAreDebugLines) {
    // Debug lines appear only with the switch on and the message layer initialised. Clearing
    // afterwards removes lines left by the set-up.
    cfg_set_on("debug_msg");
    msg_initialize();
    msg_clear_debug_lines();
    KHD_DEBUG::dump_design_partition_stat(design);
    cfg_clear_values();
    // The top's 2 atoms are its blackboxes; a and b have 3 each, two ports and a register.
    EXPECT_EQ(debug_text(),
              "Partition 0 root_partition: 1 state(s), active DEFAULT, 2 atoms\n"
              "Partition 1 a: 1 state(s), active DEFAULT, 3 atoms\n"
              "Partition 2 b: 1 state(s), active DEFAULT, 3 atoms\n");
}

TEST(KhdAnyRange, AnEmptyIteratorIsAnInternalError) {
    // An iterator made without a range has nothing behind it. Two such iterators may be compared,
    // as an end test does, but reading or advancing one is an internal error.
    const KHD_ANY_ITERATOR<KHD_PARTITION*> empty;
    EXPECT_TRUE(empty == KHD_ANY_ITERATOR<KHD_PARTITION*>());
    EXPECT_INTERNAL_ERROR(*empty, "m_impl");
    KHD_ANY_ITERATOR<KHD_PARTITION*> also_empty;
    EXPECT_INTERNAL_ERROR(++also_empty, "m_impl");
}

}  // namespace

namespace {

// The chip routing of a design whose top LUT drives a register of its own and one of partition a,
// and whose register in a drives the top LUT back.
struct CompKhdRouting : CompKhd {
    CompKhdRouting() {
        CDB_ATOM_NETLIST* top_netlist = top->get_netlist();
        lut = add_atom(top_netlist, CDB_ATOM_TYPE_LCELL_COMB, "lut");
        top_reg = add_atom(top_netlist, CDB_ATOM_TYPE_FF, "top_reg");
        // The fixture's base class keeps no pointer to a's register, so it is found by walking the
        // netlist.
        for (auto it = a->get_netlist()->begin_raw_node_list(); it != a->get_netlist()->end_raw_node_list(); ++it)
            if ((*it)->is_ff()) a_reg = *it;
        chip.set_atom_netlist(top_netlist);
        // The state refers to chip itself, so changes that a test makes later through
        // chip.get_routing() are seen by the splitter.
        design->get_state()->set_chip_db_entry(&chip);
        CDB_RE_ROUTING_MODIFIER modifier(chip.get_routing(), "test");
        // Builds two trees with 7 nodes. In the first, lut's output drives wire 7 with the inputs
        // of top_reg and a_reg below it. In the second, a_reg's output drives wire 8, which leads
        // to an input of lut. Both cross the border between top and a, which is what the splitter
        // has to resolve.
        const int32_t root = modifier.insert_source(lut->get_output_term_by_type(DB_OPORT_COMBOUT));
        const int32_t wire = modifier.append_child(root, 7);
        modifier.insert_sink(wire, top_reg->get_input_term_by_type(DB_PORT_D));
        modifier.insert_sink(wire, a_reg->get_input_term_by_type(DB_PORT_D));
        modifier.insert_sink(modifier.append_child(modifier.insert_source(a_reg->get_output_term_by_type(DB_OPORT_REGOUT)), 8),
                             lut_input());
    }
    const CDB_ATOM_ITERM* lut_input() const { return lut->get_input_term_by_type(DB_PORT_DATAA); }
    const CDB_ATOM_ITERM* d(const CDB_ATOM_NODE* reg) const { return reg->get_input_term_by_type(DB_PORT_D); }
    CDB_CHIP_DB_ENTRY chip;
    CDB_ATOM_NODE *lut = nullptr, *top_reg = nullptr, *a_reg = nullptr;
};

// The sinks a share holds, each with the path from its source.
std::vector<const CDB_ATOM_ITERM*> share_sinks(const CDB_RE_ROUTING& routing, const std::vector<const CDB_ATOM_ITERM*>& candidates) {
    // Sinks come back in the order of the candidates, not of the routing, so the expected lists
    // must follow the candidates too.
    std::vector<const CDB_ATOM_ITERM*> held;
    for (const CDB_ATOM_ITERM* sink : candidates) {
        const int32_t node = routing.iterm_node(sink);
        // A sink that the share doesn't hold is passed over; its absence shows in the returned
        // list.
        if (node == CDB_RE_NONE) continue;
        const int32_t wire = routing.nodes[node].parent;
        EXPECT_TRUE(wire != CDB_RE_NONE && cdb_re_is_wire_element(routing.nodes[wire].value));
        EXPECT_NE(routing.nodes[wire].parent, CDB_RE_NONE) << "the source heads the path";
        held.push_back(sink);
    }
    return held;
}

// Each connection is in one share: the sink's partition's, unless a recompiled partition drives a
// preserved one, whose connection the recompiled partition keeps.
TEST_F(CompKhdRouting, EachConnectionIsInTheShareOfThePartitionThatKeepsIt) {
    const std::vector<const CDB_ATOM_ITERM*> sinks = {d(top_reg), d(a_reg), lut_input()};
    // The routing nodes of each share: a source, a wire and the sinks of each tree.
    struct CASE {
        bool top_preserved, a_preserved;
        std::vector<const CDB_ATOM_ITERM*> top_share, a_share;
        uint32_t top_nodes, a_nodes;
    };
    // With equal status each sink's partition keeps its connection: top holds both trees without
    // a_reg's input, 3 + 3 nodes, and a holds source, wire and sink, 3 nodes. Source and wire 7
    // are copied into both shares, hence 9 nodes from 7. In the third row top is recompiled and
    // drives the preserved a, so it keeps all three connections: 4 + 3. In the last row a keeps
    // the one into lut: 3 for top and 3 + 3 for a.
    const CASE cases[] = {
        {false, false, {d(top_reg), lut_input()}, {d(a_reg)}, 6, 3},
        {true, true, {d(top_reg), lut_input()}, {d(a_reg)}, 6, 3},
        {false, true, {d(top_reg), d(a_reg), lut_input()}, {}, 7, 0},
        {true, false, {d(top_reg)}, {d(a_reg), lut_input()}, 3, 6},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(::testing::Message() << "top preserved " << c.top_preserved << ", a preserved " << c.a_preserved);
        // Preserved means that the partition's DEFAULT state is read-only. Both are set in each
        // row, since the status from the row before would otherwise remain.
        KHD_UTILS::set_read_only_status(top->get_state(KHD_PARTITION::DEFAULT)->get_kdb_state(), c.top_preserved);
        KHD_UTILS::set_read_only_status(a->get_state(KHD_PARTITION::DEFAULT)->get_kdb_state(), c.a_preserved);
        std::unique_ptr<CDB_RE_ROUTING> top_routing(KHD_ROUTING_SPLITTER::get_routing_for_partition(top));
        std::unique_ptr<CDB_RE_ROUTING> a_routing(KHD_ROUTING_SPLITTER::get_routing_for_partition(a));
        // A share without connections is still an object with 0 nodes, as in the third row; null
        // is kept for a design without chip routing, tested at the end.
        ASSERT_NE(top_routing, nullptr);
        ASSERT_NE(a_routing, nullptr);
        EXPECT_TRUE(top_routing->is_consistent());
        EXPECT_TRUE(a_routing->is_consistent());
        // The share of a partition refers to the partition's own netlist.
        EXPECT_EQ(top_routing->m_atom_netlist, top->get_netlist());
        EXPECT_EQ(share_sinks(*top_routing, sinks), c.top_share);
        EXPECT_EQ(share_sinks(*a_routing, sinks), c.a_share);
        EXPECT_EQ(top_routing->live_count(), c.top_nodes);
        EXPECT_EQ(a_routing->live_count(), c.a_nodes);
    }
    design->get_state()->set_chip_db_entry(nullptr);
    EXPECT_EQ(KHD_ROUTING_SPLITTER::get_routing_for_partition(a), nullptr);
}

// A register on the routing keeps what it drives: in the share that holds both its data input and
// its output tree, the output stays paired below the input; the share of a partition that keeps
// neither holds nothing of them.
TEST_F(CompKhdRouting, ARegisterOnTheRoutingKeepsItsOutputTree) {
    CDB_RE_ROUTING_MODIFIER modifier(chip.get_routing(), "test");
    const CDB_ATOM_ITERM* data = d(top_reg);
    const CDB_ATOM_OTERM* output = top_reg->get_output_term_by_type(DB_OPORT_REGOUT);
    const CDB_ATOM_ITERM* lut_other_input = lut->get_input_term_by_type(DB_PORT_DATAB);
    // A third tree: top_reg's output drives wire 9, which leads to the second input of lut.
    modifier.insert_sink(modifier.append_child(modifier.insert_source(output), 9), lut_other_input);
    // The merge hangs the output's tree below the data input, so one tree now runs from lut
    // through the register and back to lut.
    ASSERT_TRUE(modifier.merge_at_routing_register(data, output));

    std::unique_ptr<CDB_RE_ROUTING> top_routing(KHD_ROUTING_SPLITTER::get_routing_for_partition(top));
    ASSERT_NE(top_routing, nullptr);
    EXPECT_TRUE(top_routing->is_consistent()) << top_routing->consistency_problem();
    // lut's tree with the register pair, its wire and the lut's sink (6), and a_reg's tree into the lut (3).
    EXPECT_EQ(top_routing->live_count(), 9u);
    // Up from the lut's sink: the register's wire, its output marked as the pair's lower node,
    // then the data input on lut's wire.
    std::vector<int32_t> path{top_routing->iterm_node(lut_other_input)};
    while (path.back() != CDB_RE_NONE && path.size() < 5) path.push_back(top_routing->nodes[path.back()].parent);
    // The path is cut at five entries, so it ends at wire 7 and doesn't reach lut's output: sink,
    // wire 9, register output, data input, wire 7.
    ASSERT_EQ(path.size(), 5u);
    ASSERT_NE(path[4], CDB_RE_NONE);
    // A wire's id is its number with CDB_RE_WIRE_BIT added, which sets wires apart from other
    // elements.
    EXPECT_EQ(top_routing->node_wire_gid(path[1]), 9u | CDB_RE_WIRE_BIT);
    EXPECT_EQ(top_routing->node_terminal(path[2]), output);
    EXPECT_TRUE(top_routing->is_marked(path[2]));
    EXPECT_EQ(top_routing->node_terminal(path[3]), data);
    EXPECT_EQ(top_routing->node_wire_gid(path[4]), 7u | CDB_RE_WIRE_BIT);

    std::unique_ptr<CDB_RE_ROUTING> a_routing(KHD_ROUTING_SPLITTER::get_routing_for_partition(a));
    ASSERT_NE(a_routing, nullptr);
    EXPECT_TRUE(a_routing->is_consistent()) << a_routing->consistency_problem();
    // Partition a keeps only the connection into a_reg. The register pair and the tree below it
    // belong to top, although they hang from the same wire 7 in the chip routing.
    EXPECT_EQ(a_routing->iterm_node(data), CDB_RE_NONE);
    EXPECT_EQ(a_routing->iterm_node(lut_other_input), CDB_RE_NONE);
    EXPECT_EQ(a_routing->term_node(output, CDB_ATOM_LOGICAL_PORT(output)), CDB_RE_NONE);
}

// The output tree of a register on a routing element, hung below its data input, is a tree of its
// own in the share of the partition that keeps its connections; a net without routing stays a source.
TEST_F(CompKhdRouting, ARegistersTreeBelowItsInputIsATreeOfItsOwn) {
    CDB_RE_ROUTING_MODIFIER modifier(chip.get_routing(), "test");
    // With a single argument the merge pairs the register's own input and output. The chip tree
    // now runs from lut through a_reg's input and output to wire 8 and back to lut.
    ASSERT_TRUE(modifier.merge_at_routing_register(a_reg));
    // A source with no wire below it, which the share must not drop.
    modifier.insert_source(top_reg->get_output_term_by_type(DB_OPORT_REGOUT));
    std::unique_ptr<CDB_RE_ROUTING> top_routing(KHD_ROUTING_SPLITTER::get_routing_for_partition(top));
    ASSERT_NE(top_routing, nullptr);
    EXPECT_TRUE(top_routing->is_consistent());
    const int32_t register_tree = top_routing->term_node(a_reg->get_output_term_by_type(DB_OPORT_REGOUT),
                                                         CDB_ATOM_LOGICAL_PORT(a_reg->get_output_term_by_type(DB_OPORT_REGOUT)));
    ASSERT_NE(register_tree, CDB_RE_NONE);
    // The input of a_reg goes to a's share, so in top's share its output has nothing to hang from
    // and becomes a root.
    EXPECT_EQ(top_routing->nodes[register_tree].parent, CDB_RE_NONE);
    EXPECT_NE(top_routing->iterm_node(lut_input()), CDB_RE_NONE);
    EXPECT_EQ(top_routing->iterm_node(d(a_reg)), CDB_RE_NONE);
    EXPECT_EQ(top_routing->live_count(), 3u + 3u + 1u);  // lut's tree, a_reg's tree, top_reg's lone source
}

// The records of a routing, tree by tree in root order and each tree in pre-order over the raw
// links: "<node> <parent> <element>[ marked]", a terminal by the label the test gave it.
std::vector<std::string> routing_records(const CDB_RE_ROUTING& routing, const std::map<const void*, std::string>& labels) {
    // The walk uses a stack. Siblings are linked from last to first, so pushing them in that order
    // makes the first one come off first, which gives pre-order without recursion.
    std::vector<std::string> records;
    std::vector<int32_t> pending;
    // Roots are chained like siblings, so the same trick puts the first root on top of the stack.
    for (int32_t root = routing.last_root(); root != CDB_RE_NONE; root = routing.nodes[root].prev_sibling) pending.push_back(root);
    while (!pending.empty()) {
        const int32_t node = pending.back();
        pending.pop_back();
        for (int32_t child = routing.nodes[node].last_child; child != CDB_RE_NONE; child = routing.nodes[child].prev_sibling)
            pending.push_back(child);
        const int32_t element = routing.nodes[node].value;
        // Wires are printed without their flag bit. A terminal is looked up by address with at(),
        // which throws if the test's map leaves it out; anything else is a virtual sink.
        const std::string text = cdb_re_is_wire_element(element) ? "w" + std::to_string(uint32_t(element) & ~CDB_RE_WIRE_BIT)
                                 : cdb_re_is_port_element(element) ? labels.at(routing.node_terminal(node))
                                                                   : "virtual";
        records.push_back(std::to_string(node) + " " + std::to_string(routing.nodes[node].parent) + " " + text +
                          (routing.is_marked(node) ? " marked" : ""));
    }
    return records;
}

// A share is laid out node for node as the partition's routing model holds it: trees in the order
// the walk of the chip routing meets their sources (from the last root down), each copied in
// pre-order, and a register's tree paired again below its data input.
TEST_F(CompKhdRouting, AShareIsLaidOutTreeByTreeInTheOrderOfTheWalk) {
    CDB_RE_ROUTING_MODIFIER modifier(chip.get_routing(), "test");
    const CDB_ATOM_OTERM* top_reg_out = top_reg->get_output_term_by_type(DB_OPORT_REGOUT);
    const CDB_ATOM_ITERM* lut_other_input = lut->get_input_term_by_type(DB_PORT_DATAB);
    // Made as a tree of its own with a real and a virtual sink, and joined to lut's tree by the
    // merge further down.
    const int32_t register_wire = modifier.append_child(modifier.insert_source(top_reg_out), 9);
    modifier.insert_sink(register_wire, lut_other_input);
    modifier.insert_virtual_sink(register_wire);
    // The fixture doesn't keep node numbers, so wire 7 is found again as the parent of top_reg's
    // input.
    const int32_t lut_wire = chip.get_routing()->nodes[chip.get_routing()->iterm_node(d(top_reg))].parent;
    ASSERT_TRUE(modifier.merge_at_routing_register(d(top_reg), top_reg_out));
    modifier.append_child(lut_wire, 10);  // a dangling wire
    const std::map<const void*, std::string> labels = {
        {lut->get_output_term_by_type(DB_OPORT_COMBOUT), "lut.q"}, {lut_input(), "lut.a"}, {lut_other_input, "lut.b"},
        {d(top_reg), "top_reg.d"}, {top_reg_out, "top_reg.q"}, {d(a_reg), "a_reg.d"},
        {a_reg->get_output_term_by_type(DB_OPORT_REGOUT), "a_reg.q"}};
    struct CASE {
        KHD_PARTITION* partition;
        std::vector<std::string> records;
    };
    // The walk begins at the last root, so a_reg's tree gets nodes 0 to 2, ahead of lut's. Next
    // come lut's own nodes 3 to 6, the dangling wire 10 being number 6, and then the register's
    // tree as 7 to 10, paired below node 5. The listing follows the links and not the numbers, so
    // 7 to 10 appear before 6. The input of a_reg is missing from top's list because a keeps it.
    const CASE cases[] = {
        {top,
         {"0 -1 a_reg.q", "1 0 w8", "2 1 lut.a",
          "3 -1 lut.q", "4 3 w7", "5 4 top_reg.d marked", "7 5 top_reg.q marked", "8 7 w9", "9 8 lut.b", "10 8 virtual",
          "6 4 w10"}},
        {a, {"0 -1 lut.q", "1 0 w7", "2 1 a_reg.d"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.partition->get_name());
        std::unique_ptr<CDB_RE_ROUTING> share(KHD_ROUTING_SPLITTER::get_routing_for_partition(c.partition));
        ASSERT_NE(share, nullptr);
        EXPECT_TRUE(share->is_consistent()) << share->consistency_problem();
        EXPECT_EQ(routing_records(*share, labels), c.records);
    }
}

TEST_F(CompKhdRouting, TheRoutingOfAPartitionIsThatOfItsRoutingModel) {
    // The chip routing already reaches a's register, yet this is false: a partition's routing is
    // read from a model in its state, not split off on demand.
    EXPECT_FALSE(a->has_routing());
    // Only the first of the three networks is given; it is the one read back as CRF below, while
    // BLC stays null.
    auto* model = new CDB_ROUTING_MODEL({new CDB_ROUTING_MODEL::FOREST(), nullptr, nullptr});
    model->set_netlist(a->get_netlist());
    // The splitter returns a routing that the caller owns. Elsewhere a unique_ptr holds it; here
    // it is handed to the model.
    model->set_routing(KHD_ROUTING_SPLITTER::get_routing_for_partition(a));
    model->set_path(design->get_model_path(*a, KHD_PARTITION::DEFAULT, "routing"));
    a->get_state(KHD_PARTITION::DEFAULT)->get_kdb_state().add_model(model);
    EXPECT_EQ(a->get_routing(), model->get_routing());

    model->get_presslack().add({7u | CDB_RE_WIRE_BIT, -20, 15});
    model->set_tile_settings({CDB_PWR_TILE_SETTING_HIGH});
    std::unique_ptr<KDB_MODEL> copy = model->clone();
    auto* routing_copy = dynamic_cast<CDB_ROUTING_MODEL*>(copy.get());
    ASSERT_NE(routing_copy, nullptr);
    // The clone must have its own routing and network objects. Parts that the model lacks stay
    // null in the clone, and slack records and tile settings are carried over.
    EXPECT_NE(routing_copy->get_routing(), model->get_routing());
    EXPECT_NE(routing_copy->get_network(CDB_ROUTING_MODEL::CRF), nullptr);
    EXPECT_NE(routing_copy->get_network(CDB_ROUTING_MODEL::CRF), model->get_network(CDB_ROUTING_MODEL::CRF));
    EXPECT_EQ(routing_copy->get_network(CDB_ROUTING_MODEL::BLC), nullptr);
    EXPECT_EQ(routing_copy->get_tile_settings()->size(), 1u);
    EXPECT_EQ(routing_copy->get_tile_usage(), nullptr);
    EXPECT_EQ(routing_copy->get_presslack().size(), 1u);
}

TEST(CdbRePresslack, MergeKeepsTheFirstRecordOfEachHeldWire) {
    CDB_RE_PRESSLACK_CONTAINER first, second;
    first.add({0x80000007u, -5, 1});
    first.add({0x80000009u, -6, 2});
    second.add({0x80000007u, -50, 10});
    second.add({0x80000008u, -7, 3});
    // The null container is skipped, and without a chip routing no record is filtered out. Wire 7
    // is in both containers and keeps the first one's values; the second adds only wire 8, placed
    // after the first's records.
    const CDB_RE_PRESSLACK_CONTAINER merged = CDB_RE_PRESSLACK_UTIL::merge_partition_slacks({&first, nullptr, &second}, nullptr);
    EXPECT_EQ(std::vector<CDB_RE_PRESSLACK>(merged.begin(), merged.end()),
              (std::vector<CDB_RE_PRESSLACK>{{0x80000007u, -5, 1}, {0x80000009u, -6, 2}, {0x80000008u, -7, 3}}));

    CDB_ATOM_NETLIST netlist("top");
    CDB_ATOM_NODE* lut = add_atom(&netlist, CDB_ATOM_TYPE_LCELL_COMB, "lut");
    CDB_RE_ROUTING chip;
    chip.attach_atom_netlist(&netlist);
    CDB_RE_ROUTING_MODIFIER modifier(&chip, "test");
    // This chip routing uses wire 8 alone, so the merge below drops the records of wires 7 and 9.
    modifier.append_child(modifier.insert_source(lut->get_output_term_by_type(DB_OPORT_COMBOUT)), 8);
    const CDB_RE_PRESSLACK_CONTAINER held = CDB_RE_PRESSLACK_UTIL::merge_partition_slacks({&first, &second}, &chip);
    const std::vector<CDB_RE_PRESSLACK> expected{{0x80000008u, -7, 3}};
    EXPECT_EQ(std::vector<CDB_RE_PRESSLACK>(held.begin(), held.end()), expected);
}

}  // namespace
