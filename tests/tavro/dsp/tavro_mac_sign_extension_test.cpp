// MAC sign extension: widened signed ports, scan chains widened with them, the 27x27
// coefficient-select copy, the errors and the summary.
#include "atm/atm_cga.h"
#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut_mac.h"
#include "dsp/tavro_mac_sign_extension.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Builds small MAC netlists by hand, runs the sign-extension operation on them and compares port
// widths, bit sources, posted messages and debug text with what is expected. The fixture owns the
// netlist facade and the fitter environment; its helpers create atoms, connect bits and set port
// properties, and run() then works on the whole netlist at once. Tests with several cases
// therefore delete a case's MAC before they build the next. The scan-chain tests create the
// fixture as a local object, because they have to choose the device family themselves.
struct SignExtension : testing::Test {
    explicit SignExtension(DEV_FAMILY_ENUM family = DEV_FAMILY_PELKOR) : facade(family) {
        env = std::make_unique<FITCC_ENV>(&facade, 0, nullptr);
        cfg_set_on("debug_msg");
        msg_clear_debug_lines();
    }
    ~SignExtension() override {
        // The environment holds the facade's address, so it goes first, while the facade is still
        // alive and before the global run state is closed.
        env.reset();
        tavro_close_run_and_reset_state();
    }
    // Gives the pure virtual of testing::Test a body, so that the fixture can be created as a
    // plain local object. Tests made with TEST_F override it.
    void TestBody() override {}

    CDB_ATOM_NODE* atom(CDB_ATOM_TYPE type, const std::string& name) {
        CDB_ATOM_NODE* node = CDB_ATOM_FACTORY::create_node(type, true);
        node->set_instance_name(name);
        facade.netlist.add_node(node);
        return node;
    }
    CDB_ATOM_OTERM* out(CDB_ATOM_NODE* node) { return node->get_single_oterm(); }
    // Reuses the terminal if the bit already has one, so driving a bit again changes its source
    // instead of adding a second terminal. Tests rely on this to fill a whole port from one source
    // and then move a single bit to another.
    void drive(CDB_ATOM_NODE* node, DB_INPUT_PORT_TYPE port, int bit, CDB_ATOM_OTERM* source) {
        CDB_ATOM_ITERM* iterm = node->get_input_term_by_type(port, uint16_t(bit));
        facade.netlist.connect(iterm ? iterm : node->add_iterm(port, uint16_t(bit)), source);
    }
    // A MAC whose port is signed, `width` bits wide on `source`, naturally `natural` wide.
    CDB_ATOM_NODE* signed_mac(const std::string& name, DB_INPUT_PORT_TYPE port, int width, int natural, CDB_ATOM_OTERM* source) {
        CDB_ATOM_NODE* mac = atom(CDB_ATOM_TYPE_MAC, name);
        for (int i = 0; i < width; ++i) drive(mac, port, i, source);
        mac_util.set_signed_input_port(mac, port, true);
        mac_util.set_input_port_natural_width(mac, port, natural);
        return mac;
    }
    // The first MAC's scan-chain output bits [0, bits) drive the second's scan-chain input.
    void chain(CDB_ATOM_NODE* from, CDB_ATOM_NODE* to, int bits) {
        for (int i = 0; i < bits; ++i) drive(to, DB_PORT_MAC_SCANIN, i, from->add_oterm(DB_OPORT_MAC_SCANOUT, uint16_t(i)));
    }
    // Gives null when the bit has no terminal, so a test may ask about bits beyond the port's
    // width and read null as "not extended".
    const CDB_ATOM_OTERM* source_of(const CDB_ATOM_NODE* node, DB_INPUT_PORT_TYPE port, int bit) {
        const CDB_ATOM_ITERM* iterm = node->get_input_term_by_type(port, uint16_t(bit));
        return iterm ? iterm->get_source(CDB_TRAVERSE_THIS_NETLIST) : nullptr;
    }
    // Builds a new operation for each call, so only the netlist, the environment and the posted
    // messages carry over from one run to the next.
    bool run() { return TAVRO_MAC_SIGN_EXTENSION(env.get()).work(); }
    // Counts over the whole default report. A test that loops over cases has to clear the report
    // first to get the count of one case.
    int posted(unsigned id) {
        int count = 0;
        for (const MSG_RECORD& record : msg_get_default_report()->records()) count += record.id == id;
        return count;
    }

