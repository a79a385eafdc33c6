// Re-attaching gated clocks after their fanouts moved: a register now clocked by another gate
// loses the routing it kept in its old gate's tree; routing that still matches stays.
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "legality/legality_lchip_rowclocks.h"

#include <gtest/gtest.h>

namespace {

TEST(LchipRowclocks, AMovedGatedRegisterLosesItsOldGatesRouting) {
    CDB_ATOM_NETLIST netlist{"top"};
    CDB_CHIP_DB_ENTRY chip{29};
    chip.set_atom_netlist(&netlist);
    const auto add = [&](CDB_ATOM_TYPE type) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        netlist.add_node(atom);
        return atom;
    };
    CDB_ATOM_NODE* old_gate = add(CDB_ATOM_TYPE_CLKGATE);
    CDB_ATOM_NODE* new_gate = add(CDB_ATOM_TYPE_CLKGATE);
    CDB_ATOM_NODE* moved = add(CDB_ATOM_TYPE_FF);
    CDB_ATOM_NODE* kept = add(CDB_ATOM_TYPE_FF);
    CDB_ATOM_ITERM* moved_clock = moved->get_input_term_by_type(DB_PORT_CLK);
    CDB_ATOM_ITERM* kept_clock = kept->get_input_term_by_type(DB_PORT_CLK);
    const CDB_ATOM_OTERM* old_out = old_gate->get_output_term_by_type(DB_OPORT_CLKGATE_OUT);
    CDB_RE_ROUTING& routing = *chip.get_routing();
    {
        CDB_RE_ROUTING_MODIFIER m(&routing, "route");
        const int32_t source = m.insert_source(old_out);
        m.insert_sink(m.append_child(source, 100), moved_clock);
        m.insert_sink(m.append_child(source, 101), kept_clock);
    }
    netlist.connect(kept_clock, old_gate->get_output_term_by_type(DB_OPORT_CLKGATE_OUT));
    netlist.connect(moved_clock, new_gate->get_output_term_by_type(DB_OPORT_CLKGATE_OUT));
    const uint32_t live_before = routing.live_count();

    lchip_rewire_spine_tap_to_sector_level_clk_gate(&chip);
    EXPECT_LT(routing.iterm_node(moved_clock), 0);
    EXPECT_GE(routing.iterm_node(kept_clock), 0);
    EXPECT_EQ(routing.live_count(), live_before - 2);  // the sink and the wire only it used
    lchip_rewire_spine_tap_to_sector_level_clk_gate(&chip);  // nothing stale is left
    EXPECT_EQ(routing.live_count(), live_before - 2);
}

}  // namespace
