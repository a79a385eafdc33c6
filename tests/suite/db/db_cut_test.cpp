// Netlist utilities: atom predicates, wire LUTs, the legality check and the simple router.
#include "comp/comp_facade.h"
#include "comp/comp_kpr.h"
#include "db/db_cdb_atom_dynamic.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut.h"
#include "db/db_cut_clkbuf.h"
#include "db/db_cut_delay_chain.h"
#include "db/db_cut_dev.h"
#include "db/db_cut_fcd_router.h"
#include "db/db_cut_legality.h"
#include "db/db_cut_register_kind.h"
#include "ddb/ddb_dygr_generator.h"
#include "stand_in/stand_in_journal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Exercises the netlist utilities on small hand-made circuits, most of them starting from
// SMALL_DESIGN, a port-to-port path through one LUT and one register. A typical test changes one
// property of that circuit, such as a setting, a location, an inversion or a connection, and
// checks which predicates change their answer. The legality, routing and settings tests at the end
// are table-driven or compare a utility with a direct search. Several of them use process-wide
// state, namely the journal, the default message report and the zipi settings, which they clear
// before relying on it.
CDB_ATOM_NODE* add_atom(CDB_ATOM_NETLIST& netlist, CDB_ATOM_TYPE type, const std::string& name) {
    CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
    atom->set_instance_name(name);
    netlist.add_node(atom);
    return atom;
}

// in -> lut -> reg (clocked by clk) -> out
struct SMALL_DESIGN {
    // The netlist has to stay the first member: the initializers below it create their atoms in
    // it, and members are initialized in declaration order.
    CDB_ATOM_NETLIST netlist{"top"};
    CDB_ATOM_NODE* in = cdb_create_port(&netlist, CDB_ATOM_TYPE_PORT_IN, 0, "in");
    CDB_ATOM_NODE* clk = cdb_create_port(&netlist, CDB_ATOM_TYPE_PORT_IN, 1, "clk");
    CDB_ATOM_NODE* out = cdb_create_port(&netlist, CDB_ATOM_TYPE_PORT_OUT, 0, "out");
    CDB_ATOM_NODE* lut = add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB, "lut");
    CDB_ATOM_NODE* reg = add_atom(netlist, CDB_ATOM_TYPE_FF, "reg");
    SMALL_DESIGN() {
        netlist.connect(lut->get_input_term_by_type(DB_PORT_DATAA), in->get_single_oterm());
        netlist.connect(reg->get_input_term_by_type(DB_PORT_D), lut->get_output_term_by_type(DB_OPORT_COMBOUT));
        netlist.connect(reg->get_input_term_by_type(DB_PORT_CLK), clk->get_single_oterm());
        netlist.connect(out->get_single_iterm(), reg->get_output_term_by_type(DB_OPORT_REGOUT));
    }
};