    TEST_CMP_FACADE facade;
    std::unique_ptr<FITCC_ENV> env;
    CUT_MAC_UNIFIED_UTIL mac_util{nullptr};
};

// Only the first of the three MACs may change: it is signed and narrower than its natural width.
// The second has the same widths but no signed flag, and the third is signed but already 27 bits
// wide.
TEST_F(SignExtension, SignedPortsGrowToTheirNaturalWidth) {
    CDB_ATOM_NODE* a = atom(CDB_ATOM_TYPE_LCELL_COMB, "a");
    CDB_ATOM_NODE* b = atom(CDB_ATOM_TYPE_LCELL_COMB, "b");
    // Bits 0 to 17 first come from a, then bit 17 alone is moved to b. Finding b on bits 18 to 26
    // thus proves that the sign bit was copied and not some other data bit.
    CDB_ATOM_NODE* wide = signed_mac("wide", DB_PORT_MAC_AX, 18, 27, out(a));
    drive(wide, DB_PORT_MAC_AX, 17, out(b));  // the sign bit
    CDB_ATOM_NODE* unsigned_mac = atom(CDB_ATOM_TYPE_MAC, "unsigned");
    for (int i = 0; i < 18; ++i) drive(unsigned_mac, DB_PORT_MAC_AX, i, out(a));
    mac_util.set_input_port_natural_width(unsigned_mac, DB_PORT_MAC_AX, 27);
    CDB_ATOM_NODE* full = signed_mac("full", DB_PORT_MAC_AX, 27, 27, out(a));
    EXPECT_TRUE(run());
    for (int i = 18; i < 27; ++i) EXPECT_EQ(source_of(wide, DB_PORT_MAC_AX, i), out(b)) << i;
    EXPECT_EQ(mac_util.get_input_port_width(wide, DB_PORT_MAC_AX), 27);
    EXPECT_EQ(source_of(unsigned_mac, DB_PORT_MAC_AX, 18), nullptr);
    EXPECT_EQ(mac_util.get_input_port_width(unsigned_mac, DB_PORT_MAC_AX), 18);
    EXPECT_EQ(mac_util.get_input_port_width(full, DB_PORT_MAC_AX), 27);
    const std::string debug = debug_text();
    EXPECT_NE(debug.find("START MAC Sign Extension:"), std::string::npos);
    // All three MACs are counted as seen and one as extended. None of them had a mode set, and
    // they are reported under mode 2.
    EXPECT_NE(debug.find("\tMAC Sign Extension Summary:\n\t\tNumber of MACs of mode 2: 3\n\t\t\tnumber of these sign extended: 1"),
              std::string::npos);
    EXPECT_EQ(debug.find("mode 0:"), std::string::npos);  // only modes that saw MACs
    EXPECT_EQ(facade.netlist.sanity_check(), "");
}

// The port is 2 bits wide and naturally 4, with bit 3 connected beforehand. Bit 2 is filled from
// the sign bit, bit 1, while bit 3 is compared with it: the same signal or an equivalent register
// passes, and another signal is an internal error.
TEST_F(SignExtension, BitsAlreadyAboveTheWidthMustCarryTheSignBitsSignal) {
    CDB_ATOM_NODE* d = atom(CDB_ATOM_TYPE_LCELL_COMB, "d");
    CDB_ATOM_NODE* clk = atom(CDB_ATOM_TYPE_CLKBUF, "clk");
    CDB_ATOM_NODE* r1 = atom(CDB_ATOM_TYPE_FF, "r1");
    CDB_ATOM_NODE* r2 = atom(CDB_ATOM_TYPE_FF, "r2");
    CDB_ATOM_NODE* other = atom(CDB_ATOM_TYPE_LCELL_COMB, "other");
    // The same data and the same clock make r1 and r2 equivalent registers, although their outputs
    // are different signals.
    for (CDB_ATOM_NODE* reg : {r1, r2}) {
        drive(reg, DB_PORT_D, 0, out(d));
        drive(reg, DB_PORT_CLK, 0, out(clk));
    }
    struct CASE {
        const char* name;
        CDB_ATOM_OTERM* above;
        bool passes;
    } cases[] = {{"the sign bit's signal", out(r1), true}, {"an equivalent register", out(r2), true}, {"another signal", out(other), false}};
    for (const CASE& c : cases) {
        CDB_ATOM_NODE* mac = signed_mac(c.name, DB_PORT_MAC_AY, 2, 4, out(r1));
        // Fixes the width at 2 before bit 3 is connected, so that this bit counts as lying above
        // the port and not as part of it.
        mac_util.set_input_port_width(mac, DB_PORT_MAC_AY, 2);
        drive(mac, DB_PORT_MAC_AY, 3, c.above);
        if (c.passes) {
            EXPECT_TRUE(run()) << c.name;
            EXPECT_EQ(source_of(mac, DB_PORT_MAC_AY, 2), out(r1));
        } else {
            EXPECT_INTERNAL_ERROR(run(), "iterms_are_identical(mac, mac, iterm, src_iterm) || "
                                         "iterms_are_from_different_but_equivalent_registers(iterm, src_iterm)");
        }
        facade.netlist.delete_node(mac);
    }
}

