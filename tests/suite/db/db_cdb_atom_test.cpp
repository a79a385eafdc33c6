// The atom netlist's edits, ids, names and hierarchy links.
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_dynamic.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_atom_kdb_model.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The netlist takes over the atom, so the returned pointer is only borrowed until the atom is
// deleted, released or removed. The flag true gives the atom its usual terminals, which is why the
// tests can look up ports such as DB_PORT_D without adding them.
CDB_ATOM_NODE* add_atom(CDB_ATOM_NETLIST* netlist, CDB_ATOM_TYPE type, const std::string& name) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
    atom->set_instance_name(name);
    netlist->add_node(atom);
    return atom;
}

// Lists the sinks in the order the raw fanout chain gives them, which the tests compare with the
// order of connection. An atom with two terminals on this output would appear twice.
std::vector<std::string> fanout_names(CDB_ATOM_OTERM* oterm) {
    std::vector<std::string> names;
    for (CDB_ATOM_ITERM* t = oterm->begin_raw_iterm_fanout(); t != oterm->end_raw_iterm_fanout();
         t = t->get_next_fanout(CDB_TRAVERSE_RAW)) {
        names.push_back(t->get_my_node()->get_instance_name());
    }
    return names;
}

// The atom's driver array entry beside the terminal's input slot.
CDB_ATOM_NODE* driver_slot_of(const CDB_ATOM_ITERM* iterm) {
    // Input slots and driver slots run in parallel, so the terminal's position in one is the index
    // into the other. The terminal must still be held by its atom: otherwise find returns the end
    // and the index lies past the last driver slot.
    const auto& slots = iterm->get_my_node()->iterm_slots();
    const auto slot = std::find(slots.begin(), slots.end(), iterm) - slots.begin();
    return iterm->get_my_node()->driver_slots()[size_t(slot)];
}

TEST(CdbAtomNetlist, ConnectDisconnectAndDeleteKeepFanoutListsWhole) {
    CDB_ATOM_NETLIST netlist("top");
    CDB_ATOM_NODE* driver = add_atom(&netlist, CDB_ATOM_TYPE_LCELL_COMB, "driver");
    CDB_ATOM_NODE* other = add_atom(&netlist, CDB_ATOM_TYPE_LCELL_COMB, "other");
    std::vector<CDB_ATOM_NODE*> sinks;
    for (const char* name : {"s0", "s1", "s2", "s3"}) {
        sinks.push_back(add_atom(&netlist, CDB_ATOM_TYPE_FF, name));
        netlist.connect(sinks.back()->get_input_term_by_type(DB_PORT_D), driver->get_single_oterm());
    }
    CDB_ATOM_OTERM* out = driver->get_single_oterm();
    EXPECT_EQ(fanout_names(out), (std::vector<std::string>{"s0", "s1", "s2", "s3"}));

    netlist.disconnect(sinks[1]->get_input_term_by_type(DB_PORT_D));  // middle
    // Connecting a terminal that already has a source moves it: no disconnect comes first, and s0
    // has to leave the old driver's list by itself.
    netlist.connect(sinks[0]->get_input_term_by_type(DB_PORT_D), other->get_single_oterm());  // first moves
    netlist.delete_node(sinks[3]);  // last
    // Of s0 to s3, s1 was disconnected, s0 moved to the other driver and s3 was deleted, so the
    // list must close up around s2 from both sides.
    EXPECT_EQ(fanout_names(out), std::vector<std::string>{"s2"});
    EXPECT_EQ(out->get_raw_fanout_count(), 1u);
    EXPECT_EQ(sinks[0]->get_input_term_by_type(DB_PORT_D)->get_source(CDB_TRAVERSE_THIS_NETLIST),
              other->get_single_oterm());

    // Deleting a driver leaves its sinks in the netlist with their inputs unconnected. Six atoms
    // were added, and s3 and the driver are gone, which leaves four.
    netlist.delete_node(driver);
    EXPECT_FALSE(sinks[2]->get_input_term_by_type(DB_PORT_D)->is_connected());
    EXPECT_EQ(netlist.size(), 4u);
    EXPECT_EQ(netlist.sanity_check(), "");
}

