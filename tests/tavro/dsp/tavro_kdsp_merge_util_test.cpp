// The MAC merge utilities: which pairs may merge, how the second MAC is folded into the first on
// each family, the report row, the routing clean-up and the clock and enable mapping.
#include "atm/atm_cga.h"
#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_cut_mac.h"
#include "ddb/ddb_dmgr.h"
#include "dsp/tavro_kdsp_merge_util_families.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_rdb_table.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Gives each test a small device of one family, a facade whose netlist the tests fill, and a merge
// utility built on the fitter environment. Tests wire MACs by hand with atom(), mac() and drive(),
// set port settings through mac_util, ask can_merge() or call merge_mac_atoms(), then read the
// surviving MAC back. The family is a constructor argument because the factory picks the utility
// class from it; the default yields the PK utility.
struct MergeFixture : testing::Test {
    explicit MergeFixture(DEV_FAMILY_ENUM family = DEV_FAMILY_PELKOR) : facade(family) {
        make_small_device_current(family);
        env = std::make_unique<FITCC_ENV>(&facade, 0, nullptr);
        util = tavro_create_kdsp_merge_util(env.get());
    }
    // Members would otherwise be destroyed after this body has run. The utility was created from
    // the environment, so it goes first, and both must be gone before the run state is reset under
    // them.
    ~MergeFixture() override {
        util.reset();
        env.reset();
        tavro_close_run_and_reset_state();
    }

    CDB_ATOM_NODE* atom(CDB_ATOM_TYPE type, const std::string& name) {
        CDB_ATOM_NODE* node = CDB_ATOM_FACTORY::create_node(type, true);
        node->set_instance_name(name);
        facade.netlist.add_node(node);
        return node;
    }
    // Parameter 489 is on for each MAC made here. With it on, a merge does not pass the signedness
    // of the second MAC's AY on to BY, so a test of that signedness has to switch it off on the
    // second MAC.
    CDB_ATOM_NODE* mac(const std::string& name) {
        CDB_ATOM_NODE* node = atom(CDB_ATOM_TYPE_MAC, name);
        cga_current_interface()->set_bool_data(node, 489, true);
        return node;
    }
    CDB_ATOM_OTERM* out(CDB_ATOM_NODE* node) { return node->get_single_oterm(); }
    // Connects bits [0, bits) of the port to the source, making the terminals.
    void drive(CDB_ATOM_NODE* node, DB_INPUT_PORT_TYPE port, int bits, CDB_ATOM_OTERM* source) {
        for (int i = 0; i < bits; ++i) {
            // An existing terminal is reused, so a second call on the same port gives its low bits
            // a new source and leaves the bits above the count as they were.
            CDB_ATOM_ITERM* iterm = node->get_input_term_by_type(port, uint16_t(i));
            if (!iterm) iterm = node->add_iterm(port, uint16_t(i));
            facade.netlist.connect(iterm, source);
        }
    }
    // Null stands for both a terminal that does not exist and one that exists without a source, so
    // a null result alone does not show that the terminal is absent.
    const CDB_ATOM_OTERM* source_of(const CDB_ATOM_NODE* node, DB_INPUT_PORT_TYPE port, int bit) {
        const CDB_ATOM_ITERM* iterm = node->get_input_term_by_type(port, uint16_t(bit));
        return iterm ? iterm->get_source(CDB_TRAVERSE_THIS_NETLIST) : nullptr;
    }
    int merge_mode(CDB_ATOM_NODE* node) { return util->get_mergeable_mode_of_atom(node); }
    bool can_merge(CDB_ATOM_NODE* first, CDB_ATOM_NODE* second) { return util->can_merge_mac_pair({first, second}, nullptr); }

    TEST_CMP_FACADE facade;
    std::unique_ptr<FITCC_ENV> env;
    std::unique_ptr<TAVRO_KDSP_MERGE_UTIL_INTERFACE> util;
    CUT_MAC_UNIFIED_UTIL mac_util{nullptr};
};