// The broken MAC claims 18 signed bits but has no terminals, so there is no signal on bit 17 to
// copy. This posts an error and makes the run return false; it does not raise an internal error.
TEST_F(SignExtension, AnUnconnectedSignBitStopsAtThatMac) {
    CDB_ATOM_NODE* a = atom(CDB_ATOM_TYPE_LCELL_COMB, "a");
    CDB_ATOM_NODE* broken = atom(CDB_ATOM_TYPE_MAC, "broken");
    mac_util.set_signed_input_port(broken, DB_PORT_MAC_AX, true);
    mac_util.set_input_port_width(broken, DB_PORT_MAC_AX, 18);
    mac_util.set_input_port_natural_width(broken, DB_PORT_MAC_AX, 27);
    // Could be widened to 27 bits without trouble. That it still has 18 afterwards shows that the
    // run ended at the MAC created before it.
    CDB_ATOM_NODE* later = signed_mac("later", DB_PORT_MAC_AX, 18, 27, out(a));
    EXPECT_FALSE(run());
    EXPECT_EQ(posted(12475), 1);
    EXPECT_EQ(mac_util.get_input_port_width(later, DB_PORT_MAC_AX), 18);
    EXPECT_NE(debug_text().find("Error: Could not sign extend MAC " + std::to_string(broken->get_id())), std::string::npos);
}

// A three-MAC scan chain: the first MAC's widened second operand widens both links.
struct ChainCase {
    DEV_FAMILY_ENUM family;
    bool widened;
};
// Carries only the parameter. The family has to reach the constructor of SignExtension, so the
// test body builds that fixture itself.
class SignExtensionScanChains : public testing::TestWithParam<ChainCase> {};

TEST_P(SignExtensionScanChains, WidenedDownTheChainOnFamiliesWithChains) {
    SignExtension f(GetParam().family);
    CGA_INTERFACE* cga = cga_current_interface();
    CDB_ATOM_NODE* a = f.atom(CDB_ATOM_TYPE_LCELL_COMB, "a");
    CDB_ATOM_NODE* first = f.signed_mac("first", DB_PORT_MAC_AY, 2, 4, f.out(a));
    CDB_ATOM_NODE* middle = f.atom(CDB_ATOM_TYPE_MAC, "middle");
    CDB_ATOM_NODE* last = f.atom(CDB_ATOM_TYPE_MAC, "last");
    f.chain(first, middle, 2);
    f.chain(middle, last, 2);
    cga->set_bool_data(first, 483, true);
    cga->set_bool_data(middle, 483, true);
    cga->set_bool_data(middle, 489, true);
    EXPECT_TRUE(f.run());
    // The first MAC's AY port grows from 2 to 4 bits. Where chains are followed, its scan output
    // grows as well, and the change passes through the middle MAC to the input of the last;
    // otherwise both links keep their 2 bits.
    const int expected = GetParam().widened ? 4 : 2;
    EXPECT_EQ(f.mac_util.get_output_port_width(first, DB_OPORT_MAC_SCANOUT), expected);
    EXPECT_EQ(f.mac_util.get_input_port_width(last, DB_PORT_MAC_SCANIN), expected);
    // Bit 3 is the top bit of a widened link. A source on it shows that the new bits were
    // connected and that the port was not just declared wider.
    EXPECT_EQ(f.source_of(last, DB_PORT_MAC_SCANIN, 3) != nullptr, GetParam().widened);
}

INSTANTIATE_TEST_SUITE_P(Families, SignExtensionScanChains,
                         testing::Values(ChainCase{DEV_FAMILY_HALVIK, true}, ChainCase{DEV_FAMILY_OBDANA, true},
                                         ChainCase{DEV_FAMILY_PELKOR, false}));

