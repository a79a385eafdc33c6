// The MAC model on the atom and the comparisons of input terminals that merging uses.
#include "db/db_amm.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut_iterms.h"
#include "db/db_cut_mac.h"
#include "fitter/fsac/fitter_fsac_utilities.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace {

// Gives each test a fresh netlist and a MAC utility that reads and writes its settings through the
// atom interface. The tests create atoms with add and fetch terminals with input, then check port
// widths, clock settings, batched reads, the comparison of terminals between two MACs, and
// connections that create terminals. Widths may come from connections, from stored settings or
// from the terminals present, so the order in which a test connects and sets things decides what
// it sees.
struct CutMac : testing::Test {
    CDB_ATOM_NODE* add(CDB_ATOM_TYPE type, const char* name) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_instance_name(name);
        netlist.add_node(atom);
        return atom;
    }
    // Adds the terminal when the atom does not have that bit yet, so a test can name a sparse bit
    // such as AX[4] and pass the result straight to connect.
    CDB_ATOM_ITERM* input(CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port, uint16_t bit) {
        CDB_ATOM_ITERM* iterm = atom->get_input_term_by_type(port, bit);
        return iterm ? iterm : atom->add_iterm(port, bit);
    }
    CDB_ATOM_NETLIST netlist{"top"};
    CUT_MAC_UNIFIED_UTIL util{std::make_shared<CUT_MAC_ATOM_PARAM_MOD_INTERFACE>()};
};

TEST_F(CutMac, DefaultsAndWidths) {
    CDB_ATOM_NODE* lut = add(CDB_ATOM_TYPE_LCELL_COMB, "lut");
    CDB_ATOM_NODE* mac = add(CDB_ATOM_TYPE_MAC, "mac");
    EXPECT_EQ(util.get_basic_mode(mac), CDB_MAC_MODE_M18X18_FULL);
    EXPECT_EQ(util.get_input_port_width(mac, DB_PORT_MAC_AX), 0);
    // Only bit 4 is connected, so the width comes from the highest bit, 4 + 1 = 5, and not from
    // the number of connected bits, which is 1.
    netlist.connect(input(mac, DB_PORT_MAC_AX, 4), lut->get_single_oterm());
    EXPECT_EQ(util.get_input_port_width(mac, DB_PORT_MAC_AX), 5);            // highest connected bit + 1
    EXPECT_EQ(util.get_input_port_natural_width(mac, DB_PORT_MAC_AX), 5);
    // Set widths win over the connection-derived 5, and the plain and natural widths are held
    // apart: 18 and 27 come back unmixed.
    util.set_input_port_width(mac, DB_PORT_MAC_AX, 18);
    util.set_input_port_natural_width(mac, DB_PORT_MAC_AX, 27);
    EXPECT_EQ(util.get_input_port_width(mac, DB_PORT_MAC_AX), 18);
    EXPECT_EQ(util.get_input_port_natural_width(mac, DB_PORT_MAC_AX), 27);
    EXPECT_EQ(util.get_output_port_width(mac, DB_OPORT_MAC_RESULTA), 1);     // its one terminal
    EXPECT_EQ(util.get_num_of_mult_elements(mac), 1);
    EXPECT_EQ(util.get_usage_estimation(mac), 0.5);
    // One connected BZ bit is enough to count the second multiplier. The usage follows it, from
    // 0.5 for one to 1.0 for two.
    netlist.connect(input(mac, DB_PORT_MAC_BZ, 0), lut->get_single_oterm());
    EXPECT_EQ(util.get_num_of_mult_elements(mac), 2);
    EXPECT_EQ(util.get_usage_estimation(mac), 1.0);
    // The value comes before the index here: clock 3 is stored for index 2. Index 0 stays unset
    // and reads as 0.
    util.set_input_port_clock(mac, DB_PORT_MAC_AY, 3, 2);
    EXPECT_EQ(util.get_input_port_clock(mac, DB_PORT_MAC_AY, 2), 3);
    EXPECT_EQ(util.get_input_port_clock(mac, DB_PORT_MAC_AY, 0), 0);
    EXPECT_NE(CUT_MAC_UNIFIED_UTIL::get_observable_port_type(DB_PORT_MAC_AX, 0),
              CUT_MAC_UNIFIED_UTIL::get_observable_port_type(DB_PORT_MAC_BX, 0));
    // A port without an observable counterpart gives -1 cast to the enum, so callers must test for
    // that before using the result.
    EXPECT_EQ(CUT_MAC_UNIFIED_UTIL::get_observable_port_type(DB_PORT_CLK, 0), DB_OUTPUT_PORT_TYPE(-1));
}

