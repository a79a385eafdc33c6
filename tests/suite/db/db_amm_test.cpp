// The atom-modification utility: edits, refusals and the callbacks.
#include "db/db_amm.h"
#include "db/db_cdb_atom_factory.h"

#include <gtest/gtest.h>

namespace {

// A small netlist is edited through AMM_ATOM_MOD_UTILITY, and each edit is judged twice: by the
// connections it leaves and by the events it reports. The utility calls the registered RECORDER,
// which appends to a vector held by the test, so expected events can be compared as a whole list,
// order included. Refused edits must return false or null and add no event. Later tests take the
// same edits across the boundary of a child netlist.
struct EVENT {
    std::string atom;
    AMM_MODIFICATION_KIND kind;
    bool operator==(const EVENT&) const = default;
};

// The recorder keeps bare pointers to the test's variables and writes through one of them in its
// destructor, so both variables must outlive the utility that owns it.
struct RECORDER : AMM_UTILITY_CALLBACK {
    RECORDER(std::vector<EVENT>* events, bool* destroyed) : m_events(events), m_destroyed(destroyed) {}
    ~RECORDER() override { *m_destroyed = true; }
    // The name is copied during the call because an atom reported as AMM_ATOM_DELETED may be gone
    // by the time the events are compared.
    void on_atom_modified(CDB_ATOM_NODE* atom, AMM_MODIFICATION_KIND kind) override { m_events->push_back({atom->get_instance_name(), kind}); }
    std::vector<EVENT>* m_events;
    bool* m_destroyed;
};

CDB_ATOM_NODE* add_atom(CDB_ATOM_NETLIST& netlist, CDB_ATOM_TYPE type, const std::string& name) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
    atom->set_instance_name(name);
    netlist.add_node(atom);
    return atom;
}

// lut drives r1 and r2 (same clock), other drives r3; r1 and r2 feed sink1 and sink2.
struct DbAmm : ::testing::Test {
    DbAmm() {
        // All three registers share a clock, which leaves the data source as the difference that
        // decides whether two of them can merge. The connections are made on the netlist itself,
        // so they are not edits of the utility.
        for (CDB_ATOM_NODE* reg : {r1, r2, r3}) netlist.connect(reg->get_input_term_by_type(DB_PORT_CLK), clk->get_single_oterm());
        netlist.connect(r1->get_input_term_by_type(DB_PORT_D), lut->get_single_oterm());
        netlist.connect(r2->get_input_term_by_type(DB_PORT_D), lut->get_single_oterm());
        netlist.connect(r3->get_input_term_by_type(DB_PORT_D), other->get_single_oterm());
        netlist.connect(sink1->get_input_term_by_type(DB_PORT_DATAA), r1->get_single_oterm());
        netlist.connect(sink2->get_input_term_by_type(DB_PORT_DATAA), r2->get_single_oterm());
        // Registering passes ownership to the utility, so nothing here deletes the recorder.
        amu.register_callback(new RECORDER(&events, &destroyed));
    }
    // Members are initialised in declaration order, and the add_atom() calls below need a finished
    // netlist.
    CDB_ATOM_NETLIST netlist{"top"};
    CDB_ATOM_NODE* clk = add_atom(netlist, CDB_ATOM_TYPE_CLKBUF, "clk");
    CDB_ATOM_NODE* lut = add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB, "lut");
    CDB_ATOM_NODE* other = add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB, "other");
    CDB_ATOM_NODE* r1 = add_atom(netlist, CDB_ATOM_TYPE_FF, "r1");
    CDB_ATOM_NODE* r2 = add_atom(netlist, CDB_ATOM_TYPE_FF, "r2");
    CDB_ATOM_NODE* r3 = add_atom(netlist, CDB_ATOM_TYPE_FF, "r3");
    CDB_ATOM_NODE* sink1 = add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB, "sink1");
    CDB_ATOM_NODE* sink2 = add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB, "sink2");
    std::vector<EVENT> events;
    bool destroyed = false;
    // Declared last so that it is destroyed first: the recorder dies with it while events,
    // destroyed and the netlist still exist.
    AMM_ATOM_MOD_UTILITY amu{&netlist, 9};
};