TEST(CutAtomUtil, RegisterKinds) {
    SMALL_DESIGN d;
    CDB_ATOM_NODE* zipi = add_atom(d.netlist, CDB_ATOM_TYPE_FF, "zipi");
    zipi->add_setting(CDB_SETTING_REGISTER_ZIPI);
    CDB_ATOM_NODE* bypassed = add_atom(d.netlist, CDB_ATOM_TYPE_FF, "bypassed");
    bypassed->add_setting(CDB_SETTING_REGISTER_ZIPI);
    bypassed->add_setting(CUT_SETTING_REGISTER_BYPASS);
    // A location of -5 satisfies both forms of the place check, while the register "zipi" has the
    // same mark but no location and fails both.
    bypassed->set_location_index(-5);
    CDB_ATOM_NODE* io_reg = add_atom(d.netlist, CDB_ATOM_TYPE_FF, "io_reg");
    io_reg->set_default_dev_element(DEV_ELEMENT_IO_IREG);
    io_reg->set_location_index(7);
    CDB_ATOM_NODE* packed = add_atom(d.netlist, CDB_ATOM_TYPE_FF, "packed");
    // The stored kind alone is enough to take this register out of the LAB group, yet it does not
    // make it a periphery register.
    CUT_REGISTER_UTIL::set_register_kind(packed, CUT_REGISTER_KIND_IO_OUTPUT_ENABLE);

    // The LAB and periphery answers are not opposites: io_reg is both and packed is neither. A LUT
    // and a null atom must get false from every predicate.
    const struct {
        const CDB_ATOM_NODE* atom;
        bool zipi, placed_anywhere, on_routing, lab, periphery_ff, bypassed;
    } cases[] = {
        {d.reg, false, false, false, true, false, false},
        {zipi, true, false, false, false, false, false},
        {bypassed, true, true, true, false, false, true},
        {io_reg, false, false, false, true, true, false},
        {packed, false, false, false, false, false, false},
        {d.lut, false, false, false, false, false, false},
        {nullptr, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        // The table holds a null atom, so the label for failures cannot be read from the atom
        // unconditionally.
        const std::string name = c.atom ? c.atom->get_instance_name() : "null";
        EXPECT_EQ(CUT_ATOM_UTIL::is_zipi_marked_reg(c.atom), c.zipi) << name;
        EXPECT_EQ(CUT_ATOM_UTIL::is_zipi_marked_reg_with_place_check(c.atom, false), c.placed_anywhere) << name;
        EXPECT_EQ(CUT_ATOM_UTIL::is_zipi_marked_reg_with_place_check(c.atom, true), c.on_routing) << name;
        EXPECT_EQ(CUT_ATOM_UTIL::is_lab_marked_reg(c.atom), c.lab) << name;
        EXPECT_EQ(CUT_ATOM_UTIL::is_periphery_ff(c.atom), c.periphery_ff) << name;
        EXPECT_EQ(CUT_ZIPI_UTIL::is_ff_bypassed(c.atom), c.bypassed) << name;
    }
}

TEST(CutAtomUtil, AClearIsSynchronousOnlyWithItsUsage) {
    SMALL_DESIGN d;
    CDB_ATOM_ITERM* clear = d.reg->get_input_term_by_type(DB_PORT_ACLR);
    EXPECT_FALSE(CUT_ATOM_UTIL::is_clear_iterm_sclear(clear));
    // The port stays ACLR; the added usage is what turns the terminal into a synchronous clear.
    clear->add_usage(DB_PORT_SCLR);
    EXPECT_TRUE(CUT_ATOM_UTIL::is_clear_iterm_sclear(clear));
    CDB_ATOM_ITERM* data = d.reg->get_input_term_by_type(DB_PORT_D);
    // The same usage on the data input has no such effect, so both the port and the usage have to
    // match.
    data->add_usage(DB_PORT_SCLR);
    EXPECT_FALSE(CUT_ATOM_UTIL::is_clear_iterm_sclear(data));
    EXPECT_FALSE(CUT_ATOM_UTIL::is_clear_iterm_sclear(nullptr));
}

TEST(CutAtomUtil, SimpleRegistersAndAtomPlaces) {
    SMALL_DESIGN d;
    EXPECT_TRUE(CUT_ZIPI_UTIL::is_ff_atom_a_simple_ff(d.reg));
    d.reg->get_input_term_by_type(DB_PORT_CLK)->set_inverted(true);
    EXPECT_FALSE(CUT_ZIPI_UTIL::is_ff_atom_a_simple_ff(d.reg));
    // Undone so that the next failure can only come from the connected enable and not from the
    // inverted clock.
    d.reg->get_input_term_by_type(DB_PORT_CLK)->set_inverted(false);
    d.netlist.connect(d.reg->get_input_term_by_type(DB_PORT_ENA), d.in->get_single_oterm());
    EXPECT_FALSE(CUT_ZIPI_UTIL::is_ff_atom_a_simple_ff(d.reg));
    EXPECT_FALSE(CUT_ZIPI_UTIL::is_ff_atom_a_simple_ff(d.lut));

    EXPECT_TRUE(CUT_ATOM_UTIL::must_be_in_periphery(add_atom(d.netlist, CDB_ATOM_TYPE_IO_OBUF, "obuf")));
    EXPECT_TRUE(CUT_ATOM_UTIL::must_be_in_periphery(add_atom(d.netlist, CDB_ATOM_TYPE_IOPLL, "pll")));
    EXPECT_FALSE(CUT_ATOM_UTIL::must_be_in_periphery(d.reg));
    EXPECT_TRUE(CUT_ATOM_UTIL::is_hierarchical(d.in));
    EXPECT_FALSE(CUT_ATOM_UTIL::is_hierarchical(d.lut));
    EXPECT_TRUE(CUT_ATOM_UTIL::is_iterm_clock(d.reg->get_input_term_by_type(DB_PORT_CLK)));
    EXPECT_FALSE(CUT_ATOM_UTIL::is_iterm_clock(d.reg->get_input_term_by_type(DB_PORT_D)));

    // Clearing first means that the entry examined below cannot be left over from an earlier test.
    journal_clear();
    EXPECT_TRUE(CUT_ATOM_UTIL::check_preserved_ffs_from_rtl(&d.netlist, "End of Plan"));
    EXPECT_EQ(journal_entries().back(), (JOURNAL_ENTRY{"CUT_ATOM_UTIL::check_preserved_ffs_from_rtl", "End of Plan 1"}));
}

TEST(CutLcellUtil, WireLutsAndPartitionBoundaries) {
    SMALL_DESIGN d;
    EXPECT_FALSE(CUT_LCELL_UTIL::atom_is_wire_lut(d.lut));  // no pass-through mask
    CDB_ATOM_ITERM* d_input = d.reg->get_input_term_by_type(DB_PORT_D);
    // The wire LUT is spliced into the net between the given driver and sink. Afterwards the
    // register's D input is driven by "wire", whose own input is driven by d.lut.
    CDB_ATOM_NODE* before_reg = CUT_LCELL_UTIL::create_wire_lcell_atom("wire", d.lut->get_output_term_by_type(DB_OPORT_COMBOUT), d_input, &d.netlist);
    ASSERT_NE(before_reg, nullptr);
    EXPECT_TRUE(CUT_LCELL_UTIL::atom_is_wire_lut(before_reg));
    EXPECT_EQ(d_input->get_source(CDB_TRAVERSE_THIS_NETLIST)->get_my_node(), before_reg);
    EXPECT_EQ(CUT_LCELL_UTIL::get_wire_lut_iterm(before_reg)->get_source(CDB_TRAVERSE_THIS_NETLIST)->get_my_node(), d.lut);
    // Neither neighbour of this wire LUT is a port, so it marks no partition boundary on either
    // side.
    EXPECT_FALSE(KPR::WIRELUTS::is_pr_input_wirelut(before_reg));
    EXPECT_FALSE(KPR::WIRELUTS::is_pr_output_wirelut(before_reg));

    // Placed right after an input port, a wire LUT counts as a partition input; placed right
    // before an output port, as the next one is, it counts as a partition output.
    CDB_ATOM_NODE* from_port = CUT_LCELL_UTIL::create_wire_lcell_atom("from_port", d.in->get_single_oterm(), d.lut->get_input_term_by_type(DB_PORT_DATAA), &d.netlist);
    CDB_ATOM_NODE* to_port = CUT_LCELL_UTIL::create_wire_lcell_atom("to_port", d.reg->get_output_term_by_type(DB_OPORT_REGOUT), d.out->get_single_iterm(), &d.netlist);
    EXPECT_TRUE(KPR::WIRELUTS::is_pr_input_wirelut(from_port));
    EXPECT_FALSE(KPR::WIRELUTS::is_pr_output_wirelut(from_port));
    EXPECT_TRUE(KPR::WIRELUTS::is_pr_output_wirelut(to_port));
    EXPECT_FALSE(KPR::WIRELUTS::is_pr_input_wirelut(d.lut));

    CDB_ATOM_NODE* unconnected = CUT_LCELL_UTIL::create_wire_lcell_atom("open", nullptr, nullptr, &d.netlist);
    EXPECT_FALSE(CUT_LCELL_UTIL::atom_is_wire_lut(unconnected));  // no connected input
    // A locked netlist makes the creation return null. This comes last because the netlist stays
    // locked from here on.
    d.netlist.set_modifiable(false);
    EXPECT_EQ(CUT_LCELL_UTIL::create_wire_lcell_atom("refused", nullptr, nullptr, &d.netlist), nullptr);
}

// A global clock passes through wire LUTs that carry the routing mark, and only those.
TEST(CutLcellUtil, RoutingWireLutsPassAGlobalSignalOn) {
    SMALL_DESIGN d;
    CDB_ATOM_NODE* clock = add_atom(d.netlist, CDB_ATOM_TYPE_CLKBUF, "gclk");
    CDB_ATOM_ITERM* clock_input = d.reg->get_input_term_by_type(DB_PORT_CLK);
    d.netlist.connect(clock_input, clock->get_preferred_oterm());
    EXPECT_TRUE(clock_input->is_global());
    // Each splice goes directly in front of the register's clock, so the second call takes the
    // first LUT's output as its driver. The result is gclk, w1, w2, clock input.
    CDB_ATOM_NODE* first = CUT_LCELL_UTIL::create_wire_lcell_atom("w1", clock->get_preferred_oterm(), clock_input, &d.netlist);
    CDB_ATOM_NODE* second = CUT_LCELL_UTIL::create_wire_lcell_atom("w2", first->get_preferred_oterm(), clock_input, &d.netlist);
    EXPECT_FALSE(CUT_LCELL_UTIL::atom_is_wire_lut_used_for_routing(first));
    EXPECT_FALSE(clock_input->is_global());
    // Nothing is reconnected here. The clock input turns global again purely because both LUTs on
    // its path now carry the mark.
    for (CDB_ATOM_NODE* wire : {first, second}) wire->add_setting(CUT_SETTING_WIRE_LUT_FOR_ROUTING);
    EXPECT_TRUE(CUT_LCELL_UTIL::atom_is_wire_lut_used_for_routing(second));
    EXPECT_TRUE(clock_input->is_global());
    EXPECT_FALSE(CUT_LCELL_UTIL::atom_is_wire_lut_used_for_routing(d.lut));  // the mark alone is not enough
    // d.lut has the mark but no pass-through mask, and the predicate needs both.
    d.lut->add_setting(CUT_SETTING_WIRE_LUT_FOR_ROUTING);
    EXPECT_FALSE(CUT_LCELL_UTIL::atom_is_wire_lut_used_for_routing(d.lut));
    // A loop of routing wire LUTs ends without a global source.
    d.netlist.connect(CUT_LCELL_UTIL::get_wire_lut_iterm(first), second->get_preferred_oterm());
    // w1's input now comes from w2 and no longer from the buffer. Walking back from the register
    // gives w2, w1, w2 and so on, and the search has to stop by itself and answer no.
    EXPECT_FALSE(clock_input->is_global());
}

// The global type of a terminal follows the clock network of the buffer that feeds it; a set
// type replaces it. Ties to VCC or GND are told apart from real drivers.
TEST(CutLcellUtil, GlobalTypesFollowTheClockBufferAndTiesAreSeen) {
    SMALL_DESIGN d;
    CDB_ATOM_NODE* clock = add_atom(d.netlist, CDB_ATOM_TYPE_CLKBUF, "clk");
    CDB_ATOM_ITERM* clock_input = d.reg->get_input_term_by_type(DB_PORT_CLK);
    // The clock is still driven by a plain port here, and without a clock buffer the type is 0.
    EXPECT_EQ(clock_input->get_global_type(), 0);
    d.netlist.connect(clock_input, clock->get_preferred_oterm());
    // The mapping is not one to one: GCLK and LPCLK both give 5, so the buffer's clock type cannot
    // be recovered from the global type.
    const std::pair<CDB_CLKBUF_CLOCK_TYPE_ENUM, int> types[] = {{CDB_CLKBUF_CLOCK_TYPE_GCLK, 5}, {CDB_CLKBUF_CLOCK_TYPE_RCLK, 6},
                                                                {CDB_CLKBUF_CLOCK_TYPE_PCLK, 11}, {CDB_CLKBUF_CLOCK_TYPE_LPCLK, 5}};
    for (const auto& [clock_type, global_type] : types) {
        // Changing the buffer is enough to change the terminal's answer, so the type is worked out
        // on request and not fixed when the connection is made.
        CUT_CLKBUF_UTIL::set_clock_type(clock, clock_type);
        EXPECT_EQ(clock_input->get_global_type(), global_type) << clock_type;
    }
    clock_input->set_global_type(-3);
    EXPECT_EQ(clock_input->get_global_type(), -3);
    // Setting 0 does not bring back the type derived from the buffer. The buffer still drives the
    // terminal, yet it now counts as not global.
    clock_input->set_global_type(0);
    EXPECT_FALSE(clock_input->is_global());

    CDB_ATOM_ITERM* enable = d.reg->get_input_term_by_type(DB_PORT_ENA);
    EXPECT_FALSE(enable->is_tied_to_vcc_or_gnd());
    d.netlist.connect(enable, add_atom(d.netlist, CDB_ATOM_TYPE_VCC, "vcc")->get_preferred_oterm());
    EXPECT_TRUE(enable->is_tied_to_vcc_or_gnd());
    EXPECT_FALSE(clock_input->is_tied_to_vcc_or_gnd());
}

// Carry chains: cells linked from carry output to carry input, listed from the head; a ring ends
// where it started and a register on a carry net does not join the chain.
TEST(CutLcellUtil, CarryChainsAreListedFromTheirHead) {
    CDB_ATOM_NETLIST netlist("top");
    std::vector<CDB_ATOM_NODE*> cells;
    for (const char* name : {"c0", "c1", "c2"}) cells.push_back(add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB, name));
    // Links one carry output to one carry input and adds only the terminals that are missing.
    // Reusing an existing carry output is what later lets the ring be closed on the same terminal
    // that already feeds the register.
    const auto link = [&](CDB_ATOM_NODE* from, CDB_ATOM_NODE* to) {
        CDB_ATOM_OTERM* carry_out = from->get_output_term_by_type(DB_OPORT_CARRY_OUT);
        if (!carry_out) carry_out = from->add_oterm(DB_OPORT_CARRY_OUT);
        CDB_ATOM_ITERM* carry_in = to->get_input_term_by_type(DB_PORT_CARRY_IN);
        netlist.connect(carry_in ? carry_in : to->add_iterm(DB_PORT_CARRY_IN), carry_out);
    };
    link(cells[0], cells[1]);
    link(cells[1], cells[2]);
    CDB_ATOM_NODE* alone = add_atom(netlist, CDB_ATOM_TYPE_LCELL_COMB, "alone");
    // Puts a space after every name, the last one included, which is why the expected strings end
    // in a space.
    const auto names = [](const std::vector<CDB_ATOM_NODE*>& atoms) {
        std::string text;
        for (const CDB_ATOM_NODE* atom : atoms) text += atom->get_instance_name() + " ";
        return text;
    };
    // Starting from the head, the middle or the tail must give the same full list, so the search
    // goes back to the head before it lists anything.
    for (CDB_ATOM_NODE* cell : cells) {
        EXPECT_TRUE(CUT_LCELL_UTIL::is_atom_part_of_chain(cell));
        EXPECT_EQ(names(CUT_LCELL_UTIL::get_atoms_in_chain(cell)), "c0 c1 c2 ");
    }
    EXPECT_FALSE(CUT_LCELL_UTIL::is_atom_part_of_chain(alone));
    EXPECT_TRUE(CUT_LCELL_UTIL::get_atoms_in_chain(alone).empty());
    CDB_ATOM_NODE* reg = add_atom(netlist, CDB_ATOM_TYPE_FF, "reg");
    // The last cell gets a carry output whose only sink is a register's D input. The chain must
    // still end at c2.
    netlist.connect(reg->get_input_term_by_type(DB_PORT_D), cells[2]->add_oterm(DB_OPORT_CARRY_OUT));
    EXPECT_EQ(names(CUT_LCELL_UTIL::get_atoms_in_chain(cells[1])), "c0 c1 c2 ");
    // With the ring closed there is no real head. Going back from c1 passes c0 and then c2, whose
    // predecessor is c1 again, so c2 is taken as the head and the list reads c2, c0, c1.
    link(cells[2], cells[0]);
    EXPECT_EQ(names(CUT_LCELL_UTIL::get_atoms_in_chain(cells[1])), "c2 c0 c1 ");
}