// Runs one merge from end to end on the PK utility: mac2's A-side operands must arrive on mac1's
// B-side ports, its results on RESULTB, and mac2 itself must leave the netlist, the routing and
// any later merge.
TEST_F(MergeFixture, PkMergeFoldsTheSecondMacIntoTheFirstAndReportsIt) {
    cfg_set_on("debug_msg");
    CDB_ATOM_NODE* a = atom(CDB_ATOM_TYPE_LCELL_COMB, "a");
    CDB_ATOM_NODE* b = atom(CDB_ATOM_TYPE_LCELL_COMB, "b");
    CDB_ATOM_NODE* z = atom(CDB_ATOM_TYPE_LCELL_COMB, "z");
    CDB_ATOM_NODE* c = atom(CDB_ATOM_TYPE_LCELL_COMB, "c");
    CDB_ATOM_NODE* mac1 = mac("mac1");
    CDB_ATOM_NODE* mac2 = mac("mac2");
    drive(mac1, DB_PORT_MAC_AX, 18, out(a));
    drive(mac2, DB_PORT_MAC_AX, 20, out(a));  // bits 18 and 19 stay behind
    drive(mac2, DB_PORT_MAC_AY, 19, out(b));
    drive(mac2, DB_PORT_MAC_AZ, 18, out(z));
    drive(mac2, DB_PORT_MAC_COEFSELA, 2, out(c));
    // Forty result bits, each with its own sink, are more than the 37 that RESULTB takes. Bits 0
    // to 36 must therefore arrive with their fanout, and a bit 37 must not be created.
    for (int i = 0; i < 40; ++i) {
        if (!mac2->get_output_term_by_type(DB_OPORT_MAC_RESULTA, uint16_t(i))) mac2->add_oterm(DB_OPORT_MAC_RESULTA, uint16_t(i));
        CDB_ATOM_NODE* sink = atom(CDB_ATOM_TYPE_LCELL_COMB, "sink" + std::to_string(i));
        facade.netlist.connect(sink->get_input_term_by_type(DB_PORT_DATAA), mac2->get_output_term_by_type(DB_OPORT_MAC_RESULTA, uint16_t(i)));
    }
    // The width is set to 18 although 20 terminals are driven. The checks on BX below expect 18
    // for both the width and the connected bits.
    mac_util.set_input_port_width(mac2, DB_PORT_MAC_AX, 18);
    // mac2's routing: the tree of its result bit 0 and the sink of its operand bit 0.
    CDB_RE_ROUTING* routing = env->get_chip_db_entry()->get_routing();
    {
        // The block ends the modifier before the merge edits the same routing. Three entries go
        // in: the source of a, the sink at mac2's operand and the source at mac2's result. The
        // merge must erase the last two, which leaves the live count of 1 checked further down.
        CDB_RE_ROUTING_MODIFIER modifier(routing, "test");
        const int32_t root = modifier.insert_source(out(a));
        modifier.insert_sink(root, mac2->get_input_term_by_type(DB_PORT_MAC_AX, 0));
        modifier.insert_source(mac2->get_output_term_by_type(DB_OPORT_MAC_RESULTA, 0));
    }
    // The merge deletes mac2, so its id and path are taken now; the pointer must not be followed
    // afterwards.
    const uint32_t mac2_id = mac2->get_id();
    const std::string mac2_name = mac2->get_string_hpath();

    ASSERT_EQ(merge_mode(mac1), CDB_MAC_MODE_M18X18_FULL);
    ASSERT_TRUE(can_merge(mac1, mac2));
    TAVRO_MAC_ATOMS pair = {mac1, mac2};
    // Drops the lines printed during setup, so the searches below see only what the merge and the
    // utility's destruction print.
    msg_clear_debug_lines();
    EXPECT_TRUE(util->merge_mac_atoms(pair, CDB_MAC_MODE_M18X18_FULL));

    EXPECT_EQ(facade.netlist.get_atom_by_id(mac2_id), nullptr);
    // AX of the second MAC becomes BX of the first, AY becomes BY, AZ becomes BZ and COEFSELA
    // becomes COEFSELB, each bit keeping its index.
    for (int i = 0; i < 18; ++i) EXPECT_EQ(source_of(mac1, DB_PORT_MAC_BX, i), out(a)) << i;
    EXPECT_EQ(source_of(mac1, DB_PORT_MAC_BX, 18), nullptr);
    for (int i = 0; i < 19; ++i) EXPECT_EQ(source_of(mac1, DB_DATA_BY, i), out(b)) << i;
    for (int i = 0; i < 18; ++i) EXPECT_EQ(source_of(mac1, DB_PORT_MAC_BZ, i), out(z)) << i;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(source_of(mac1, DB_PORT_MAC_COEFSELB, i), out(c)) << i;
    for (int i = 0; i < 37; ++i) EXPECT_TRUE(mac1->get_output_term_by_type(DB_OPORT_MAC_RESULTB, uint16_t(i))->has_fanout()) << i;
    EXPECT_EQ(mac1->get_output_term_by_type(DB_OPORT_MAC_RESULTB, 37), nullptr);
    EXPECT_EQ(mac_util.get_output_port_width(mac1, DB_OPORT_MAC_RESULTB), 37);
    EXPECT_EQ(mac_util.get_input_port_width(mac1, DB_PORT_MAC_BX), 18);
    EXPECT_EQ(mac_util.get_input_port_width(mac1, DB_DATA_BY), 19);
    EXPECT_EQ(mac_util.get_num_of_mult_elements(mac1), 2);  // a merged MAC is never merged again
    EXPECT_EQ(merge_mode(mac1), -1);
    EXPECT_EQ(facade.netlist.sanity_check(), "");

    // One merge writes one row, with the deleted MAC as the source and the surviving MAC as the
    // destination.
    const auto& rows = util->get_rdb_table()->get_netlist_modifications();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].get_source_node(), mac2_name);
    EXPECT_EQ(rows[0].get_source_type(), CDB_WYSIWYG_MAC);
    EXPECT_EQ(rows[0].get_action(), 12);
    EXPECT_EQ(rows[0].get_dest_node(), mac1->get_string_hpath());
    EXPECT_EQ(routing->live_count(), 1u);  // only the source of a is left
    EXPECT_EQ(debug_text().find("DSP merge deleted"), std::string::npos);  // printed at destruction only
    // The erase counts are summed up in one line when the utility is destroyed, so the test
    // destroys it early. The fixture's own reset later finds an empty pointer and does nothing.
    util.reset();
    EXPECT_NE(debug_text().find("DSP merge deleted 1 iterm(s) and 1 oterm(s) from CDB_RE_ROUTING"), std::string::npos);
}

// Neither MAC has routing entries here, so both erase counts stay zero and the closing line must
// be left out altogether.
TEST_F(MergeFixture, NothingErasedPrintsNothing) {
    cfg_set_on("debug_msg");
    CDB_ATOM_NODE* mac1 = mac("mac1");
    CDB_ATOM_NODE* mac2 = mac("mac2");
    TAVRO_MAC_ATOMS pair = {mac1, mac2};
    EXPECT_TRUE(util->merge_mac_atoms(pair, CDB_MAC_MODE_M18X18_FULL));
    msg_clear_debug_lines();
    util.reset();
    EXPECT_EQ(debug_text().find("DSP merge deleted"), std::string::npos);
}

// The chain decides which MAC survives, not the position in the pair. mac2 drives mac1's scan-in,
// so mac2 stays and mac1 is deleted although mac1 is listed first.
TEST_F(MergeFixture, TheScanChainSourceStays) {
    CDB_ATOM_NODE* mac1 = mac("mac1");
    CDB_ATOM_NODE* mac2 = mac("mac2");
    CDB_ATOM_NODE* next = atom(CDB_ATOM_TYPE_LCELL_COMB, "next");
    mac2->add_oterm(DB_OPORT_MAC_SCANOUT, 0);
    drive(mac1, DB_PORT_MAC_SCANIN, 1, mac2->get_output_term_by_type(DB_OPORT_MAC_SCANOUT, 0));
    mac1->add_oterm(DB_OPORT_MAC_SCANOUT, 0);
    // Gives the MAC that will be deleted a scan-out load of its own. After the merge this load
    // must hang on mac2's scan-out, or the chain would be cut at the merged pair.
    facade.netlist.connect(next->get_input_term_by_type(DB_PORT_DATAA), mac1->get_output_term_by_type(DB_OPORT_MAC_SCANOUT, 0));
    ASSERT_TRUE(can_merge(mac1, mac2));
    TAVRO_MAC_ATOMS pair = {mac1, mac2};
    const uint32_t mac1_id = mac1->get_id();
    EXPECT_TRUE(util->merge_mac_atoms(pair, CDB_MAC_MODE_M18X18_FULL));
    EXPECT_EQ(facade.netlist.get_atom_by_id(mac1_id), nullptr);
    bool chained = false;
    // The link between the two MACs is now inside one atom, so it is recorded as parameter 483 on
    // the survivor instead of as a net.
    EXPECT_TRUE(cga_current_interface()->get_bool_data(mac2, 483, &chained));
    EXPECT_TRUE(chained);
    EXPECT_EQ(next->get_input_term_by_type(DB_PORT_DATAA)->get_source(CDB_TRAVERSE_THIS_NETLIST),
              mac2->get_output_term_by_type(DB_OPORT_MAC_SCANOUT, 0));
}