TEST_F(DbAmm, RegistersWithTheSameInputsMerge) {
    EXPECT_FALSE(amu.merge_registers(r1, r3));  // another data source
    // An atom that is not a register is refused too, and neither refusal may leave an event
    // behind.
    EXPECT_FALSE(amu.merge_registers(r1, lut));
    EXPECT_TRUE(events.empty());
    ASSERT_TRUE(amu.merge_registers(r1, r2));
    // The first argument is the register that survives a merge.
    EXPECT_EQ(netlist.get_atom_by_id(r1->get_id()), r1);
    EXPECT_EQ(sink2->get_input_term_by_type(DB_PORT_DATAA)->get_source(CDB_TRAVERSE_THIS_NETLIST), r1->get_single_oterm());
    // r1 had sink1 and takes over sink2 from r2, so its fanout goes from 1 to 2.
    EXPECT_EQ(r1->get_single_oterm()->get_raw_fanout_count(), 2u);
    // The sink is reported before the deletion, since r2 can go only after its fanout has moved to
    // r1.
    EXPECT_EQ(events, (std::vector<EVENT>{{"sink2", AMM_ATOM_RECONNECTED}, {"r2", AMM_ATOM_DELETED}}));
    EXPECT_EQ(netlist.sanity_check(), "");
}

TEST_F(DbAmm, DuplicatesShareTheSourcesButNotTheFanout) {
    // The location is set so that the test can show it is not copied: the duplicate comes out with
    // -1, unplaced.
    r1->set_location_index(12);
    r1->set_parameter(7, 0x5a);
    CDB_ATOM_NODE* copy = nullptr;
    ASSERT_TRUE(amu.duplicate_atom(r1, &copy, false));
    // Starting from 0 makes sure that 0x5a really came from the duplicate.
    uint64_t value = 0;
    EXPECT_TRUE(copy->get_parameter(7, &value) && value == 0x5a) << "a duplicate keeps the parameters";
    EXPECT_NE(copy->get_id(), r1->get_id());
    EXPECT_EQ(copy->get_instance_name(), "r1~DUP1");
    EXPECT_EQ(copy->get_input_term_by_type(DB_PORT_D)->get_source(CDB_TRAVERSE_THIS_NETLIST), lut->get_single_oterm());
    EXPECT_EQ(copy->get_input_term_by_type(DB_PORT_CLK)->get_source(CDB_TRAVERSE_THIS_NETLIST), clk->get_single_oterm());
    // The duplicate drives nothing yet; moving sinks over to it is left to the caller. No existing
    // connection changes, which is why creation is the only event.
    EXPECT_FALSE(copy->get_single_oterm()->has_fanout());
    EXPECT_EQ(copy->get_location_index(), -1);
    EXPECT_EQ(events, (std::vector<EVENT>{{"r1~DUP1", AMM_ATOM_CREATED}}));
    EXPECT_FALSE(amu.duplicate_atom(nullptr, &copy, false));
}

TEST_F(DbAmm, ConnectionsMove) {
    // The source of r3's data input, other, ends up on sink1. Two atoms change, so there are two
    // events: the one that lost the input first, then the one that gained it.
    ASSERT_TRUE(amu.move_input_connection(r3, DB_PORT_D, 0, sink1, DB_PORT_DATAB, 0));
    EXPECT_FALSE(r3->get_input_term_by_type(DB_PORT_D)->is_connected());
    EXPECT_EQ(sink1->get_input_term_by_type(DB_PORT_DATAB)->get_source(CDB_TRAVERSE_THIS_NETLIST), other->get_single_oterm());
    EXPECT_FALSE(amu.move_input_connection(r3, DB_PORT_D, 0, sink1, DB_PORT_DATAC, 0));  // nothing left to move

    // r2 drives only sink2, so moving its fanout gives one event, named after the sink and not
    // after either register.
    ASSERT_TRUE(amu.move_output_fanout(r2->get_single_oterm(), r1, DB_OPORT_REGOUT, 0, true));
    EXPECT_FALSE(r2->get_single_oterm()->has_fanout());
    ASSERT_TRUE(amu.connect(r2->get_single_oterm(), sink2, DB_PORT_DATAC));
    ASSERT_TRUE(amu.disconnect(sink2->get_input_term_by_type(DB_PORT_DATAC)));
    EXPECT_FALSE(amu.connect(r2->get_single_oterm(), sink2, DB_PORT_PAD_IN));  // no such input
    // sink2 appears three times: for the moved fanout, the connect and the disconnect. The two
    // refused calls add nothing.
    EXPECT_EQ(events, (std::vector<EVENT>{{"r3", AMM_INPUTS_MOVED_AWAY},
                                          {"sink1", AMM_ATOM_RECONNECTED},
                                          {"sink2", AMM_ATOM_RECONNECTED},
                                          {"sink2", AMM_ATOM_RECONNECTED},
                                          {"sink2", AMM_ATOM_RECONNECTED}}));
    EXPECT_EQ(netlist.sanity_check(), "");
}