// Each row applies one change to a fresh design and states how many violations the check must
// find. The flag, the return value and the number of reported errors are all checked against that
// count.
TEST(CutLegality, RulesOfTheCheck) {
    const struct {
        const char* name;
        std::function<void(SMALL_DESIGN&)> break_it;
        size_t violations;
    } cases[] = {
        {"clean", [](SMALL_DESIGN&) {}, 0},
        {"undriven clock", [](SMALL_DESIGN& d) { d.netlist.disconnect(d.reg->get_input_term_by_type(DB_PORT_CLK)); }, 1},
        {"shared site",
         [](SMALL_DESIGN& d) {
             // Two atoms on the same location break the rule once, as one violation for the pair
             // and not one for each atom.
             d.lut->set_location_index(4);
             d.reg->set_location_index(4);
         },
         1},
        {"seven LUT inputs",
         [](SMALL_DESIGN& d) {
             // One terminal more than the factory gives brings the LUT to the seven inputs of the
             // case's name. All of them get the same driver, so the check cannot be counting
             // distinct signals.
             CDB_ATOM_NODE* wide = add_atom(d.netlist, CDB_ATOM_TYPE_LCELL_COMB, "wide");
             wide->add_iterm(DB_INPUT_PORT_TYPE(12));
             for (CDB_ATOM_ITERM* iterm : wide->iterm_slots()) d.netlist.connect(iterm, d.in->get_single_oterm());
         },
         1},
        {"box without matching ports",
         [](SMALL_DESIGN& d) {
             CDB_ATOM_NETLIST* child = d.netlist.create_owned_netlist("child");
             cdb_create_port(child, CDB_ATOM_TYPE_PORT_IN, 0, "a");
             // The box is created without a child and gets one only afterwards, so it has no
             // boundary terminal to match the child's port "a".
             CDB_ATOM_BLACKBOX* box = cdb_create_blackbox(&d.netlist, nullptr, "box");
             box->set_child_netlist(child);
         },
         1},
    };
    for (const auto& c : cases) {
        SMALL_DESIGN d;
        c.break_it(d);
        // The report is shared by the process, and the error count below is exact only if it
        // starts from zero.
        msg_get_default_report()->clear();
        bool violated = false;
        EXPECT_EQ(cut_legality_check_atom_netlist(29, -1, &d.netlist, &violated, false, false, {}), c.violations == 0) << c.name;
        EXPECT_EQ(violated, c.violations != 0) << c.name;
        // Violations are followed by a summary that is itself an error, so one violation gives 1 +
        // 1 = 2 errors. A clean netlist gets no summary and gives 0.
        EXPECT_EQ(size_t(msg_get_default_report()->get_error_count()), c.violations == 0 ? 0 : c.violations + 1) << c.name;
    }
}