// The loads of each output (in connection order) and each input's driver atom, after a long run of
// connects, moves and disconnects that empties, refills and closes up the load arrays.
TEST(CdbAtomNetlist, LoadArraysAndDriverSlotsFollowEveryEdit) {
    CDB_ATOM_NETLIST netlist("top");
    const std::vector<CDB_ATOM_NODE*> drivers{add_atom(&netlist, CDB_ATOM_TYPE_LCELL_COMB, "a"),
                                              add_atom(&netlist, CDB_ATOM_TYPE_LCELL_COMB, "b")};
    std::vector<CDB_ATOM_NODE*> sinks;
    for (int i = 0; i < 40; ++i) sinks.push_back(add_atom(&netlist, CDB_ATOM_TYPE_FF, "s" + std::to_string(i)));
    const auto d_of = [](CDB_ATOM_NODE* sink) { return sink->get_input_term_by_type(DB_PORT_D); };
    // A plain model of the two load lists, edited in step with the netlist and compared with it
    // after each step.
    std::vector<std::vector<std::string>> expected(2);
    // The fixed seed makes the run repeatable, so a failure reported with its step number comes
    // back at the same step.
    std::minstd_rand random(43);
    for (int step = 0; step < 3000; ++step) {
        CDB_ATOM_NODE* sink = sinks[random() % sinks.size()];
        const size_t target = random() % 3;  // 0 and 1 connect to that driver, 2 disconnects
        // The sink leaves both lists even when it is about to join the same driver again, because
        // a reconnected load goes to the end. With loads s0, s1, s2, connecting s1 to that driver
        // once more must give s0, s2, s1.
        for (auto& loads : expected) std::erase(loads, sink->get_instance_name());
        if (target < 2) {
            netlist.connect(d_of(sink), drivers[target]->get_single_oterm());
            expected[target].push_back(sink->get_instance_name());
        } else {
            // The sink drawn here may have no source, as all of them do at the start, so
            // disconnecting has to accept an unconnected terminal and leave its driver slot null.
            netlist.disconnect(d_of(sink));
        }
        // ASSERT rather than EXPECT: later steps build on this state, so after the first mismatch
        // the rest would only repeat the failure.
        ASSERT_EQ(driver_slot_of(d_of(sink)), target < 2 ? drivers[target] : nullptr) << step;
        for (size_t d = 0; d < 2; ++d) {
            ASSERT_EQ(fanout_names(drivers[d]->get_single_oterm()), expected[d]) << step;
            ASSERT_EQ(drivers[d]->get_single_oterm()->get_raw_fanout_count(), expected[d].size()) << step;
        }
        // The check of the whole netlist runs at steps 0, 100, 200 and so on up to 2900; the
        // cheaper comparisons above run at each step.
        if (step % 100 == 0) ASSERT_EQ(netlist.sanity_check(), "") << step;
    }

    // Moving every load while walking them, the next one taken before the move, moves them all
    // in order.
    CDB_ATOM_OTERM* from = drivers[0]->get_single_oterm();
    CDB_ATOM_OTERM* to = drivers[1]->get_single_oterm();
    for (CDB_ATOM_ITERM *load = from->begin_raw_iterm_fanout(), *next = nullptr; load != nullptr; load = next) {
        // The move puts the load at the end of the other output's list, where nothing follows it.
        // Asking for the next load only after connect would therefore end the walk after one move.
        next = load->get_next_fanout(CDB_TRAVERSE_RAW);
        netlist.connect(load, to);
    }
    // The moved loads line up behind those the second driver already had, in their old order.
    expected[1].insert(expected[1].end(), expected[0].begin(), expected[0].end());
    EXPECT_FALSE(from->has_fanout());
    EXPECT_EQ(fanout_names(to), expected[1]);

    // A logic cell's inputs: one driver slot per input slot, emptied with the input or the driver.
    CDB_ATOM_NODE* lut = add_atom(&netlist, CDB_ATOM_TYPE_LCELL_COMB, "lut");
    netlist.connect(lut->get_input_term_by_type(DB_PORT_DATAA), from);
    netlist.connect(lut->get_input_term_by_type(DB_PORT_DATAC), to);
    // Held by reference, so the counts below see the edits made after this line.
    const auto& driver_slots = lut->driver_slots();
    const auto unconnected = [&] { return size_t(std::count(driver_slots.begin(), driver_slots.end(), nullptr)); };
    ASSERT_EQ(driver_slots.size(), lut->iterm_slots().size());
    EXPECT_EQ(driver_slot_of(lut->get_input_term_by_type(DB_PORT_DATAA)), drivers[0]);
    EXPECT_EQ(driver_slot_of(lut->get_input_term_by_type(DB_PORT_DATAC)), drivers[1]);
    // Only DATAA and DATAC have a driver, so all slots but two are null.
    EXPECT_EQ(unconnected(), driver_slots.size() - 2);
    // Deleting a connected input must also clear its driver slot; a stale entry would still name
    // the first driver. The driver on DATAC is then the only one left.
    lut->delete_iterm(lut->get_input_term_by_type(DB_PORT_DATAA));
    EXPECT_EQ(unconnected(), driver_slots.size() - 1);
    netlist.delete_node(drivers[1]);
    EXPECT_EQ(unconnected(), driver_slots.size());
    // After the move above, the second driver held all the connected sinks, so deleting it has to
    // reach the driver slot of each one. A slot missed here would point to a deleted atom.
    for (CDB_ATOM_NODE* sink : sinks) EXPECT_EQ(driver_slot_of(d_of(sink)), nullptr);
    EXPECT_EQ(netlist.sanity_check(), "");
}