TEST_F(DbAmm, AnUnmodifiableNetlistIsNotEdited) {
    // Each kind of edit below has to check this flag for itself, before it changes or reports
    // anything.
    netlist.set_modifiable(false);
    CDB_ATOM_NODE* copy = nullptr;
    EXPECT_FALSE(amu.duplicate_atom(r1, &copy, false));
    EXPECT_FALSE(amu.merge_registers(r1, r2));
    EXPECT_FALSE(amu.delete_atom(r3));
    EXPECT_FALSE(amu.disconnect(r3->get_input_term_by_type(DB_PORT_D)));
    EXPECT_EQ(amu.create_combinational_cell(CDB_ATOM_TYPE_LCELL_COMB, r1, "~FITTER_INSERTED"), nullptr);
    EXPECT_TRUE(events.empty());
    // The same utility works again once the flag is back, so it is read at each call and not kept
    // from construction.
    netlist.set_modifiable(true);
    CDB_ATOM_NODE* cell = amu.create_combinational_cell(CDB_ATOM_TYPE_LCELL_COMB, r1, "~FITTER_INSERTED");
    ASSERT_NE(cell, nullptr);
    // The new name is that of the atom passed in, r1, followed by the given suffix.
    EXPECT_EQ(cell->get_instance_name(), "r1~FITTER_INSERTED");
}

TEST_F(DbAmm, NoticedRemovalsAreToldAtTheFinish) {
    // With recording off, the notices below are held back and reach the callback only from
    // finish().
    amu.set_recording(false);
    // The two flags select the kind of event: true, false is told as AMM_ATOM_DELETED and false,
    // true as AMM_INPUTS_MOVED_AWAY.
    amu.notice_atom_removed(sink1, true, false);
    amu.notice_atom_removed(sink2, false, true);
    EXPECT_TRUE(events.empty());
    amu.finish();
    amu.set_recording(true);
    // finish() delivers in the order of the notices, and both count as modifications.
    EXPECT_EQ(events, (std::vector<EVENT>{{"sink1", AMM_ATOM_DELETED}, {"sink2", AMM_INPUTS_MOVED_AWAY}}));
    EXPECT_EQ(amu.get_num_modifications(), 2u);
    amu.configure(40, 0);
    amu.configure(7, 3);
    EXPECT_EQ(amu.get_configuration(7), 3);
    // A key that was never configured reads 0, so it cannot be told from one that was set to 0.
    EXPECT_EQ(amu.get_configuration(8), 0);
}

// An input inside a child netlist is reached through a new boundary port, made once per source.
TEST_F(DbAmm, ReconnectReachesIntoChildNetlistsThroughBoundaryPorts) {
    CDB_ATOM_NETLIST* child = netlist.create_owned_netlist("child");
    // The box stands for the child inside the top netlist, and its terminals match the child's
    // boundary ports.
    CDB_ATOM_BLACKBOX* box = cdb_create_blackbox(&netlist, child, "box");
    CDB_ATOM_NODE* inner1 = add_atom(*child, CDB_ATOM_TYPE_FF, "inner1");
    CDB_ATOM_NODE* inner2 = add_atom(*child, CDB_ATOM_TYPE_FF, "inner2");
    // The first pass makes the port and reports box, then inner1. The second finds r1 already on
    // that port and reports only inner2, which gives three events and one port.
    for (CDB_ATOM_NODE* inner : {inner1, inner2})
        ASSERT_TRUE(amu.reconnect(inner->get_input_term_by_type(DB_PORT_ACLR), r1->get_single_oterm(), false));
    EXPECT_EQ(child->num_input_ports(), 1u);
    // Hierarchy traversal follows the boundary port out to r1; staying in this netlist would stop
    // at the port atom inside the child.
    for (CDB_ATOM_NODE* inner : {inner1, inner2})
        EXPECT_EQ(inner->get_input_term_by_type(DB_PORT_ACLR)->get_source(CDB_TRAVERSE_HIERARCHY), r1->get_single_oterm());
    EXPECT_EQ(events, (std::vector<EVENT>{{"box", AMM_ATOM_RECONNECTED}, {"inner1", AMM_ATOM_RECONNECTED},
                                          {"inner2", AMM_ATOM_RECONNECTED}}));
    EXPECT_EQ(netlist.sanity_check(), "");
    // The child is checked separately, since the new port changed both sides of the boundary.
    EXPECT_EQ(child->sanity_check(), "");

    // The other way, from inside out, is refused and changes nothing.
    EXPECT_FALSE(amu.reconnect(sink1->get_input_term_by_type(DB_PORT_DATAB), inner1->get_single_oterm(), false));
    EXPECT_EQ(events.size(), 3u);
    EXPECT_EQ(box->get_parent_netlist(), &netlist);
}

