// The route fix-up inside the hold fix-up recompile flow: the atoms whose inputs took another
// path become the SPAR-modified atoms, a fix-up without a legal routing gives up and puts the
// routing back, and outside the flow nothing is recorded.
#include "comp/comp_rapid.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "fitter/fmain/fitter_spar_recompile.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A LUT driving two registers through one wire each.
struct FitterSparRecompile : testing::Test {
    CDB_ATOM_NETLIST netlist{"top"};
    CDB_CHIP_DB_ENTRY chip{52};
    CDB_RE_ROUTING& routing = *chip.get_routing();
    CDB_ATOM_NODE* lut = add(CDB_ATOM_TYPE_LCELL_COMB);
    CDB_ATOM_NODE* a = add(CDB_ATOM_TYPE_FF);
    CDB_ATOM_NODE* b = add(CDB_ATOM_TYPE_FF);

    void SetUp() override {
        chip.set_atom_netlist(&netlist);
        for (CDB_ATOM_NODE* reg : {a, b}) netlist.connect(d(reg), lut->get_single_oterm());
        CDB_RE_ROUTING_MODIFIER m(&routing, "route");
        const int32_t source = m.insert_source(lut->get_single_oterm());
        m.insert_sink(m.append_child(source, 100), d(a));
        m.insert_sink(m.append_child(source, 101), d(b));
    }
    void TearDown() override { rapid_recompile_reset(); }

    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        netlist.add_node(atom);
        return atom;
    }
    static CDB_ATOM_ITERM* d(const CDB_ATOM_NODE* reg) { return reg->get_input_term_by_type(DB_PORT_D); }
    // Routes b's input through another wire.
    void reroute_b() {
        const int32_t source = routing.parent_node(routing.parent_node(routing.iterm_node(d(a))));
        const int32_t old_wire = routing.parent_node(routing.iterm_node(d(b)));
        CDB_RE_ROUTING_MODIFIER m(&routing, "fixup");
        m.erase(old_wire);
        m.insert_sink(m.append_child(source, 102), d(b));
    }
    int32_t wire_of(const CDB_ATOM_NODE* reg) const { return routing.nodes[size_t(routing.parent_node(routing.iterm_node(d(reg))))].value; }
};

TEST_F(FitterSparRecompile, ALegalFixUpNamesTheAtomsWhoseRoutingChanged) {
    rapid_recompile_settings().user_flow = rapid_recompile_settings().hold_fixup_flow = true;
    SPAR_RECOMPILE_SCOPE spar(chip, true);
    reroute_b();
    EXPECT_TRUE(spar.finish(true));
    EXPECT_EQ(rapid_recompile_settings().spar_modified_atom_ids, std::vector<unsigned>{b->get_id()});
    EXPECT_TRUE(rapid_recompile_settings().post_spar_incremental_dat);
    EXPECT_FALSE(rapid_recompile_settings().spar_gave_up);
}

TEST_F(FitterSparRecompile, AFixUpWithoutALegalRoutingGivesUpAndKeepsTheEarlierRouting) {
    rapid_recompile_settings().user_flow = rapid_recompile_settings().hold_fixup_flow = true;
    const int32_t wire_before = wire_of(b);
    SPAR_RECOMPILE_SCOPE spar(chip, true);
    reroute_b();
    EXPECT_TRUE(spar.finish(false));
    EXPECT_TRUE(rapid_recompile_settings().spar_gave_up);
    EXPECT_TRUE(rapid_recompile_settings().spar_modified_atom_ids.empty());
    EXPECT_EQ(wire_of(b), wire_before);
}

// Outside the user's hold fix-up flow, and for a finalize within it, the route's result passes
// unchanged.
TEST_F(FitterSparRecompile, OutsideTheFixUpTheRouteResultPassesAndNothingIsRecorded) {
    const struct {
        bool user_flow, hold_fixup_flow, route;
    } cases[] = {{false, true, true}, {true, false, true}, {true, true, false}};
    for (const auto& c : cases)
        for (bool legal : {true, false}) {
            rapid_recompile_settings().user_flow = c.user_flow;
            rapid_recompile_settings().hold_fixup_flow = c.hold_fixup_flow;
            SPAR_RECOMPILE_SCOPE spar(chip, c.route);
            EXPECT_FALSE(spar.active());
            EXPECT_EQ(spar.finish(legal), legal);
        }
    EXPECT_FALSE(rapid_recompile_settings().post_spar_incremental_dat);
    EXPECT_FALSE(rapid_recompile_settings().spar_gave_up);
}

}  // namespace
