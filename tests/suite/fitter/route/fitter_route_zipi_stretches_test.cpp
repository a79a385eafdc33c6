// The sinks beyond zipi registers without a location, and where such a register may sit on its
// driver's routed tree.
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut.h"
#include "fitter/route/fitter_route_zipi_stretches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// lut drives a directly and, through the unsited zipi registers r1 and r2, b; r1 also drives c;
// clk clocks r1.
struct FitterRouteZipiStretches : ::testing::Test {
    FitterRouteZipiStretches() {
        netlist.connect(a->get_input_term_by_type(DB_PORT_DATAA), lut->get_single_oterm());
        netlist.connect(r1->get_input_term_by_type(DB_PORT_D), lut->get_single_oterm());
        netlist.connect(r1->get_input_term_by_type(DB_PORT_CLK), clk->get_single_oterm());
        netlist.connect(r2->get_input_term_by_type(DB_PORT_D), r1->get_single_oterm());
        netlist.connect(c->get_input_term_by_type(DB_PORT_DATAB), r1->get_single_oterm());
        netlist.connect(b->get_input_term_by_type(DB_PORT_DATAA), r2->get_single_oterm());
    }
    // A new atom of the netlist; a zipi register without a location when asked.
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const char* name, bool unsited_zipi = false) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name(name);
        if (unsited_zipi) atom->add_setting(CDB_SETTING_REGISTER_ZIPI);
        netlist.add_node(atom);
        return atom;
    }

    CDB_ATOM_NETLIST netlist{"top"};
    CDB_ATOM_NODE* clk = add(CDB_ATOM_TYPE_CLKBUF, "clk");
    CDB_ATOM_NODE* lut = add(CDB_ATOM_TYPE_LCELL_COMB, "lut");
    CDB_ATOM_NODE* r1 = add(CDB_ATOM_TYPE_FF, "r1", true);
    CDB_ATOM_NODE* r2 = add(CDB_ATOM_TYPE_FF, "r2", true);
    CDB_ATOM_NODE* a = add(CDB_ATOM_TYPE_LCELL_COMB, "a");
    CDB_ATOM_NODE* b = add(CDB_ATOM_TYPE_LCELL_COMB, "b");
    CDB_ATOM_NODE* c = add(CDB_ATOM_TYPE_LCELL_COMB, "c");
};

std::vector<std::string> described(const std::vector<ROUTE_ZIPI_STRETCH>& stretches) {
    std::vector<std::string> text;
    for (const ROUTE_ZIPI_STRETCH& stretch : stretches) {
        std::string line = stretch.sink->get_my_node()->get_instance_name() + " via";
        for (const CDB_ATOM_NODE* reg : stretch.registers) line += " " + reg->get_instance_name();
        text.push_back(line);
    }
    return text;
}

TEST_F(FitterRouteZipiStretches, SinksBeyondUnsitedRegistersCarryTheRegistersOnTheirWay) {
    EXPECT_EQ(described(route_zipi_stretches_of(lut->get_single_oterm())), (std::vector<std::string>{"b via r1 r2", "c via r1"}));
    // An unsited register's own output waits (its sinks are reached from the driver), and so does
    // its clock input.
    EXPECT_TRUE(route_zipi_stretches_of(r1->get_single_oterm()).empty());
    EXPECT_TRUE(route_zipi_stretches_of(clk->get_single_oterm()).empty());
    // A sited register is a driver of its own and ends the way.
    r2->set_location_index(-5);
    EXPECT_EQ(described(route_zipi_stretches_of(lut->get_single_oterm())), (std::vector<std::string>{"r2 via r1", "c via r1"}));
    EXPECT_TRUE(route_zipi_stretches_of(r2->get_single_oterm()).empty());
}

// Element 1 lies on the path to a (lut's own sink), 2 on the paths through r1 only, 3 on those
// through r1 then r2 and through r1 alone (to c), 4 on the path through r1 then r2 only.
TEST_F(FitterRouteZipiStretches, ARegisterSitsOnlyWhereEveryPathPassingThereRunsThroughIt) {
    const ROUTE_ZIPI_STRETCH to_b{b->get_input_term_by_type(DB_PORT_DATAA), {r1, r2}};
    const ROUTE_ZIPI_STRETCH to_c{c->get_input_term_by_type(DB_PORT_DATAB), {r1}};
    ROUTE_ZIPI_NET_USE use;
    use.add({1}, nullptr);
    use.add({1, 2, 3, 4}, &to_b);
    use.add({1, 2, 3}, &to_c);
    struct CASE {
        uint32_t node;
        size_t reg;  // of to_b's registers
        bool may_hold;
    };
    for (const CASE& test : {CASE{1, 0, false}, CASE{2, 0, true}, CASE{3, 0, true}, CASE{3, 1, false}, CASE{4, 1, true},
                             CASE{4, 0, true}, CASE{9, 1, true}}) {
        EXPECT_EQ(use.may_hold(test.node, to_b, test.reg), test.may_hold) << "element " << test.node << ", register " << test.reg;
        EXPECT_EQ(use.passes(test.node), test.node != 9) << test.node;
    }
}

}  // namespace