// A boundary port the new source already drives is reused, the first in slot order when it drives
// several, whether the box has more ports than the source has sinks or the other way round.
TEST_F(DbAmm, ReconnectReusesTheFirstBoundaryPortTheSourceDrives) {
    struct CASE {
        const char* name;
        std::vector<bool> r1_drives;  // per boundary port in slot order: r1, or else `other`
        int extra_r1_sinks;           // top-level sinks of r1 besides sink1
        int reused;                   // the port the terminal ends on; -1: a new one
    };
    // In the third row r1 drives slots 1 and 3. They are connected last to first, so slot 3 comes
    // earlier in r1's fanout, yet slot 1 is expected. A search that took the first match in fanout
    // order would fail here.
    const CASE cases[] = {
        {"no port of r1", {false, false, false, false}, 0, -1},
        {"one port of r1 among many", {false, false, false, true, false}, 0, 3},
        {"two ports of r1, connected last to first", {false, true, false, true, false, false, false}, 0, 1},
        {"r1 wider than the box", {false, true}, 4, 1},
    };
    // The rows share one top netlist, so r1 keeps the sinks and boxes of earlier rows. A port
    // counts for reuse only if it is on this row's box.
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        CDB_ATOM_NETLIST* child = netlist.create_owned_netlist(c.name);
        CDB_ATOM_BLACKBOX* box = cdb_create_blackbox(&netlist, child, std::string("box ") + c.name);
        std::vector<CDB_ATOM_ITERM*> ports;
        // The child's port and the box's terminal get the same number, which is what pairs the two
        // sides of the boundary.
        for (uint32_t number = 0; number < c.r1_drives.size(); ++number) {
            cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, number, "in");
            ports.push_back(box->add_iterm(DB_PORT_BOUNDARY_IN, static_cast<uint16_t>(number)));
        }
        // The index is signed so that the loop can end below 0; an unsigned one would wrap round.
        for (int i = int(ports.size()) - 1; i >= 0; --i)  // fanout order is the reverse of slot order
            netlist.connect(ports[i], (c.r1_drives[i] ? r1 : other)->get_single_oterm());
        // With four extra sinks, r1 has more sinks than the two-port box has inputs, the opposite
        // shape to the rows before.
        for (int i = 0; i < c.extra_r1_sinks; ++i)
            netlist.connect(add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB, "wide")->get_input_term_by_type(DB_PORT_DATAA),
                            r1->get_single_oterm());
        CDB_ATOM_NODE* inner = add_atom(*child, CDB_ATOM_TYPE_FF, "inner");

        ASSERT_TRUE(amu.reconnect(inner->get_input_term_by_type(DB_PORT_ACLR), r1->get_single_oterm(), false));
        // A new port takes the next free number. The first row has ports 0 to 3, so it expects
        // port 4 and five ports in all; the second reuses port 3 and stays at five.
        const uint32_t expected_port = c.reused < 0 ? uint32_t(ports.size()) : uint32_t(c.reused);
        EXPECT_EQ(child->num_input_ports(), ports.size() + (c.reused < 0 ? 1 : 0));
        // The search stops inside the child to show which port was used. Through the hierarchy,
        // slots 1 and 3 of the third row would both lead to r1 and look the same.
        EXPECT_EQ(inner->get_input_term_by_type(DB_PORT_ACLR)->get_source(CDB_TRAVERSE_THIS_NETLIST),
                  child->get_input_port(expected_port)->get_single_oterm());
        EXPECT_EQ(child->sanity_check(), "");
    }
    EXPECT_EQ(netlist.sanity_check(), "");
}

// This stands outside the fixture because the utility has to die in the middle of the test, while
// the flag can still be read.
TEST(DbAmmOwnership, CallbacksGoWithTheUtility) {
    CDB_ATOM_NETLIST netlist("top");
    std::vector<EVENT> events;
    bool destroyed = false;
    {
        AMM_ATOM_MOD_UTILITY amu(&netlist, 4);
        amu.register_callback(new RECORDER(&events, &destroyed));
    }
    // The test never deletes the recorder, so only the end of the utility's scope can have set
    // this. Code that registers a callback must not delete it as well.
    EXPECT_TRUE(destroyed);
}

}  // namespace