// Settings read in one pass give what their getters give, set or not, whatever the order they
// are named in and when one is named twice.
TEST_F(CutMac, SettingsReadTogetherAsEachAlone) {
    CDB_ATOM_NODE* mac = add(CDB_ATOM_TYPE_MAC, "mac");
    util.set_input_port_clock(mac, DB_PORT_MAC_AY, 3, 1);
    util.set_input_port_clock_enable(mac, DB_PORT_MAC_AX, 2, 0);
    util.set_output_port_clock(mac, DB_OPORT_MAC_RESULTA, 4);
    util.set_input_port_width(mac, DB_PORT_MAC_COEFSELA, 2);
    util.set_coefficient_used(mac, true);
    util.set_preadder_subtract(mac, 0, true);
    util.set_clear_type(mac, 5);
    CUT_MAC_UNIFIED_UTIL::READS reads;
    // Building this table also registers the requests: each call on reads returns the handle under
    // which its value is fetched later. All requests therefore have to be made before the buffer
    // is sized and read is called.
    const struct {
        size_t setting;
        int expected;
    } cases[] = {
        {reads.clear_type(), util.get_clear_type(mac)},
        {reads.input_port_clock(DB_PORT_MAC_AY, 1), util.get_input_port_clock(mac, DB_PORT_MAC_AY, 1)},
        {reads.input_port_clock(DB_PORT_MAC_AY, 0), util.get_input_port_clock(mac, DB_PORT_MAC_AY, 0)},  // unset
        {reads.input_port_clock_enable(DB_PORT_MAC_AX, 0), util.get_input_port_clock_enable(mac, nullptr, DB_PORT_MAC_AX, 0)},
        {reads.output_port_clock(DB_OPORT_MAC_RESULTA), util.get_output_port_clock(mac, DB_OPORT_MAC_RESULTA)},
        {reads.output_port_clock_enable(DB_OPORT_MAC_RESULTA), 0},
        {reads.set_input_port_width(DB_PORT_MAC_COEFSELA), util.get_set_input_port_width(mac, DB_PORT_MAC_COEFSELA)},
        {reads.set_input_port_width(DB_PORT_CLK), -1},  // unset: -1, as the getter says
        {reads.coefficient_used(), 1},
        {reads.preadder_used(), 0},
        {reads.preadder_subtract(0), 1},
        {reads.input_port_clock(DB_PORT_MAC_AY, 1), 3},  // named again
    };
    // Twelve rows name eleven different settings. The repeated AY clock 1 must not take a second
    // slot, hence the minus one.
    ASSERT_EQ(reads.size(), std::size(cases) - 1);
    // read fills a buffer owned by the caller, with one 64-bit word for each requested setting.
    std::vector<uint64_t> values(reads.size());
    reads.read(mac, values.data());
    // The raw words go through value, which gives back the signed result; an unset width has to
    // come out as -1 even though the buffer is unsigned.
    for (const auto& c : cases) EXPECT_EQ(reads.value(values.data(), c.setting), c.expected) << c.setting;
}

// The clock-port width merging checks registers against: the set width, raised to cover every
// clock terminal present, connected or not.
TEST_F(CutMac, KdspClockWidthCoversEveryClockTerminal) {
    CDB_ATOM_NODE* lut = add(CDB_ATOM_TYPE_LCELL_COMB, "lut");
    // The expected width is the larger of the set width and the highest clock terminal's bit + 1.
    // With terminals up to bit 3, a set width of 2 gives max(2, 4) = 4 and one of 6 stays 6; a set
    // width of 0 with bit 0 alone gives max(0, 1) = 1.
    struct CASE {
        int set_width;  // -1: none set
        bool with_terms;
        int width;
    } cases[] = {
        {-1, false, 1},  // the factory's clock terminal alone
        {-1, true, 4},   // bit 3 unconnected still counts
        {2, true, 4},
        {6, true, 6},
        {0, false, 1},
    };
    for (const CASE& c : cases) {
        // Each case needs its own MAC, since added terminals and set widths stay on the atom and
        // would leak into the next case.
        CDB_ATOM_NODE* mac = add(CDB_ATOM_TYPE_MAC, "mac");
        if (c.with_terms) {
            netlist.connect(input(mac, DB_PORT_CLK, 1), lut->get_single_oterm());
            input(mac, DB_PORT_CLK, 3);
        }
        if (c.set_width >= 0) util.set_input_port_width(mac, DB_PORT_CLK, c.set_width);
        // The plain getter must still report exactly what was set, or -1. Only the width helper
        // checked next raises the value.
        EXPECT_EQ(util.get_set_input_port_width(mac, DB_PORT_CLK), c.set_width);
        EXPECT_EQ(FSAC_RP_UTIL::get_kdsp_input_port_width(&util, mac, DB_PORT_CLK), c.width) << c.set_width << " " << c.with_terms;
    }
}