TEST(CdbAtomNetlist, EditsOfAnUnmodifiableNetlistAreRefused) {
    CDB_ATOM_NETLIST netlist("top");
    CDB_ATOM_NODE* lut = add_atom(&netlist, CDB_ATOM_TYPE_LCELL_COMB, "lut");
    CDB_ATOM_NODE* ff = add_atom(&netlist, CDB_ATOM_TYPE_FF, "ff");
    // The atoms have to be added before this call, since adding is itself one of the edits refused
    // afterwards.
    netlist.set_modifiable(false);
    EXPECT_FALSE(lut->is_modifiable());
    // The second argument is the text of the condition that has to fail, so the test also tells
    // which check refused the edit. Rewording that condition in the netlist means changing it
    // here.
    EXPECT_INTERNAL_ERROR(netlist.connect(ff->get_input_term_by_type(DB_PORT_D), lut->get_single_oterm()),
                          "m_modifiable");
    EXPECT_INTERNAL_ERROR(netlist.delete_node(lut), "m_modifiable");
    // A refused atom does not pass to the netlist, so the test keeps it in a unique_ptr.
    const std::unique_ptr<CDB_ATOM_NODE> refused(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, false));
    EXPECT_INTERNAL_ERROR(netlist.add_node(refused.get()), "m_modifiable");
    // Adding a terminal goes through the atom and not the netlist, so the refusal comes from the
    // atom's own check, which follows the state of its netlist.
    EXPECT_INTERNAL_ERROR(lut->add_iterm(DB_PORT_CARRY_IN), "is_modifiable()");
    // The refusals must come before any change: the input is still free and both atoms are still
    // there.
    EXPECT_FALSE(ff->get_input_term_by_type(DB_PORT_D)->is_connected());
    EXPECT_EQ(netlist.size(), 2u);
}

TEST(CdbAtomNetlist, ConnectionsStayInsideOneNetlist) {
    CDB_ATOM_NETLIST top("top");
    CDB_ATOM_NETLIST* child = top.create_owned_netlist("child");
    CDB_ATOM_NODE* outside = add_atom(&top, CDB_ATOM_TYPE_LCELL_COMB, "outside");
    CDB_ATOM_NODE* inside = add_atom(child, CDB_ATOM_TYPE_FF, "inside");
    // The input lies in child and passes, but the output's atom belongs to top. A signal crosses
    // the boundary through port atoms and a blackbox instead, as in the next test.
    EXPECT_INTERNAL_ERROR(child->connect(inside->get_input_term_by_type(DB_PORT_D), outside->get_single_oterm()),
                          "oterm->get_my_node()->m_netlist == this");
}