// Each MAC feeds the other, so following the chain without noticing a MAC already handled would go
// on forever. Returning at all is the main point here; the width of 4 on the second output shows
// that the link back was widened too.
TEST(SignExtensionCycle, AScanChainInACircleEnds) {
    SignExtension f(DEV_FAMILY_HALVIK);
    CGA_INTERFACE* cga = cga_current_interface();
    CDB_ATOM_NODE* a = f.atom(CDB_ATOM_TYPE_LCELL_COMB, "a");
    CDB_ATOM_NODE* first = f.signed_mac("first", DB_PORT_MAC_AY, 2, 4, f.out(a));
    CDB_ATOM_NODE* second = f.atom(CDB_ATOM_TYPE_MAC, "second");
    f.chain(first, second, 2);
    f.chain(second, first, 2);
    for (CDB_ATOM_NODE* mac : {first, second}) {
        cga->set_bool_data(mac, 483, true);
        cga->set_bool_data(mac, 489, true);
    }
    EXPECT_TRUE(f.run());
    EXPECT_EQ(f.mac_util.get_output_port_width(second, DB_OPORT_MAC_SCANOUT), 4);
}

// The second coefficient select is driven with the signals of the first, bit by bit, and takes its
// clock if it has none. In the mismatch case both bits are copied before clock 2 is compared with
// clock 1, so the netlist has already changed when the run returns false.
TEST_F(SignExtension, CoefficientSelectCopyIn27x27Mode) {
    CGA_INTERFACE* cga = cga_current_interface();
    CDB_ATOM_NODE* s = atom(CDB_ATOM_TYPE_LCELL_COMB, "s");
    struct CASE {
        const char* name;
        int select_bits;       // connected bits of the first select
        int copy_width;        // width of the second select
        int copy_clock;        // 0: none yet
        bool result;
        int copied;            // bits of the second select driven afterwards
        int clock_after;
    } cases[] = {
        {"copy and take the clock", 2, 2, 0, true, 2, 1},
        {"narrower first select", 1, 3, 2, true, 1, 2},  // stops at the missing bit: no clock check
        {"clock mismatch", 2, 2, 2, false, 2, 2},
    };
    for (const CASE& c : cases) {
        // Without this, the error posted by an earlier case would be counted again further down.
        msg_get_default_report()->clear();
        CDB_ATOM_NODE* mac = atom(CDB_ATOM_TYPE_MAC, c.name);
        mac_util.set_basic_mode(mac, CDB_MAC_MODE_M27X27);
        // Needed in each case, because a MAC in this mode whose value cannot be read ends in the
        // internal error expected at the end of this test.
        cga->set_enum_data(mac, CGA_ENUM_OPERAND_SOURCE_MAX, 0);
        for (int i = 0; i < c.select_bits; ++i) drive(mac, DB_PORT_MAC_COEFSELA, i, out(s));
        mac_util.set_input_port_width(mac, DB_PORT_MAC_COEFSELB, c.copy_width);
        mac_util.set_input_port_clock(mac, DB_PORT_MAC_COEFSELA, 1);
        mac_util.set_input_port_clock(mac, DB_PORT_MAC_COEFSELB, c.copy_clock);
        EXPECT_EQ(run(), c.result) << c.name;
        // Looks at three bits, the widest second select used here, so a bit copied too far would
        // be noticed. In the narrower case bit 0 is copied, the missing bit 1 ends the copy, and
        // bits 1 and 2 stay without a source.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(source_of(mac, DB_PORT_MAC_COEFSELB, i) != nullptr, i < c.copied) << c.name << i;
        EXPECT_EQ(mac_util.get_input_port_clock(mac, DB_PORT_MAC_COEFSELB), c.clock_after) << c.name;
        EXPECT_EQ(posted(12474), c.result ? 0 : 1) << c.name;
        facade.netlist.delete_node(mac);
    }
    // Differs from the MACs above in that its operand source value was not set, so reading it
    // fails.
    CDB_ATOM_NODE* unreadable = atom(CDB_ATOM_TYPE_MAC, "unreadable");
    mac_util.set_basic_mode(unreadable, CDB_MAC_MODE_M27X27);
    EXPECT_INTERNAL_ERROR(run(), "m_cga_interface->get_enum_data(mac, CGA_ENUM_OPERAND_SOURCE_MAX, &max)");
}

}  // namespace