// Each case changes one thing on a fresh MAC and reads the merge mode: 2 for a plain 18x18 MAC, -1
// for one that may not merge. Using a new atom per case keeps one setting from hiding the effect
// of the next.
TEST_F(MergeFixture, ModeOfAtoms) {
    struct CASE {
        const char* name;
        // A plain function pointer, so the lambdas can capture nothing and get the fixture passed
        // in to reach drive() and the checker. The two checker cases differ only in the operation
        // number: reasons stored under 39 block the merge, reasons under 38 do not.
        void (*prepare)(MergeFixture&, CDB_ATOM_NODE*);
        int mode;
    } cases[] = {
        {"plain 18x18", [](MergeFixture&, CDB_ATOM_NODE*) {}, 2},
        {"merged", [](MergeFixture& f, CDB_ATOM_NODE* m) { f.drive(m, DB_DATA_BY, 1, f.out(f.atom(CDB_ATOM_TYPE_LCELL_COMB, "s"))); }, -1},
        {"basic mode 9", [](MergeFixture& f, CDB_ATOM_NODE* m) { f.mac_util.set_basic_mode(m, 9); }, -1},
        {"checker refuses", [](MergeFixture& f, CDB_ATOM_NODE* m) { f.env->get_atom_mod_drc()->set_operation_reasons(39, m->get_id(), 4); }, -1},
        {"checker refuses another operation", [](MergeFixture& f, CDB_ATOM_NODE* m) { f.env->get_atom_mod_drc()->set_operation_reasons(38, m->get_id(), 4); }, 2},
        {"second coefficient select", [](MergeFixture& f, CDB_ATOM_NODE* m) { f.drive(m, DB_PORT_MAC_COEFSELB, 1, f.out(f.atom(CDB_ATOM_TYPE_LCELL_COMB, "s"))); }, -1},
        {"subtract", [](MergeFixture& f, CDB_ATOM_NODE* m) { f.drive(m, DB_PORT_MAC_SUB, 1, f.out(f.atom(CDB_ATOM_TYPE_LCELL_COMB, "s"))); }, -1},
        {"accumulate", [](MergeFixture& f, CDB_ATOM_NODE* m) { f.drive(m, DB_PORT_MAC_ACCUMULATE, 1, f.out(f.atom(CDB_ATOM_TYPE_LCELL_COMB, "s"))); }, -1},
        {"negate", [](MergeFixture& f, CDB_ATOM_NODE* m) { f.drive(m, DB_PORT_MAC_NEGATE, 1, f.out(f.atom(CDB_ATOM_TYPE_LCELL_COMB, "s"))); }, -1},
        {"load constant", [](MergeFixture& f, CDB_ATOM_NODE* m) { f.drive(m, DB_PORT_MAC_LOADCONST, 1, f.out(f.atom(CDB_ATOM_TYPE_LCELL_COMB, "s"))); }, -1},
        {"chain in", [](MergeFixture& f, CDB_ATOM_NODE* m) { f.drive(m, DB_PORT_MAC_CHAININ, 1, f.out(f.atom(CDB_ATOM_TYPE_LCELL_COMB, "s"))); }, -1},
        {"chain out", [](MergeFixture& f, CDB_ATOM_NODE* m) {
             CDB_ATOM_NODE* sink = f.atom(CDB_ATOM_TYPE_LCELL_COMB, "s");
             // The chain output gets a real load, so the case covers a MAC whose chain-out is in
             // use and not just present.
             f.facade.netlist.connect(sink->get_input_term_by_type(DB_PORT_DATAA), m->add_oterm(DB_OPORT_MAC_CHAINOUT, 0));
         }, -1},
    };
    for (const CASE& c : cases) {
        CDB_ATOM_NODE* m = mac(c.name);
        c.prepare(*this, m);
        EXPECT_EQ(merge_mode(m), c.mode) << c.name;
    }
    // An atom that is not a MAC has no merge mode and counts as a whole block, 1.0. A lone MAC
    // counts as 0.5, so two of them add up to one block.
    CDB_ATOM_NODE* block = atom(CDB_ATOM_TYPE_DSP_BLOCK, "block");
    EXPECT_EQ(merge_mode(block), -1);
    EXPECT_EQ(util->get_usage_estimate(block), 1.0);
    EXPECT_EQ(util->get_usage_estimate(mac("half")), 0.5);
}

// A MAC with a chain-out adder or accumulator must not reach the mode query at all. Either ability
// stops it with an internal error instead of the -1 that ordinary unmergeable MACs get, and each
// is tried with the other one off.
TEST_F(MergeFixture, ChainOutAbilitiesAreInternalErrors) {
    CDB_ATOM_NODE* adder = mac("adder");
    mac_util.set_chainout_abilities(adder, true, false);
    EXPECT_INTERNAL_ERROR(merge_mode(adder), "!m_mac_util->can_have_chainout_adder(mac_atom)");
    CDB_ATOM_NODE* accumulator = mac("accumulator");
    mac_util.set_chainout_abilities(accumulator, false, true);
    EXPECT_INTERNAL_ERROR(merge_mode(accumulator), "!m_mac_util->can_have_chainout_accum(mac_atom)");
}