TEST(CdbAtomNetlist, SourcesFollowTheHierarchyInModeOne) {
    CDB_ATOM_NETLIST top("top");
    CDB_ATOM_NETLIST* child = top.create_owned_netlist("child");
    CDB_ATOM_NODE* port_in = cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, 0, "d");
    CDB_ATOM_NODE* port_out = cdb_create_port(child, CDB_ATOM_TYPE_PORT_OUT, 0, "q");
    CDB_ATOM_NODE* reg = add_atom(child, CDB_ATOM_TYPE_FF, "reg");
    // Seen from inside child, an input port is a source and has an output terminal, while an
    // output port is a load and has an input terminal.
    child->connect(reg->get_input_term_by_type(DB_PORT_D), port_in->get_single_oterm());
    child->connect(port_out->get_single_iterm(), reg->get_single_oterm());

    CDB_ATOM_NODE* lut = add_atom(&top, CDB_ATOM_TYPE_LCELL_COMB, "lut");
    // The box has one input standing for port d and one output standing for port q; the
    // equivalence checks below confirm the pairing.
    CDB_ATOM_BLACKBOX* box = cdb_create_blackbox(&top, child, "box");
    CDB_ATOM_NODE* sink = add_atom(&top, CDB_ATOM_TYPE_FF, "sink");
    top.connect(box->get_single_iterm(), lut->get_single_oterm());
    top.connect(sink->get_input_term_by_type(DB_PORT_D), box->get_single_oterm());

    CDB_ATOM_ITERM* reg_d = reg->get_input_term_by_type(DB_PORT_D);
    EXPECT_EQ(reg_d->get_source(CDB_TRAVERSE_THIS_NETLIST), port_in->get_single_oterm());
    // The hierarchy mode goes on where the plain one stops: from the register to port d, out
    // through the box's input, and on to the lut that drives it.
    EXPECT_EQ(reg_d->get_source(CDB_TRAVERSE_HIERARCHY), lut->get_single_oterm());
    CDB_ATOM_ITERM* sink_d = sink->get_input_term_by_type(DB_PORT_D);
    EXPECT_EQ(sink_d->get_source(CDB_TRAVERSE_THIS_NETLIST), box->get_single_oterm());
    // The same way inwards: from the box's output to port q inside child, and on to the register
    // that drives it.
    EXPECT_EQ(sink_d->get_source(CDB_TRAVERSE_HIERARCHY), reg->get_single_oterm());
    // Crossing the boundary changes the kind of terminal: the output of an input port matches an
    // input of the box, and the input of an output port matches an output of the box.
    EXPECT_EQ(cdb_hier_get_equivalent_iterm(port_in->get_single_oterm()), box->get_single_iterm());
    EXPECT_EQ(cdb_hier_get_equivalent_oterm(port_out->get_single_iterm()), box->get_single_oterm());

    // Only the connection outside the box is cut. The register is still wired to port d, yet the
    // walk through the hierarchy now finds no driver.
    top.disconnect(box->get_single_iterm());
    EXPECT_EQ(reg_d->get_source(CDB_TRAVERSE_HIERARCHY), nullptr);
    EXPECT_EQ(reg->get_string_hpath(), "box|reg");
    EXPECT_EQ(child->get_parent_blackbox(), box);
    // The top holds lut, box and sink. The hierarchy count adds the two ports and the register of
    // child: 3 + 3 = 6, with the box itself counted.
    EXPECT_EQ(top.size(CDB_TRAVERSE_THIS_NETLIST), 3u);
    EXPECT_EQ(top.size(CDB_TRAVERSE_HIERARCHY), 6u);
}

TEST(CdbAtomNetlist, IdsAreProcessWideAndLookedUpPerNetlist) {
    // The counter is shared by the whole process, so without the reset the ids would depend on the
    // tests run before this one.
    CDB_ATOM_NODE::reset_id_counter(100);
    CDB_ATOM_NETLIST netlist("top");
    CDB_ATOM_NODE* first = add_atom(&netlist, CDB_ATOM_TYPE_FF, "first");
    CDB_ATOM_NODE* second = add_atom(&netlist, CDB_ATOM_TYPE_FF, "second");
    EXPECT_EQ(first->get_id(), 100u);
    EXPECT_EQ(second->get_id(), 101u);
    EXPECT_EQ(netlist.get_atom_by_id(101), second);
    // Atoms with id 7 may exist elsewhere in the process, but the look-up answers for this netlist
    // only and gives null.
    EXPECT_EQ(netlist.get_atom_by_id(7), nullptr);

    CDB_ATOM_NODE* copy = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, false);
    // The id 101 already belongs to second in this netlist, so the table refuses the insertion.
    // The copy then stays with the test, which deletes it.
    copy->set_id(101);
    EXPECT_INTERNAL_ERROR(netlist.add_node(copy), "m_by_id.insert(node->get_id(), node).second");
    delete copy;

    CDB_ATOM_NODE::set_id_manipulation_forbidden(true);
    EXPECT_INTERNAL_ERROR(CDB_ATOM_NODE::reset_id_counter(0), "!is_id_manipulation_forbidden()");
    // The ban holds for the whole process and not for one netlist, so it must be lifted again or
    // later tests that reset the counter would fail.
    CDB_ATOM_NODE::set_id_manipulation_forbidden(false);
}