TEST_F(CutMac, IdenticalAndEquivalentInputs) {
    CDB_ATOM_NODE* d = add(CDB_ATOM_TYPE_LCELL_COMB, "d");
    CDB_ATOM_NODE* clk = add(CDB_ATOM_TYPE_CLKBUF, "clk");
    CDB_ATOM_NODE* r1 = add(CDB_ATOM_TYPE_FF, "r1");
    CDB_ATOM_NODE* r2 = add(CDB_ATOM_TYPE_FF, "r2");
    CDB_ATOM_NODE* r3 = add(CDB_ATOM_TYPE_FF, "r3");
    // All three registers share a clock, and r1 and r2 also share their data source, which makes
    // those two equivalent. r3 keeps an unconnected D input and so differs from both.
    for (CDB_ATOM_NODE* reg : {r1, r2, r3}) netlist.connect(reg->get_input_term_by_type(DB_PORT_CLK), clk->get_single_oterm());
    netlist.connect(r1->get_input_term_by_type(DB_PORT_D), d->get_single_oterm());
    netlist.connect(r2->get_input_term_by_type(DB_PORT_D), d->get_single_oterm());
    CDB_ATOM_NODE* m1 = add(CDB_ATOM_TYPE_MAC, "m1");
    CDB_ATOM_NODE* m2 = add(CDB_ATOM_TYPE_MAC, "m2");
    struct CASE {
        const char* name;
        CDB_ATOM_OTERM* source1;  // null: unconnected
        CDB_ATOM_OTERM* source2;
        bool inverted2;
        bool identical;
        bool equivalent_registers;
    } cases[] = {
        {"same source", r1->get_single_oterm(), r1->get_single_oterm(), false, true, false},
        {"same source, inverted", r1->get_single_oterm(), r1->get_single_oterm(), true, false, false},
        {"equivalent registers", r1->get_single_oterm(), r2->get_single_oterm(), false, false, true},
        {"different registers", r1->get_single_oterm(), r3->get_single_oterm(), false, false, false},
        {"both unconnected", nullptr, nullptr, false, true, false},
        {"unconnected and tied low", nullptr, netlist.get_gnd_oterm(), false, true, false},
        {"unconnected and tied high", nullptr, netlist.get_vcc_oterm(), false, false, false},
    };
    uint16_t bit = 0;
    for (const CASE& c : cases) {
        // Both MACs use the same bit within a case, and every case takes the next bit. The row
        // number is thus the AX bit, which the checks after the loop rely on: bit 5 is the
        // tied-low row and bit 6 the tied-high row.
        CDB_ATOM_ITERM* i1 = input(m1, DB_PORT_MAC_AX, bit);
        CDB_ATOM_ITERM* i2 = input(m2, DB_PORT_MAC_AX, bit++);
        if (c.source1) netlist.connect(i1, c.source1);
        if (c.source2) netlist.connect(i2, c.source2);
        i2->set_inverted(c.inverted2);
        EXPECT_EQ(iterms_are_identical(m1, m2, i1, i2), c.identical) << c.name;
        // Two terminals fed by the very same register are identical but not equivalent in this
        // sense; the two answers are never both true in the table.
        EXPECT_EQ(iterms_are_from_different_but_equivalent_registers(i1, i2), c.equivalent_registers) << c.name;
    }
    EXPECT_TRUE(iterms_are_identical(m1, m2, nullptr, input(m2, DB_PORT_MAC_AY, 0)));  // a missing terminal is unconnected
    EXPECT_TRUE(cut_iterm_is_tied_to_default(input(m2, DB_PORT_MAC_AX, 5)));
    EXPECT_FALSE(cut_iterm_is_tied_to_default(input(m2, DB_PORT_MAC_AX, 6)));
    // The loop gave r1 sinks on the MAC inputs, while nothing was ever connected to m1's result.
    EXPECT_TRUE(cdb_is_connected(r1->get_single_oterm(), CDB_TRAVERSE_HIERARCHY));
    EXPECT_FALSE(cdb_is_connected(m1->get_output_term_by_type(DB_OPORT_MAC_RESULTA), CDB_TRAVERSE_HIERARCHY));
}

TEST_F(CutMac, ConnectionsMakeMissingMacTerminals) {
    CDB_ATOM_NODE* lut = add(CDB_ATOM_TYPE_LCELL_COMB, "lut");
    CDB_ATOM_NODE* other = add(CDB_ATOM_TYPE_LCELL_COMB, "other");
    CDB_ATOM_NODE* mac = add(CDB_ATOM_TYPE_MAC, "mac");
    AMM_ATOM_MOD_UTILITY amu(&netlist, 9);
    // The terminal AX[20] is made on demand by the connection itself; no input call prepares it
    // here as in the other tests.
    EXPECT_TRUE(amu.connect(lut->get_single_oterm(), mac, DB_PORT_MAC_AX, 20));
    EXPECT_EQ(mac->get_input_term_by_type(DB_PORT_MAC_AX, 20)->get_source(CDB_TRAVERSE_THIS_NETLIST), lut->get_single_oterm());
    EXPECT_FALSE(amu.connect(lut->get_single_oterm(), other, DB_PORT_DATAF, 3));  // only a MAC grows terminals
    // Moving creates the missing destination terminal too, and the driver must arrive there
    // unchanged.
    EXPECT_TRUE(amu.move_input_connection(mac, DB_PORT_MAC_AX, 20, mac, DB_PORT_MAC_BX, 2));
    EXPECT_EQ(mac->get_input_term_by_type(DB_PORT_MAC_BX, 2)->get_source(CDB_TRAVERSE_THIS_NETLIST), lut->get_single_oterm());
    EXPECT_EQ(netlist.sanity_check(), "");
}

}  // namespace