// Builds the chain mac1 to mac2 to mac3. Direct neighbours may merge whichever of them is named
// first, while mac1 and mac3 may not, because mac2 lies between them. A chained MAC may not take
// an unchained partner either.
TEST_F(MergeFixture, ScanChainsWithTheOptionOnMergeOnlyWhenChainedToEachOther) {
    CDB_ATOM_NODE* mac1 = mac("mac1");
    CDB_ATOM_NODE* mac2 = mac("mac2");
    CDB_ATOM_NODE* mac3 = mac("mac3");
    CDB_ATOM_NODE* other = mac("other");
    CDB_ATOM_OTERM* scan_out1 = mac1->add_oterm(DB_OPORT_MAC_SCANOUT, 0);
    drive(mac2, DB_PORT_MAC_SCANIN, 1, scan_out1);
    CDB_ATOM_OTERM* scan_out2 = mac2->add_oterm(DB_OPORT_MAC_SCANOUT, 0);
    drive(mac3, DB_PORT_MAC_SCANIN, 1, scan_out2);
    EXPECT_TRUE(can_merge(mac1, mac2));
    EXPECT_TRUE(can_merge(mac3, mac2));
    EXPECT_FALSE(can_merge(mac1, mac3));
    EXPECT_FALSE(can_merge(mac1, other));
}

// The base constructor runs first, so the utility already exists when the option goes off. This
// works because the option is read when a MAC is judged, not when the utility is created.
struct ScanChainsOff : MergeFixture {
    ScanChainsOff() { cfg_set_off("tavro_mac_merge_enable_scanchains"); }
};