TEST(CutLegality, LimitsQuietAndSkippedNetlists) {
    SMALL_DESIGN d;
    // Two inputs of the register lose their drivers, which gives exactly two violations for the
    // limits below to act on.
    d.netlist.disconnect(d.reg->get_input_term_by_type(DB_PORT_CLK));
    d.netlist.disconnect(d.reg->get_input_term_by_type(DB_PORT_D));
    msg_get_default_report()->clear();
    // The limit of 1 cuts the detail messages but not the counting: the summary still speaks of 2
    // violations. The violation flag is optional and may be null.
    EXPECT_FALSE(cut_legality_check_atom_netlist(29, 1, &d.netlist, nullptr, false, false, {}));
    const std::vector<MSG_RECORD> records = msg_get_default_report()->records();
    ASSERT_EQ(records.size(), 2u);  // one detail, then the summary
    EXPECT_EQ(records[1].text, "Netlist legality check found 2 violation(s)");

    msg_get_default_report()->clear();
    // With this flag the check ends at the first violation. The limit of 5 leaves room for both,
    // so the count of 1 is not the limit's doing.
    EXPECT_FALSE(cut_legality_check_atom_netlist(29, 5, &d.netlist, nullptr, true, false, {}));
    EXPECT_EQ(msg_get_default_report()->records().back().text, "Netlist legality check found 1 violation(s)");
    msg_get_default_report()->clear();
    // The quiet flag silences the details and the summary alike, but the result is still false.
    EXPECT_FALSE(cut_legality_check_atom_netlist(29, 5, &d.netlist, nullptr, false, true, {}));
    EXPECT_EQ(msg_get_default_report()->get_error_count(), 0);
    // The same broken netlist passes once it is on the list of netlists to skip.
    EXPECT_TRUE(cut_legality_check_atom_netlist(29, 5, &d.netlist, nullptr, false, true, {&d.netlist}));
    EXPECT_EQ(cut_get_drc_detail_message_limit_from_global_namespace(nullptr), 100);
}