TEST(CdbAtomNetlist, RemoveFlaggedNodesTakesOutMarkedAtomsOnly) {
    CDB_ATOM_NETLIST netlist("top");
    CDB_ATOM_NODE* keep = add_atom(&netlist, CDB_ATOM_TYPE_LCELL_COMB, "keep");
    CDB_ATOM_NODE* drop = add_atom(&netlist, CDB_ATOM_TYPE_FF, "drop");
    // Read beforehand so that the look-up below does not depend on the atom after its removal.
    const uint32_t drop_id = drop->get_id();
    netlist.connect(drop->get_input_term_by_type(DB_PORT_D), keep->get_single_oterm());
    // The mark is what selects an atom for removal; keep has none set and stays.
    drop->set_mark(1);
    netlist.remove_flagged_nodes();
    EXPECT_EQ(netlist.size(), 1u);
    EXPECT_EQ(netlist.get_atom_by_id(drop_id), nullptr);
    // Removal cuts the connection on both sides: the remaining driver loses its load, and the
    // removed register's input becomes free.
    EXPECT_FALSE(keep->has_fanout());
    EXPECT_FALSE(drop->get_input_term_by_type(DB_PORT_D)->is_connected());
    EXPECT_EQ(netlist.sanity_check(), "");
    delete drop;  // the caller's to delete
}

// An atom added before another takes that place in the list; with none it goes to the end.
TEST(CdbAtomNetlist, AnAtomCanBeAddedBeforeAnother) {
    CDB_ATOM_NETLIST netlist("top");
    CDB_ATOM_NODE* a = add_atom(&netlist, CDB_ATOM_TYPE_FF, "a");
    CDB_ATOM_NODE* b = add_atom(&netlist, CDB_ATOM_TYPE_FF, "b");
    CDB_ATOM_NODE* c = add_atom(&netlist, CDB_ATOM_TYPE_FF, "c");
    const auto names = [&] {
        std::vector<std::string> order;
        for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_THIS_NETLIST)) order.push_back(atom->get_instance_name());
        return order;
    };
    // Releasing b leaves a, c, and adding it before c restores a, b, c. The position is given by
    // an atom that must itself still be in the list.
    netlist.add_node(netlist.release_node(b), c);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
    // Adding before the first atom has to move the start of the list: a, b becomes c, a, b.
    netlist.add_node(netlist.release_node(c), a);
    EXPECT_EQ(names(), (std::vector<std::string>{"c", "a", "b"}));
    netlist.add_node(netlist.release_node(c), nullptr);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
    // Release takes the atom out of the id table as well, so two rounds of releasing and adding
    // must end with c found under its old id.
    EXPECT_EQ(netlist.get_atom_by_id(c->get_id()), c);
    EXPECT_EQ(netlist.sanity_check(), "");
}

TEST(CdbAtomNetlist, DisconnectFromSourceKeepsTheStateUntilConnectedAgain) {
    CDB_ATOM_NETLIST netlist("top");
    CDB_ATOM_NODE* driver = add_atom(&netlist, CDB_ATOM_TYPE_LCELL_COMB, "driver");
    CDB_ATOM_NODE* reg = add_atom(&netlist, CDB_ATOM_TYPE_FF, "reg");
    CDB_ATOM_ITERM* d = reg->get_input_term_by_type(DB_PORT_D);
    netlist.connect(d, driver->get_single_oterm());
    // The given state is stored along with the disconnection, so an input left open on purpose can
    // be told from others. The driver's load list is updated as in a plain disconnect.
    d->disconnect_from_source(CDB_NET_ITERM::DISCONNECTED_TIED);
    EXPECT_FALSE(d->is_connected());
    EXPECT_FALSE(driver->has_fanout());
    EXPECT_EQ(d->get_connect_state(), CDB_NET_ITERM::DISCONNECTED_TIED);
    // A new connection replaces the stored state; otherwise the input would have a source and
    // still report itself as tied.
    netlist.connect(d, driver->get_single_oterm());
    EXPECT_EQ(d->get_connect_state(), CDB_NET_ITERM::CONNECTED);
    EXPECT_EQ(netlist.sanity_check(), "");
}