// The utility reads the option once per process, so the MACs are judged in a process started
// afresh (re-executed, not forked): an earlier test of this process has not read the option on,
// and what this one reads stays out of the tests after it.
TEST_F(ScanChainsOff, AnyScanChainUseIsUnmergeable) {
    // GoogleTest restores its flags after each test, so this style holds for this test alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failed expectations inside the child process do not reach the parent, so the child turns
    // HasFailure() into exit code 1 and the parent accepts only 0. _Exit skips destructors and
    // does not promise to flush streams, which is why stdout is flushed by hand just before it.
    EXPECT_EXIT(
        {
            CDB_ATOM_NODE* mac1 = mac("mac1");
            CDB_ATOM_NODE* mac2 = mac("mac2");
            drive(mac2, DB_PORT_MAC_SCANIN, 1, mac1->add_oterm(DB_OPORT_MAC_SCANOUT, 0));
            EXPECT_EQ(merge_mode(mac1), -1);
            EXPECT_EQ(merge_mode(mac2), -1);
            EXPECT_EQ(merge_mode(mac("free")), 2);
            CDB_ATOM_NODE* tied_low = mac("tied_low");  // the scan-in's default level: no use
            drive(tied_low, DB_PORT_MAC_SCANIN, 1, facade.netlist.get_gnd_oterm());
            EXPECT_EQ(merge_mode(tied_low), 2);
            CDB_ATOM_NODE* tied_high = mac("tied_high");
            drive(tied_high, DB_PORT_MAC_SCANIN, 1, facade.netlist.get_vcc_oterm());
            EXPECT_EQ(merge_mode(tied_high), -1);
            std::fflush(stdout);  // the child's failures, printed there
            std::_Exit(HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// Clock numbers start at 1: clock n is bit n-1 of the CLK port, and 0 means no clock. Two zeros
// count as identical, a zero never matches a real clock in these cases, and real clocks are
// compared by their source, not by their number.
TEST_F(MergeFixture, ClockComparisons) {
    CDB_ATOM_NODE* clk_a = atom(CDB_ATOM_TYPE_CLKBUF, "clk_a");
    CDB_ATOM_NODE* clk_b = atom(CDB_ATOM_TYPE_CLKBUF, "clk_b");
    CDB_ATOM_NODE* mac1 = mac("mac1");
    CDB_ATOM_NODE* mac2 = mac("mac2");
    drive(mac1, DB_PORT_CLK, 1, out(clk_a));
    // A terminal without a source, which makes clock 2 of mac1 a free slot for the usage queries
    // below.
    mac1->add_iterm(DB_PORT_CLK, 1);
    drive(mac2, DB_PORT_CLK, 1, out(clk_b));
    drive(mac2, DB_PORT_CLK, 2, out(clk_a));
    // Each drive() starts at bit 0, so the call before this one put clk_a on both bits. This call
    // takes bit 0 back, which leaves clk_b as clock 1 and clk_a as clock 2 of mac2.
    drive(mac2, DB_PORT_CLK, 1, out(clk_b));
    struct CASE {
        int clk1, clk2;
        bool identical;
    } cases[] = {{0, 0, true}, {0, 1, false}, {1, 0, false}, {1, 2, true}, {1, 1, false}};
    for (const CASE& c : cases)
        EXPECT_EQ(util->clocks_are_identical(mac1, c.clk1, mac2, c.clk2), c.identical) << c.clk1 << " " << c.clk2;
    // mac2's clock 2 is clk_a, which mac1 has as its clock 1, hence the result 1. mac2's clock 1
    // is clk_b, which mac1 lacks, hence -1.
    EXPECT_EQ(util->find_clock_index(mac1, mac2, 2), 1);
    EXPECT_EQ(util->find_clock_index(mac1, mac2, 1), -1);
    // A map holds the clock of the first MAC that is assigned to each clock of the second, with -1
    // for none yet. Entry 0 is 0 because no clock maps to no clock.
    const int empty_map[CDB_MAC_CLK_MAX] = {0, -1, -1, -1, -1};
    const int taken_map[CDB_MAC_CLK_MAX] = {0, 2, -1, -1, -1};
    EXPECT_EQ(util->get_clock_usage(mac1, empty_map), 2);  // clock 2's terminal exists, unconnected
    // The terminal is still unconnected, but the map has already promised clock 2, so it must not
    // be handed out twice.
    EXPECT_EQ(util->get_clock_usage(mac1, taken_map), -1);
    EXPECT_INTERNAL_ERROR(util->clocks_are_identical(mac1, -1, mac2, 0), "clk1 >= 0 && clk2 >= 0");
    EXPECT_INTERNAL_ERROR(util->clock_enables_are_identical(nullptr, 0, mac2, 0), "mac1 && mac2");
    // A terminal at bit 4 makes the port five bits wide. Index 0 is kept for no clock, so only
    // four real clocks fit below CDB_MAC_CLK_MAX and the fifth trips the check.
    mac1->add_iterm(DB_PORT_CLK, 4);  // five clock bits
    EXPECT_INTERNAL_ERROR(util->find_clock_index(mac1, mac2, 1), "num_clocks < CDB_MAC_CLK_MAX");
}

// Enables are numbered like clocks: 0 means none and n is bit n-1 of the ENA port. Enable 1 of
// mac1 and enable 2 of mac2 therefore match, as both come from ena.
TEST_F(MergeFixture, EnableComparisons) {
    CDB_ATOM_NODE* ena = atom(CDB_ATOM_TYPE_LCELL_COMB, "ena");
    CDB_ATOM_NODE* mac1 = mac("mac1");
    CDB_ATOM_NODE* mac2 = mac("mac2");
    drive(mac1, DB_PORT_ENA, 1, out(ena));
    drive(mac2, DB_PORT_ENA, 2, out(ena));
    const int empty_map[CDB_MAC_CLKEN_MAX] = {0, -1, -1, -1};
    EXPECT_TRUE(util->clock_enables_are_identical(mac1, 0, mac2, 0));
    EXPECT_FALSE(util->clock_enables_are_identical(mac1, 0, mac2, 1));
    EXPECT_TRUE(util->clock_enables_are_identical(mac1, 1, mac2, 2));
    // Enable 1 is connected and no terminal exists at bit 1, so no slot is left. Adding the bare
    // terminal on the next line is what turns the answer into 2.
    EXPECT_EQ(util->get_clock_enable_usage(mac1, empty_map), -1);  // a missing enable terminal is not free
    mac1->add_iterm(DB_PORT_ENA, 1);
    EXPECT_EQ(util->get_clock_enable_usage(mac1, empty_map), 2);
    // Bits 2 and 3 bring the port to four enables, one more than fit below CDB_MAC_CLKEN_MAX once
    // index 0 is kept for no enable.
    for (int i = 2; i < 4; ++i) mac1->add_iterm(DB_PORT_ENA, uint16_t(i));
    EXPECT_INTERNAL_ERROR(util->find_clock_enable_index(mac1, mac2, 1), "num_enables < CDB_MAC_CLKEN_MAX");
}

// The arguments are the receiving MAC, the giving MAC, the receiver's clock and the giver's clock.
// A move of clock 0, or of a clock the receiver already has, must leave both MACs as they are and
// must not create the terminal for the receiver's clock 2.
TEST_F(MergeFixture, ClockMovesThatChangeNothing) {
    CDB_ATOM_NODE* clk = atom(CDB_ATOM_TYPE_CLKBUF, "clk");
    CDB_ATOM_NODE* mac1 = mac("mac1");
    CDB_ATOM_NODE* mac2 = mac("mac2");
    drive(mac1, DB_PORT_CLK, 1, out(clk));
    drive(mac2, DB_PORT_CLK, 1, out(clk));
    util->move_clock_connection(mac1, mac2, 2, 0);  // no clock
    util->move_clock_connection(mac1, mac2, 2, 1);  // mac1 has it already
    EXPECT_EQ(source_of(mac2, DB_PORT_CLK, 0), out(clk));
    EXPECT_EQ(mac1->get_input_term_by_type(DB_PORT_CLK, 1), nullptr);
    // Clock numbers run from 0 to 4. The receiver's number and the giver's number are checked
    // separately, so each is pushed out of range on its own.
    EXPECT_INTERNAL_ERROR(util->move_clock_connection(mac1, mac2, 5, 1), "mac_to_clk >= CDB_MAC_CLK_CLK0 && mac_to_clk < CDB_MAC_CLK_MAX");
    EXPECT_INTERNAL_ERROR(util->move_clock_connection(mac1, mac2, 1, 5), "mac_from_clk >= CDB_MAC_CLK_CLK0 && mac_from_clk < CDB_MAC_CLK_MAX");
}

// Both MACs register AX on their clock 1, but from different sources, so a merged MAC needs two
// clocks.
TEST_F(MergeFixture, ASecondClockNeedsAFreeSlot) {
    CDB_ATOM_NODE* clk_a = atom(CDB_ATOM_TYPE_CLKBUF, "clk_a");
    CDB_ATOM_NODE* clk_b = atom(CDB_ATOM_TYPE_CLKBUF, "clk_b");
    CDB_ATOM_NODE* mac1 = mac("mac1");
    CDB_ATOM_NODE* mac2 = mac("mac2");
    drive(mac1, DB_PORT_CLK, 1, out(clk_a));
    drive(mac2, DB_PORT_CLK, 1, out(clk_b));
    mac_util.set_input_port_clock(mac1, DB_PORT_MAC_AX, 1);
    mac_util.set_input_port_clock(mac2, DB_PORT_MAC_AX, 1);
    EXPECT_FALSE(can_merge(mac1, mac2));  // mac1 has one clock and it is taken
    // The bare terminal at bit 1 is the free slot that was missing. The merge connects clk_b there
    // and renumbers the moved operand: clock 1 of mac2 becomes clock 2 of mac1, so BX must report
    // 2.
    mac1->add_iterm(DB_PORT_CLK, 1);
    ASSERT_TRUE(can_merge(mac1, mac2));
    TAVRO_MAC_ATOMS pair = {mac1, mac2};
    util->merge_mac_atoms(pair, CDB_MAC_MODE_M18X18_FULL);
    EXPECT_EQ(source_of(mac1, DB_PORT_CLK, 1), out(clk_b));
    EXPECT_EQ(mac_util.get_input_port_clock(mac1, DB_PORT_MAC_BX), 2);
}

// Up to two select bits per MAC can merge in these cases, four cannot. When coefficients are used,
// the second MAC's parameters must land in the surviving MAC's second row, and otherwise they must
// be left out.
TEST_F(MergeFixture, Coefficients) {
    struct CASE {
        const char* name;
        bool coefficients;
        int select_bits;
        bool mergeable;
    } cases[] = {{"no coefficients", false, 0, true}, {"two select bits", true, 2, true}, {"four select bits", true, 4, false}};
    CGA_INTERFACE* cga = cga_current_interface();
    // The rows pair up by position: the value of 359 on mac2 must appear as 352 on mac1, 363 as
    // 360, and so on.
    const int first_row[] = {359, 363, 356, 366};
    const int second_row[] = {352, 360, 358, 365};
    for (const CASE& c : cases) {
        CDB_ATOM_NODE* mac1 = mac(std::string(c.name) + "1");
        CDB_ATOM_NODE* mac2 = mac(std::string(c.name) + "2");
        mac_util.set_signed_input_port(mac2, DB_PORT_MAC_AX, true);
        for (CDB_ATOM_NODE* m : {mac1, mac2}) {
            mac_util.set_coefficient_used(m, c.coefficients);
            mac_util.set_input_port_width(m, DB_PORT_MAC_COEFSELA, c.select_bits);
        }
        // The values 10 to 13 are set even in the case without coefficients, so that case shows
        // they are not copied when unused. Distinct values would reveal two parameters swapped.
        for (int i = 0; i < 4; ++i) cga->set_uint_data(mac2, first_row[i], unsigned(10 + i));
        ASSERT_EQ(can_merge(mac1, mac2), c.mergeable) << c.name;
        if (!c.mergeable) continue;
        TAVRO_MAC_ATOMS pair = {mac1, mac2};
        util->merge_mac_atoms(pair, CDB_MAC_MODE_M18X18_FULL);
        // AX of mac2 is signed in each case. The sign reaches BX only without coefficients; with
        // them BX stays unsigned.
        EXPECT_EQ(mac_util.is_signed_input_port(mac1, DB_PORT_MAC_BX), !c.coefficients) << c.name;
        for (int i = 0; i < 4; ++i) {
            unsigned value = 0;
            // The return value tells whether the parameter is set on the atom, so false here means
            // nothing was written.
            EXPECT_EQ(cga->get_uint_data(mac1, second_row[i], &value), c.coefficients) << c.name << i;
            if (c.coefficients) {
                EXPECT_EQ(value, unsigned(10 + i));
            }
        }
    }
}

TEST_F(MergeFixture, SecondOperandSignednessFollowsParameter489) {
    CGA_INTERFACE* cga = cga_current_interface();
    // With 489 off, BY takes over the signedness of mac2's AY; with it on, BY must stay unsigned
    // although AY is signed.
    for (bool shared : {false, true}) {
        CDB_ATOM_NODE* mac1 = mac("mac1");
        CDB_ATOM_NODE* mac2 = mac("mac2");
        cga->set_bool_data(mac2, 489, shared);
        mac_util.set_signed_input_port(mac2, DB_PORT_MAC_AY, true);
        TAVRO_MAC_ATOMS pair = {mac1, mac2};
        util->merge_mac_atoms(pair, CDB_MAC_MODE_M18X18_FULL);
        EXPECT_EQ(mac_util.is_signed_input_port(mac1, DB_DATA_BY), !shared);
    }
}

// Broken preconditions must stop with an internal error: a group that is not exactly two MACs, a
// merge mode the utility does not handle, and a parameter table that does not have three entries.
TEST_F(MergeFixture, ContractErrors) {
    CDB_ATOM_NODE* mac1 = mac("mac1");
    TAVRO_MAC_ATOMS single = {mac1};
    EXPECT_INTERNAL_ERROR(util->merge_mac_atoms(single, CDB_MAC_MODE_M18X18_FULL), "old_atom_size == 2");
    EXPECT_INTERNAL_ERROR(util->can_merge_mac_pair(single, nullptr), "mac_atoms.size() == 2");
    TAVRO_MAC_ATOMS pair = {mac1, mac("mac2")};
    EXPECT_INTERNAL_ERROR(util->merge_mac_atoms(pair, 9), "unsupported MAC merge mode");
    int a[3], b[3], c[3];
    EXPECT_INTERNAL_ERROR(util->get_params_for_family(2, a, b, c), "num_merge_types == 3");
    // The three arrays are filled by the call and must have room for three entries each. Only the
    // first and the third are checked here.
    util->get_params_for_family(3, a, b, c);
    EXPECT_EQ(std::vector<int>(a, a + 3), (std::vector<int>{2, 2, 2}));
    EXPECT_EQ(std::vector<int>(c, c + 3), (std::vector<int>{2, 2, 2}));
}

TEST(MergeFactory, FamiliesChooseTheirUtility) {
    struct CASE {
        DEV_FAMILY_ENUM family;
        const char* expected;
    } cases[] = {{DEV_FAMILY_CORVANE, "PK"}, {DEV_FAMILY_PELKOR, "PK"}, {DEV_FAMILY_HALVIK, "HV"}, {DEV_FAMILY_OBDANA, "OB"}};
    for (const CASE& c : cases) {
        TEST_CMP_FACADE facade(c.family);
        FITCC_ENV env(&facade, 0, nullptr);
        const auto util = tavro_create_kdsp_merge_util(&env);
        // The first cast that fits wins, so a utility class derived from an earlier one in this
        // list would be reported under the earlier name and fail its row.
        const char* got = dynamic_cast<TAVRO_KDSP_MERGE_UTIL_PK*>(util.get())   ? "PK"
                          : dynamic_cast<TAVRO_KDSP_MERGE_UTIL_HV*>(util.get()) ? "HV"
                          : dynamic_cast<TAVRO_KDSP_MERGE_UTIL_OB*>(util.get()) ? "OB"
                                                                                : "none";
        EXPECT_STREQ(got, c.expected);
    }
    // A value outside the four families above must be refused instead of falling back to some
    // default utility.
    TEST_CMP_FACADE facade(DEV_FAMILY_ENUM(7));
    FITCC_ENV env(&facade, 0, nullptr);
    EXPECT_INTERNAL_ERROR(tavro_create_kdsp_merge_util(&env), "unsupported family");
    // This test does not use the fixture, so nothing else resets the run state for the tests that
    // follow.
    tavro_close_run_and_reset_state();
}

// Merge keys: two MACs whose keys both decide and are equal pass every check but the design
// rules; settings the key cannot express leave the pair to the full check.
TEST_F(MergeFixture, EqualDecidingKeysMeanThePairMayMerge) {
    CDB_ATOM_NODE* clk = atom(CDB_ATOM_TYPE_CLKBUF, "clk");
    CDB_ATOM_NODE* clk_b = atom(CDB_ATOM_TYPE_CLKBUF, "clk_b");
    CDB_ATOM_NODE* clr = atom(CDB_ATOM_TYPE_LCELL_COMB, "clr");
    CDB_ATOM_NODE* clr_b = atom(CDB_ATOM_TYPE_LCELL_COMB, "clr_b");
    using SETUP = void (*)(MergeFixture&, CDB_ATOM_NODE* mac1, CDB_ATOM_NODE* mac2, CDB_ATOM_NODE* const* sources);
    struct CASE {
        const char* name;
        SETUP setup;
        // The equal column counts only when both keys decide; in the other rows its value is not
        // compared.
        bool first_decides, second_decides, equal, merges;
    } cases[] = {
        {"twins", [](MergeFixture&, CDB_ATOM_NODE*, CDB_ATOM_NODE*, CDB_ATOM_NODE* const*) {}, true, true, true, true},
        {"other clock",
         [](MergeFixture& f, CDB_ATOM_NODE*, CDB_ATOM_NODE* mac2, CDB_ATOM_NODE* const* sources) { f.drive(mac2, DB_PORT_CLK, 1, f.out(sources[1])); },
         true, true, false, false},
        {"scan chain",
         [](MergeFixture& f, CDB_ATOM_NODE* mac1, CDB_ATOM_NODE* mac2, CDB_ATOM_NODE* const*) {
             // Whether a chained pair may merge depends on who drives whom, so neither key
             // decides, yet the full check accepts the pair.
             f.drive(mac2, DB_PORT_MAC_SCANIN, 1, mac1->add_oterm(DB_OPORT_MAC_SCANOUT, 0));
         },
         false, false, false, true},
        {"four coefficient-select bits",
         [](MergeFixture& f, CDB_ATOM_NODE*, CDB_ATOM_NODE* mac2, CDB_ATOM_NODE* const* sources) {
             f.drive(mac2, DB_PORT_MAC_COEFSELA, 4, f.out(sources[2]));
         },
         true, false, false, false},
        {"coefficient-select width set to four without terminals",
         [](MergeFixture& f, CDB_ATOM_NODE*, CDB_ATOM_NODE* mac2, CDB_ATOM_NODE* const*) {
             // The declared width alone is enough to stop mac2's key from deciding. No terminal
             // has to exist, so the key cannot be built from terminals only.
             f.mac_util.set_input_port_width(mac2, DB_PORT_MAC_COEFSELA, 4);
         },
         true, false, false, false},
        {"register beyond the clock port",
         [](MergeFixture& f, CDB_ATOM_NODE*, CDB_ATOM_NODE* mac2, CDB_ATOM_NODE* const*) { f.mac_util.set_input_port_clock(mac2, DB_PORT_MAC_AX, 2); },
         true, false, false, false},
        {"same clear",
         [](MergeFixture& f, CDB_ATOM_NODE* mac1, CDB_ATOM_NODE* mac2, CDB_ATOM_NODE* const* sources) {
             for (CDB_ATOM_NODE* m : {mac1, mac2}) f.drive(m, DB_PORT_ACLR, 1, f.out(sources[2]));
         },
         true, true, true, true},
        {"other clear",
         [](MergeFixture& f, CDB_ATOM_NODE* mac1, CDB_ATOM_NODE* mac2, CDB_ATOM_NODE* const* sources) {
             // Same port and bit, different sources: the keys must hold where a clear comes from,
             // not only that one is connected.
             f.drive(mac1, DB_PORT_ACLR, 1, f.out(sources[2]));
             f.drive(mac2, DB_PORT_ACLR, 1, f.out(sources[3]));
         },
         true, true, false, false},
        {"more clears than a key holds",
         [](MergeFixture& f, CDB_ATOM_NODE* mac1, CDB_ATOM_NODE* mac2, CDB_ATOM_NODE* const* sources) {
             // Nine clear bits stop both keys from deciding, although the bits agree and the full
             // check lets the pair merge.
             for (CDB_ATOM_NODE* m : {mac1, mac2}) f.drive(m, DB_PORT_ACLR, 9, f.out(sources[2]));
         },
         false, false, false, true},
        {"second operand group on a clock",
         [](MergeFixture& f, CDB_ATOM_NODE*, CDB_ATOM_NODE* mac2, CDB_ATOM_NODE* const*) { f.mac_util.set_input_port_clock(mac2, DB_PORT_MAC_AY, 1, 1); },
         true, true, false, false},
    };
    // The setups pick their nets by position: 0 and 1 are the two clocks, 2 and 3 the two clears.
    CDB_ATOM_NODE* const sources[] = {clk, clk_b, clr, clr_b};
    int n = 0;
    for (const CASE& c : cases) {
        CDB_ATOM_NODE* mac1 = mac("first" + std::to_string(n));
        CDB_ATOM_NODE* mac2 = mac("second" + std::to_string(n++));
        // A common start for all cases: one clock, with AX and RESULTA registered on it. The two
        // MACs then differ only by what the setup does, as in the row that moves AX to clock 2
        // while the port has one bit.
        for (CDB_ATOM_NODE* m : {mac1, mac2}) {
            drive(m, DB_PORT_CLK, 1, out(clk));
            mac_util.set_input_port_clock(m, DB_PORT_MAC_AX, 1);
            mac_util.set_output_port_clock(m, DB_OPORT_MAC_RESULTA, 1);
        }
        c.setup(*this, mac1, mac2, sources);
        TAVRO_MAC_MERGE_KEY key1, key2;
        util->merge_key(mac1, CDB_MAC_MODE_M18X18_FULL, key1);
        util->merge_key(mac2, CDB_MAC_MODE_M18X18_FULL, key2);
        EXPECT_EQ(key1.decides, c.first_decides) << c.name;
        EXPECT_EQ(key2.decides, c.second_decides) << c.name;
        if (key1.decides && key2.decides) {
            EXPECT_EQ(key1.words == key2.words, c.equal) << c.name;
        }
        EXPECT_EQ(can_merge(mac1, mac2), c.merges) << c.name;
        // The signature starts out filled with the other MAC's words, so leftovers from an append
        // would break the comparison below. The result must equal the first signature_size words
        // of mac2's key, which makes the signature a prefix of the key.
        TAVRO_MAC_MERGE_SIGNATURE signature = key1.words;  // replaced, not appended to
        util->merge_signature(mac2, CDB_MAC_MODE_M18X18_FULL, signature);
        EXPECT_EQ(TAVRO_MAC_MERGE_SIGNATURE(key2.words.begin(), key2.words.begin() + std::ptrdiff_t(key2.signature_size)), signature) << c.name;
    }
}

// Without a current device the key stops after its signature part: it must not decide, and it must
// hold no words beyond signature_size.
TEST_F(MergeFixture, AKeyWithoutADeviceDoesNotDecide) {
    CDB_ATOM_NODE* mac1 = mac("mac1");
    DMGR_UTILITY::set_current_device(nullptr);
    TAVRO_MAC_MERGE_KEY key;
    util->merge_key(mac1, CDB_MAC_MODE_M18X18_FULL, key);
    EXPECT_FALSE(key.decides);
    EXPECT_EQ(key.words.size(), key.signature_size);
}

// Where the families differ: result width, clear type, width of 411 after a scan chain.
struct FamilyCase {
    DEV_FAMILY_ENUM family;
    int result_width;
    // True where two MACs with different clear types may not merge.
    bool clear_type_compared;
    int data_by_width_after_chain;
};
// Does not derive from MergeFixture, because that needs the family in its constructor; the test
// builds its own fixture from the parameter instead.
class FamilyDifferences : public testing::TestWithParam<FamilyCase> {};

TEST_P(FamilyDifferences, ResultWidthClearTypeAndScanChain) {
    const FamilyCase& c = GetParam();
    // A local fixture used as an ordinary object. TestBody is pure virtual in testing::Test, so an
    // empty override is needed to create one. Its destructor still resets the run at the end of
    // the test.
    struct FIXTURE : MergeFixture {
        explicit FIXTURE(DEV_FAMILY_ENUM family) : MergeFixture(family) {}
        void TestBody() override {}
    } f(c.family);
    CDB_ATOM_NODE* clk = f.atom(CDB_ATOM_TYPE_CLKBUF, "clk");
    CDB_ATOM_NODE* mac1 = f.mac("mac1");
    CDB_ATOM_NODE* mac2 = f.mac("mac2");
    for (CDB_ATOM_NODE* m : {mac1, mac2}) f.drive(m, DB_PORT_CLK, 1, f.out(clk));
    TAVRO_MAC_MERGE_KEY key1, key2;  // like MACs: equal keys that decide
    f.util->merge_key(mac1, CDB_MAC_MODE_M18X18_FULL, key1);
    f.util->merge_key(mac2, CDB_MAC_MODE_M18X18_FULL, key2);
    EXPECT_TRUE(key1.decides && key2.decides);
    EXPECT_EQ(key1.words, key2.words);
    // Only mac2 gets the other clear type, so the families that compare it must refuse the pair.
    // It is set back to 0 afterwards, since the merge further down needs a pair that every family
    // accepts.
    f.mac_util.set_clear_type(mac2, 1);
    EXPECT_EQ(f.can_merge(mac1, mac2), !c.clear_type_compared);
    f.mac_util.set_clear_type(mac2, 0);
    // With bit 1 as its highest result bit, mac2 has a two-bit result. Two families give RESULTB
    // that width, while the PK utility gives it 37 whatever is connected.
    mac2->add_oterm(DB_OPORT_MAC_RESULTA, 1);
    f.drive(mac2, DB_PORT_MAC_AY, 1, f.out(f.atom(CDB_ATOM_TYPE_LCELL_COMB, "y")));
    // mac1 drives mac2's scan-in, so mac1 is the survivor that the checks read. The one AY bit
    // driven above still counts in BY's width on the PK utility, 1, but not on the other two, 0.
    f.drive(mac2, DB_PORT_MAC_SCANIN, 1, mac1->add_oterm(DB_OPORT_MAC_SCANOUT, 0));
    ASSERT_TRUE(f.can_merge(mac1, mac2));
    TAVRO_MAC_ATOMS pair = {mac1, mac2};
    f.util->merge_mac_atoms(pair, CDB_MAC_MODE_M18X18_FULL);
    EXPECT_EQ(f.mac_util.get_output_port_width(mac1, DB_OPORT_MAC_RESULTB), c.result_width);
    EXPECT_EQ(f.mac_util.get_input_port_width(mac1, DB_DATA_BY), c.data_by_width_after_chain);
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyDifferences,
                         testing::Values(FamilyCase{DEV_FAMILY_PELKOR, 37, false, 1}, FamilyCase{DEV_FAMILY_HALVIK, 2, true, 0},
                                         FamilyCase{DEV_FAMILY_OBDANA, 2, true, 0}));

// On this family two MACs with different first clocks may not merge, even though no port here is
// set to use a clock.
TEST(MergeObFamily, TheFirstClockMustBeSharedAndEnablesAreMapped) {
    struct FIXTURE : MergeFixture {
        FIXTURE() : MergeFixture(DEV_FAMILY_OBDANA) {}
        void TestBody() override {}
    } f;
    CDB_ATOM_NODE* clk_a = f.atom(CDB_ATOM_TYPE_CLKBUF, "clk_a");
    CDB_ATOM_NODE* clk_b = f.atom(CDB_ATOM_TYPE_CLKBUF, "clk_b");
    CDB_ATOM_NODE* ena = f.atom(CDB_ATOM_TYPE_LCELL_COMB, "ena");
    CDB_ATOM_NODE* mac1 = f.mac("mac1");
    CDB_ATOM_NODE* mac2 = f.mac("mac2");
    CDB_ATOM_NODE* mac3 = f.mac("mac3");
    f.drive(mac1, DB_PORT_CLK, 1, f.out(clk_a));
    f.drive(mac2, DB_PORT_CLK, 1, f.out(clk_a));
    f.drive(mac3, DB_PORT_CLK, 1, f.out(clk_b));
    EXPECT_FALSE(f.can_merge(mac1, mac3));
    // An unconnected enable terminal is the free slot for mac2's enable; mac1 has no enable of its
    // own.
    mac1->add_iterm(DB_PORT_ENA, 0);
    f.drive(mac2, DB_PORT_ENA, 1, f.out(ena));
    // AX of mac2 uses its enable 1. The merge connects ena to bit 0 of mac1, which is enable 1
    // there too, so BX must report 1.
    f.mac_util.set_input_port_clock_enable(mac2, DB_PORT_MAC_AX, 1, 0);
    ASSERT_TRUE(f.can_merge(mac1, mac2));
    TAVRO_MAC_ATOMS pair = {mac1, mac2};
    f.util->merge_mac_atoms(pair, CDB_MAC_MODE_M18X18_FULL);
    EXPECT_EQ(f.source_of(mac1, DB_PORT_ENA, 0), f.out(ena));
    EXPECT_EQ(f.mac_util.get_input_port_clock_enable(mac1, nullptr, DB_PORT_MAC_BX, 0), 1);
}

}  // namespace