TEST(CutFcdRouter, ShortestRoutesOverTheRoutingGraph) {
    const DDB_GENERATED_DIE die = ddb_generate_die(DDB_DIE_SPEC{.width = 6, .height = 5});
    const DYGR_ROUTE_INFO& info = *die.die->get_route_info();
    const DEV_GID start = dygr_gid_of_node(0);
    // The target is found by following the first fanout twice, so a route of two hops is known to
    // exist before the search is asked for one. The assertion below rules out a fanout that leads
    // straight back to the start.
    const DEV_GID one_hop = *info.begin_fanout_gids(start);
    const DEV_GID two_hops = *info.begin_fanout_gids(one_hop);
    ASSERT_NE(two_hops, start);
    const std::vector<DEV_GID> path = cut_fcd_find_route(info, {start}, two_hops, 8);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), start);
    EXPECT_EQ(path.back(), two_hops);
    // A route of two hops has three nodes. A longer path would mean that the search did not return
    // a shortest one.
    EXPECT_LE(path.size(), 3u);
    const auto has_edge = [&](DEV_GID from, DEV_GID to) {
        for (auto it = info.begin_fanout_gids(from); it != info.end_fanout_gids(from); ++it)
            if (*it == to) return true;
        return false;
    };
    for (size_t i = 1; i < path.size(); ++i) EXPECT_TRUE(has_edge(path[i - 1], path[i]));
    EXPECT_TRUE(cut_fcd_find_route(info, {start}, two_hops, 1).empty());  // too few hops allowed
    // When the target is already among the start nodes, the path is that single node and no edge
    // is needed.
    EXPECT_EQ(cut_fcd_find_route(info, {start}, start, 1), std::vector<DEV_GID>{start});

    SMALL_DESIGN d;
    // The router learns the graph nodes from two callbacks, one for drivers and one for sinks, and
    // a false result leaves that terminal out. The lambdas hold references to the locals above,
    // which must therefore outlive the router.
    CUT_SIMPLE_FCD_ROUTER router(
        &d.netlist, &info,
        [&](CDB_ATOM_OTERM* oterm, std::vector<unsigned>* gids) {
            if (oterm->get_my_node() != d.lut) return false;
            gids->push_back(start);
            return true;
        },
        [&](CDB_ATOM_ITERM* iterm, unsigned* gid) {
            *gid = two_hops;
            // The node is written for every sink, but it counts only when the result is true.
            return iterm->get_my_node() == d.reg;
        });
    EXPECT_TRUE(router.work());
    // Only the net from the LUT to the register's D input passes both callbacks. The register's
    // clock is accepted as a sink, but its driver is the clk port, which the first callback
    // rejects.
    ASSERT_EQ(router.get_routes().size(), 1u);
    EXPECT_EQ(router.get_routes()[0].sink, d.reg->get_input_term_by_type(DB_PORT_D));
    EXPECT_EQ(router.get_routes()[0].path, path);
}