TEST(CdbAtomNetlist, ConstantsAndSettings) {
    CDB_ATOM_NETLIST netlist("top");
    EXPECT_EQ(netlist.find_gnd_oterm(), nullptr);  // the look-up makes nothing
    EXPECT_EQ(netlist.size(), 0u);
    // Unlike the find call above, this one makes the ground atom when there is none. Further calls
    // return the same terminal, so a netlist gets one ground atom however often it is asked.
    CDB_ATOM_OTERM* gnd = netlist.get_gnd_oterm();
    EXPECT_EQ(netlist.get_gnd_oterm(), gnd);
    EXPECT_EQ(netlist.find_gnd_oterm(), gnd);
    EXPECT_EQ(gnd->get_my_node()->get_atom_type(), CDB_ATOM_TYPE_GND);
    EXPECT_NE(netlist.get_vcc_oterm(), gnd);

    CDB_ATOM_NODE* reg = add_atom(&netlist, CDB_ATOM_TYPE_FF, "reg");
    reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
    EXPECT_TRUE(reg->has_setting(CDB_SETTING_REGISTER_ZIPI));
    reg->set_bit(42);
    EXPECT_TRUE(reg->get_bit(42));
    EXPECT_FALSE(reg->get_bit(41));
    EXPECT_INTERNAL_ERROR(reg->set_bit(64), "bit_is_legal(bit)");

    CDB_LUTMASK mask;
    // Two inputs make four table entries of one bit each. The low four bits of the given value are
    // 1000, so 0x8 is left and the equality below does not depend on stray upper bits.
    mask.set_value(2, 0xFFFF'FFFF'FFFF'FFF8u);  // only the low four bits belong to two inputs
    EXPECT_EQ(mask.get_value(), 0x8u);
    CDB_ATOM_DYNAMIC::set_lutmask(reg, mask);
    EXPECT_EQ(CDB_ATOM_DYNAMIC::get_lutmask(reg), mask);
    uint64_t value = 0;
    const KSYM frequency = KSYM::use(KSYM_NAMESPACE_CGA_PARAM, "REQUEST_CLK_FREQ");
    // A parameter that was not set is reported by the return value, so callers need not guess it
    // from the number.
    EXPECT_FALSE(CDB_ATOM_DYNAMIC::get_uint_parameter_value(reg, frequency, &value));
    CDB_ATOM_DYNAMIC::set_uint_parameter_value(reg, frequency, 77);
    EXPECT_TRUE(CDB_ATOM_DYNAMIC::get_uint_parameter_value(reg, frequency, &value));
    EXPECT_EQ(value, 77u);
}

// Terminal usages beside the port type, counted fanout, the main outputs and pad directions.
TEST(CdbAtomNetlist, TerminalUsagesFanoutCountsMainOutputsAndPads) {
    CDB_ATOM_NETLIST netlist("top");
    CDB_ATOM_NODE* lut = add_atom(&netlist, CDB_ATOM_TYPE_LCELL_COMB, "lut");
    CDB_ATOM_ITERM* input = lut->get_input_term_by_type(DB_PORT_DATAA);
    EXPECT_TRUE(input->is_used_as(DB_PORT_DATAA));
    EXPECT_FALSE(input->is_used_as(DB_PORT_WIDE_LUT_IN));
    input->add_usage(DB_PORT_WIDE_LUT_IN);
    EXPECT_TRUE(input->is_used_as(DB_PORT_WIDE_LUT_IN));
    EXPECT_TRUE(input->is_used_as(DB_PORT_DATAA));
    CDB_ATOM_OTERM* output = lut->get_output_term_by_type(DB_OPORT_COMBOUT);
    EXPECT_FALSE(output->get_any_usage_as(DB_OPORT_SUMOUT));
    // Without an argument the call returns one usage as a number: the port type while nothing was
    // added, and the added usage once there is one. The port type still counts when asked for by
    // name.
    EXPECT_EQ(output->get_any_usage_as<uint32_t>(), uint32_t(DB_OPORT_COMBOUT));
    output->add_usage(DB_OPORT_SUMOUT);
    EXPECT_TRUE(output->get_any_usage_as(DB_OPORT_SUMOUT));
    EXPECT_TRUE(output->get_any_usage_as(DB_OPORT_COMBOUT));
    EXPECT_EQ(output->get_any_usage_as<uint32_t>(), uint32_t(DB_OPORT_SUMOUT));

    for (uint32_t loads = 0; loads < 3; ++loads) {
        SCOPED_TRACE(loads);
        for (uint32_t count = 0; count < 3; ++count) {
            EXPECT_EQ(output->has_fanout_exactly(count, CDB_TRAVERSE_THIS_NETLIST), count == loads);
            EXPECT_EQ(output->has_fanout_less_than(count, CDB_TRAVERSE_THIS_NETLIST), loads < count);
        }
        // The new load is connected after the checks, so in each round the output has exactly as
        // many loads as the loop variable says. The sinks share the name "r", which the netlist
        // accepts.
        netlist.connect(add_atom(&netlist, CDB_ATOM_TYPE_FF, "r")->get_input_term_by_type(DB_PORT_D), output);
    }

    CDB_ATOM_NODE* reg = add_atom(&netlist, CDB_ATOM_TYPE_FF, "reg");
    // Created without terminals, so the test decides the order of the outputs. The carry output
    // comes first and is preferred only until a combinational one exists, which shows that the
    // choice goes by port type and not by position.
    CDB_ATOM_NODE* carry_first = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, false);
    netlist.add_node(carry_first);
    carry_first->add_oterm(DB_OPORT_CARRY_OUT);
    EXPECT_EQ(carry_first->get_preferred_oterm()->get_port_type(), DB_OPORT_CARRY_OUT);  // no combinational output
    carry_first->add_oterm(DB_OPORT_COMBOUT);
    EXPECT_EQ(carry_first->get_preferred_oterm()->get_port_type(), DB_OPORT_COMBOUT);
    EXPECT_EQ(reg->get_primary_oterm(), reg->get_output_term_by_type(DB_OPORT_REGOUT));
    EXPECT_EQ(lut->get_primary_oterm(), output);

    CDB_ATOM_NODE* in_pad = add_atom(&netlist, CDB_ATOM_TYPE_IO_PAD, "in_pad");
    // Both pads are the same type with the same input connected; what differs is the driver. An
    // input port makes the first an input pad, and an output buffer makes the second an output
    // pad.
    netlist.connect(in_pad->get_input_term_by_type(DB_PORT_PAD_IN), cdb_create_port(&netlist, CDB_ATOM_TYPE_PORT_IN, 0, "pin")->get_single_oterm());
    CDB_ATOM_NODE* out_pad = add_atom(&netlist, CDB_ATOM_TYPE_IO_PAD, "out_pad");
    netlist.connect(out_pad->get_input_term_by_type(DB_PORT_PAD_IN), add_atom(&netlist, CDB_ATOM_TYPE_IO_OBUF, "obuf")->get_preferred_oterm());
    EXPECT_TRUE(in_pad->is_input_pad());
    EXPECT_FALSE(out_pad->is_input_pad());
    EXPECT_FALSE(out_pad->is_bidir());
    // The direction both ways comes from the setting alone; no connection of the pad is changed.
    out_pad->add_setting(CDB_SETTING_IO_BIDIR);
    EXPECT_TRUE(out_pad->is_bidir());
    EXPECT_FALSE(reg->is_input_pad());

    // A copy of the netlist keeps the usages and the configuration-memory table; a copy of a
    // preserved netlist is modifiable, as it belongs to no read-only state.
    netlist.set_cfm("mif", "init.mif");
    netlist.set_modifiable(false);
    const std::unique_ptr<CDB_ATOM_NETLIST> copy = cdb_copy_netlist_keeping_ids(netlist);
    EXPECT_TRUE(copy->is_modifiable());
    // The copy keeps the ids, so the original's id finds the matching atom in it.
    const CDB_ATOM_NODE* copied = copy->get_atom_by_id(lut->get_id());
    EXPECT_TRUE(copied->get_input_term_by_type(DB_PORT_DATAA)->is_used_as(DB_PORT_WIDE_LUT_IN));
    EXPECT_TRUE(copied->get_output_term_by_type(DB_OPORT_COMBOUT)->get_any_usage_as(DB_OPORT_SUMOUT));
    EXPECT_EQ(copy->get_cfm_table(), netlist.get_cfm_table());
}

}  // namespace
