// Netlist, placement and parameter edits of the change manager and their exact undo.
#include "atm/atm_cga.h"
#include "ddb/ddb_dev_element.h"
#include "fitter/vcm/fitter_vcm_edits.h"
#include "fitter_vcm_design.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Makes edits to a small design and checks that the undo each edit returns puts back exactly what
// was there. This helper lists an output's sinks in the order of the raw fanout chain, so
// comparing two lists also catches a sink that came back in the wrong position. Every test builds
// its own design, but parameter values live in a store reached through a global function. Where
// one edit rests on another, the undos run in reverse order.
std::vector<const CDB_ATOM_ITERM*> fanout(const CDB_ATOM_OTERM* oterm) {
    std::vector<const CDB_ATOM_ITERM*> sinks;
    for (const CDB_ATOM_ITERM* i = oterm->begin_raw_iterm_fanout(); i; i = i->get_next_fanout(CDB_TRAVERSE_RAW)) sinks.push_back(i);
    return sinks;
}

TEST(VcmEdits, ReconnectionIsTakenBackWithTheFanoutOrder) {
    struct CASE {
        const char* name;
        CDB_ATOM_ITERM* (*sink)(VCM_TEST_DESIGN&);
        CDB_ATOM_OTERM* (*driver)(VCM_TEST_DESIGN&);
    };
    // Terminals are picked by functions because each case builds a new design; a pointer taken
    // earlier would belong to another one.
    const CASE cases[] = {
        {"first fanout disconnected", [](VCM_TEST_DESIGN& t) { return VCM_TEST_DESIGN::d(t.zipi); },
         [](VCM_TEST_DESIGN&) -> CDB_ATOM_OTERM* { return nullptr; }},
        {"sink moved to another driver", [](VCM_TEST_DESIGN& t) { return VCM_TEST_DESIGN::d(t.zipi); },
         [](VCM_TEST_DESIGN& t) { return VCM_TEST_DESIGN::out(t.c); }},
        {"unconnected input connected", [](VCM_TEST_DESIGN& t) { return t.a->get_input_term_by_type(DB_PORT_CLK); },
         [](VCM_TEST_DESIGN& t) { return VCM_TEST_DESIGN::out(t.lut); }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        VCM_TEST_DESIGN t;
        CDB_ATOM_ITERM* sink = c.sink(t);
        const CDB_ATOM_OTERM* source = sink->get_source(CDB_TRAVERSE_THIS_NETLIST);
        const auto lut_fanout = fanout(VCM_TEST_DESIGN::out(t.lut));
        const auto c_fanout = fanout(VCM_TEST_DESIGN::out(t.c));
        // A null driver, as in the first case, means disconnect: the source read back afterwards
        // is then null as well.
        const VCM_JOURNAL::UNDO undo = vcm_reconnect(sink, c.driver(t));
        EXPECT_EQ(sink->get_source(CDB_TRAVERSE_THIS_NETLIST), c.driver(t));
        undo();
        EXPECT_EQ(sink->get_source(CDB_TRAVERSE_THIS_NETLIST), source);
        // Both possible drivers are compared, since a move takes the sink out of one list and puts
        // it into the other. The LUT drives two inputs, so the order within its list matters.
        EXPECT_EQ(fanout(VCM_TEST_DESIGN::out(t.lut)), lut_fanout);
        EXPECT_EQ(fanout(VCM_TEST_DESIGN::out(t.c)), c_fanout);
        EXPECT_EQ(t.netlist.sanity_check(), "");
    }
}

TEST(VcmEdits, MovesAndParametersAreTakenBack) {
    VCM_TEST_DESIGN t;
    t.c->set_location_index(7);
    t.c->set_location_element(DEV_ELEMENT_FF);
    // Index and element are changed by one edit, and its single undo has to bring back both: 7 and
    // the FF element.
    const VCM_JOURNAL::UNDO move = vcm_move(t.c, -1, DEV_ELEMENT_INVALID);
    EXPECT_EQ(t.c->get_location_index(), -1);
    move();
    EXPECT_EQ(t.c->get_location_index(), 7);
    EXPECT_EQ(t.c->get_location_element(), uint32_t(DEV_ELEMENT_FF));

    CGA_INTERFACE* cga = cga_current_interface();
    // Only a has a value beforehand. Its undo must write the 2 back, while the undo for b must
    // remove the entry rather than leave some default.
    cga->set_value(t.a->get_id(), 73, 2);
    const VCM_JOURNAL::UNDO over_value = vcm_set_parameter(t.a, 73, 5);
    const VCM_JOURNAL::UNDO over_nothing = vcm_set_parameter(t.b, 73, 5);
    int64_t value = 0;
    ASSERT_TRUE(cga->get_value(t.b->get_id(), 73, &value));
    EXPECT_EQ(value, 5);
    over_nothing();
    over_value();
    EXPECT_FALSE(cga->get_value(t.b->get_id(), 73, &value)) << "a value that was absent is absent again";
    ASSERT_TRUE(cga->get_value(t.a->get_id(), 73, &value));
    EXPECT_EQ(value, 2);
    // The store outlives this design, so values left in it would still be there for later tests.
    cga->clear();
}

TEST(VcmEdits, InsertedAtomIsDeletedWhenTakenBack) {
    VCM_TEST_DESIGN t;
    CDB_ATOM_NODE* cell = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, true);
    // Read now because the last undo deletes the cell; from then on only the number may be used,
    // not the pointer.
    const uint32_t id = cell->get_id();
    const VCM_JOURNAL::UNDO adopt = vcm_adopt_atom(&t.netlist, cell);
    EXPECT_EQ(t.netlist.get_atom_by_id(id), cell);
    const VCM_JOURNAL::UNDO connect = vcm_reconnect(cell->get_input_term_by_type(DB_PORT_DATAA), VCM_TEST_DESIGN::out(t.lut));
    // The connection goes first: the cell's input hangs in the LUT's fanout, and adopt() deletes
    // the cell. The LUT is then back to its two sinks, the zipi register and c.
    connect();
    adopt();
    EXPECT_EQ(t.netlist.get_atom_by_id(id), nullptr);
    EXPECT_EQ(fanout(VCM_TEST_DESIGN::out(t.lut)).size(), 2u);
}

TEST(VcmEdits, LogicalPortsNameTerminalsThroughTheHierarchy) {
    VCM_TEST_DESIGN t;
    CDB_ATOM_NETLIST* child = t.netlist.create_owned_netlist("child");
    CDB_ATOM_NODE* inner = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, true);
    child->add_node(inner);
    // The box ties the child netlist into the top one, which lets a search that starts at the top
    // reach the inner register.
    cdb_create_blackbox(&t.netlist, child, "box");
    const CDB_ATOM_ITERM* inner_d = VCM_TEST_DESIGN::d(inner);
    EXPECT_EQ(vcm_find_iterm(&t.netlist, CDB_ATOM_LOGICAL_PORT(inner_d)), inner_d);
    EXPECT_EQ(vcm_find_oterm(&t.netlist, CDB_ATOM_LOGICAL_PORT(VCM_TEST_DESIGN::out(inner))), VCM_TEST_DESIGN::out(inner));
    EXPECT_EQ(vcm_find_oterm(&t.netlist, CDB_ATOM_LOGICAL_PORT(inner_d)), nullptr) << "an input port names no output";
    // No atom has this id, and the lookup answers with null.
    EXPECT_EQ(vcm_find_iterm(&t.netlist, CDB_ATOM_LOGICAL_PORT(999999, DB_PORT_D, 0)), nullptr);
}

}  // namespace