// The settings a test fills: off until set.
TEST(CutDevZipiUtil, TheProcessWideSettingsAreOffUntilSet) {
    // These settings live for the whole process, so the test resets them both before its checks
    // and at its end to keep other tests independent of it.
    cut_dev_zipi_settings() = {};
    EXPECT_FALSE(CUT_DEV_ZIPI_UTIL::is_surge_retimer_debugging_flow_enabled());
    EXPECT_FALSE(CUT_DEV_ZIPI_UTIL::is_surge_retimer_fast_forward_emulate_enabled());
    cut_dev_zipi_settings().fast_forward_emulate = true;
    EXPECT_TRUE(CUT_DEV_ZIPI_UTIL::is_surge_retimer_fast_forward_emulate_enabled());
    cut_dev_zipi_settings() = {};
}

// The compile's settings come from the project's assignments, with family defaults.
TEST(CutDevZipiUtil, TheCompilesSettingsAnswerFromTheProjectAssignments) {
    struct FACADE : CMP_FACADE {};
    struct ANSWERS {
        // The state is inverted with respect to a plain flag: 0 means the retimer is enabled and 1
        // means it is off, as the check at the end of the loop confirms.
        int retimer_state;
        bool early, depop, depop_by_instance, rfpar, aware;
        bool operator==(const ANSWERS&) const = default;
    };
    // The families differ by default in the retimer and in depopulation, both on only for the zipi
    // family. The third row flips all six answers, and the last shows that assigning the retimer
    // on in another family changes nothing else.
    const struct {
        const char* name;
        DEV_FAMILY_ENUM family;
        std::vector<std::pair<ACF_VARIABLE_TYPE_ENUM, const char*>> assignments;
        ANSWERS expected;
    } cases[] = {
        {"zipi family defaults", DEV_FAMILY_OBDANA, {}, {0, false, true, false, false, false}},
        {"other family defaults", DEV_FAMILY_PELKOR, {}, {1, false, false, false, false, false}},
        {"zipi family with everything switched", DEV_FAMILY_HALVIK,
         {{ACF_ZIPI_RETIMER, "OFF"}, {ACF_ZIPI_EARLY_RETIMING, "ON"}, {ACF_ZIPI_DEPOPULATION, "OFF"},
          {ACF_ZIPI_DEPOPULATION_BY_INSTANCE, "ON"}, {ACF_ZIPI_RFPAR, "ON"},
          {ACF_ZIPI_RETIMING_AWARE_OPTIMIZE_TIMING, "ON"}},
         {1, true, false, true, true, true}},
        {"other family with the retimer assigned on", DEV_FAMILY_PELKOR, {{ACF_ZIPI_RETIMER, "ON"}},
         {0, false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the facade, which gets its address, so that the options are destroyed
        // after it.
        HDB_OPTION_INTERFACE options;
        // A rejected assignment would leave the family default in place and blur the result, so
        // the test stops there.
        for (const auto& [variable, value] : c.assignments) ASSERT_TRUE(options.set_option(variable, value));
        FACADE facade;
        facade.set_device_family(c.family);
        facade.set_option_interface(&options);
        const ANSWERS found{CUT_DEV_ZIPI_UTIL::get_surge_retimer_state(&facade),
                            CUT_DEV_ZIPI_UTIL::is_early_retiming_enabled(&facade),
                            CUT_DEV_ZIPI_UTIL::is_zipi_depopulation_enabled(&facade, nullptr),
                            CUT_DEV_ZIPI_UTIL::is_zipi_depopulation_enabled_by_instance(&facade, nullptr),
                            CUT_DEV_ZIPI_UTIL::is_rfpar_enabled(&facade, nullptr),
                            CUT_DEV_ZIPI_UTIL::is_surge_aware_optimize_timing_enabled(&facade)};
        EXPECT_EQ(found, c.expected);
        EXPECT_EQ(CUT_DEV_ZIPI_UTIL::is_surge_retimer_enabled(&facade), c.expected.retimer_state == 0);
    }
    EXPECT_EQ(CUT_DEV_ZIPI_UTIL::get_surge_retimer_state(nullptr), 1);  // no project: all off
}

// A family's delay-chain utility holds the chain sets of its base family.
TEST(CutDelayChainUtil, DerivedFamiliesTakeTheirBaseFamilysChains) {
    for (const auto& [family, base] : {std::pair{DEV_FAMILY_OBDANA_SX, DEV_FAMILY_OBDANA}, std::pair{DEV_FAMILY_PELKOR_DX, DEV_FAMILY_PELKOR}}) {
        SCOPED_TRACE(family);
        // create_util hands ownership to the caller, and the unique_ptr releases it at the end of
        // each pass.
        const std::unique_ptr<CUT_DELAY_CHAIN_UTIL> derived(CUT_DELAY_CHAIN_UTIL::create_util(nullptr, family));
        const std::unique_ptr<CUT_DELAY_CHAIN_UTIL> of_base(CUT_DELAY_CHAIN_UTIL::create_util(nullptr, base));
        EXPECT_EQ(derived->get_user_settable_delay_chain_types(), of_base->get_user_settable_delay_chain_types());
        EXPECT_EQ(derived->get_auto_settable_delay_chain_types(), of_base->get_auto_settable_delay_chain_types());
    }
}

}  // namespace
