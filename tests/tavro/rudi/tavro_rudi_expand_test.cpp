// The expansion of one keep set: the sweep loop, the logic-module loop, and the passes over the
// logic fabric and around registers, each on the smallest netlist that shows its rule.
#include "tavro_rudi_fixture.h"

#include "atm/atm_cga.h"
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_ksym.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cut.h"
#include "rudi/tavro_rudi_expand_passes.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <climits>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using TavroRudiExpand = RUDI_PASS_TEST;

// Each search restarts one character after the last hit, so overlapping matches count too: "aa"
// occurs twice in "aaa".
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Links two logic cells by their carry terminals.
void carry_link(RUDI_MICRO_NETLIST& n, CDB_ATOM_NODE* from, CDB_ATOM_NODE* to) {
    // A cell that already feeds a carry keeps its one carry output, and a second link becomes
    // another load of it. The sink gets a new carry input on each call, so a cell should be linked
    // as a sink only once.
    CDB_ATOM_OTERM* carry_out = from->get_output_term_by_type(DB_OPORT_CARRY_OUT);
    n.netlist.connect(to->add_iterm(DB_PORT_CARRY_IN), carry_out ? carry_out : from->add_oterm(DB_OPORT_CARRY_OUT));
}

// c0 -> c1 (-> c2) linked by carry; c1's combinational output is its sum output.
void carry_chain(RUDI_MICRO_NETLIST& n, int length) {
    // The cells are made first so that the next loop can look both ends up by name. The length
    // must be at least 2, because the last line marks the output of c1.
    for (int i = 0; i < length; ++i) n.add(CDB_ATOM_TYPE_LCELL_COMB, "c" + std::to_string(i));
    for (int i = 1; i < length; ++i) carry_link(n, n["c" + std::to_string(i - 1)], n["c" + std::to_string(i)]);
    n["c1"]->get_output_term_by_type(DB_OPORT_COMBOUT)->add_usage(DB_OPORT_SUMOUT);
}

// A logic cell w with `driven` inputs driven by d0, d1, ... (a seventh input made for it).
void lut_with_drivers(RUDI_MICRO_NETLIST& n, int driven) {
    // The extra input is added even when only six are driven, so the six-driver case shows that
    // driven inputs are counted and not inputs as such. At most seven can be driven, since the
    // loop indexes the input slots directly.
    CDB_ATOM_NODE* lut = n.add(CDB_ATOM_TYPE_LCELL_COMB, "w");
    lut->add_iterm(DB_PORT_DATAC, 1);
    for (int i = 0; i < driven; ++i) {
        CDB_ATOM_NODE* driver = n.add(CDB_ATOM_TYPE_LCELL_COMB, "d" + std::to_string(i));
        n.netlist.connect(lut->iterm_slots()[i], driver->get_preferred_oterm());
    }
}

// A blackbox with one input, loaded by nothing inside.
CDB_ATOM_NODE* input_box(RUDI_MICRO_NETLIST& n, const char* name) {
    // Storing the box in the atom map lets a test fetch it by name like the atoms made with add.
    CDB_ATOM_NODE* box = n.atoms[name] = cdb_create_blackbox(&n.netlist, nullptr, name);
    box->add_iterm(DB_PORT_BOUNDARY_IN, 0);
    return box;
}

// Records the cell port name an atom input is mapped to, which is what the feedback pass looks at:
// an input mapped to "QFB" pulls its register in, while one mapped to another name or left
// unmapped does not.
void map_input(CDB_ATOM_ITERM* iterm, const char* port_name) {
    A2C_INTERFACE::get_instance()->set_atom_mapping(iterm, KSYM::use(KSYM_NAMESPACE_NAME, port_name), false);
}

// Each row builds its own netlist, seeds the keep set, runs one pass directly without the sweep
// loop, and compares the names kept. Expected names are in alphabetical order, not creation order:
// w is created before d0 to d6 but is listed last.
TEST_F(TavroRudiExpand, FabricPassesKeepWhatTheirRuleNames) {
    using PASS = void (*)(CDB_ATOM_NETLIST*, RUDI_NODE_SET&);
    const struct {
        const char* name;
        std::function<void(RUDI_MICRO_NETLIST&)> build;
        std::initializer_list<const char*> kept_before;
        PASS pass;
        const char* kept_after;
    } cases[] = {
        {"a kept chain cell keeps the whole chain", [](RUDI_MICRO_NETLIST& n) { carry_chain(n, 3); }, {"c1"}, expand_chains,
         "c0 c1 c2"},
        {"a sum output keeps its load with the highest id, ports and blackboxes passed over",
         [](RUDI_MICRO_NETLIST& n) {
             // Only c0 is kept at the start; c1 comes in through the chain and then its sum output
             // is looked at. l_high is created after l_low, so it has the higher id of the two.
             // The port and the box are created later still, which shows that they are passed over
             // and not merely outranked.
             carry_chain(n, 2);
             for (const char* load : {"l_low", "l_high"}) n.drive(n["c1"], n.add(CDB_ATOM_TYPE_LCELL_COMB, load));
             n.drive(n["c1"], n.port(CDB_ATOM_TYPE_PORT_OUT, "out"));
             n.drive(n["c1"], input_box(n, "box"));
         },
         {"c0"}, expand_chains, "c0 c1 l_high"},
        {"a sum output with a kept load keeps no other",
         [](RUDI_MICRO_NETLIST& n) {
             // l_low is seeded as kept, so the output already has a kept load and l_high stays out
             // despite its higher id.
             carry_chain(n, 2);
             for (const char* load : {"l_low", "l_high"}) n.drive(n["c1"], n.add(CDB_ATOM_TYPE_LCELL_COMB, load));
         },
         {"c0", "l_low"}, expand_chains, "c0 c1 l_low"},
        {"a sum output loaded only by ports and blackboxes keeps nothing",
         [](RUDI_MICRO_NETLIST& n) {
             // With no logic cell among the loads there is no candidate to pick, so the pass adds
             // only c1, the rest of the chain.
             carry_chain(n, 2);
             n.drive(n["c1"], n.port(CDB_ATOM_TYPE_PORT_OUT, "out"));
             n.drive(n["c1"], input_box(n, "box"));
         },
         {"c0"}, expand_chains, "c0 c1"},
        {"seven driven inputs pull in the drivers", [](RUDI_MICRO_NETLIST& n) { lut_with_drivers(n, 7); }, {"w", "d3"},
         expand_wide_luts, "d0 d1 d2 d3 d4 d5 d6 w"},
        {"six driven inputs do not", [](RUDI_MICRO_NETLIST& n) { lut_with_drivers(n, 6); }, {"w"}, expand_wide_luts, "w"},
        {"an input used as a wide-LUT input pulls in the drivers",
         [](RUDI_MICRO_NETLIST& n) {
             // Two driven inputs are far below seven, so the usage mark alone triggers the rule.
             // It applies to the whole cell: d0 is kept as well, though it drives the unmarked
             // input.
             lut_with_drivers(n, 2);
             n["w"]->iterm_slots()[1]->add_usage(DB_PORT_WIDE_LUT_IN);
         },
         {"w"}, expand_wide_luts, "d0 d1 w"},
        {"a kept LUTRAM keeps one load per output",
         [](RUDI_MICRO_NETLIST& n) {
             // The rule works per output, so the cell needs two. The first has two loads, of which
             // only the later one, o0b, is kept; the second has the single load o1.
             CDB_ATOM_NODE* lutram = n.add(CDB_ATOM_TYPE_LUTRAM, "m");
             CDB_ATOM_OTERM* second = lutram->add_oterm(DB_OPORT_RAM_DATA_OUT, 1);
             for (const char* load : {"o0a", "o0b"}) n.drive(lutram, n.add(CDB_ATOM_TYPE_LCELL_COMB, load));
             // Connected by hand because drive is given only the driving atom and not which of its
             // outputs to use.
             n.netlist.connect(n.add(CDB_ATOM_TYPE_LCELL_COMB, "o1")->get_input_term_by_type(DB_PORT_DATAA), second);
         },
         {"m"}, expand_lutram_fanout, "m o0b o1"},
        {"a register feeding a kept cell through an input mapped to QFB",
         [](RUDI_MICRO_NETLIST& n) {
             // Three registers feed the same kept cell and differ only in the mapping of the input
             // they drive: to QFB, to another port, or none. Only the first may be added.
             CDB_ATOM_NODE* lut = n.add(CDB_ATOM_TYPE_LCELL_COMB, "l");
             map_input(n.drive(n.add(CDB_ATOM_TYPE_FF, "r_qfb"), lut, DB_PORT_DATAA), "QFB");
             map_input(n.drive(n.add(CDB_ATOM_TYPE_FF, "r_other"), lut, DB_PORT_DATAB), "DATAB");
             n.drive(n.add(CDB_ATOM_TYPE_FF, "r_unmapped"), lut, DB_PORT_DATAC);
         },
         {"l"}, expand_qfbk, "l r_qfb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RUDI_MICRO_NETLIST n;
        c.build(n);
        RUDI_NODE_SET keep;
        keep_named(n, keep, c.kept_before);
        // The keep set is both input and result: the pass adds to it in place.
        c.pass(&n.netlist, keep);
        EXPECT_EQ(atom_names(keep), c.kept_after);
    }
}

// The register drivers of chain cells follow the switch, which is on by default only in
// families with zipi registers.
TEST_F(TavroRudiExpand, ChainCellsKeepTheirRegisterDriversWhereTheSwitchSays) {
    // Both families are tried with the default and with the opposite setting, so neither the
    // family nor the switch alone can explain the results.
    const struct {
        DEV_FAMILY_ENUM family;
        const char* setting;  // null: the default
        bool kept;
    } cases[] = {
        {DEV_FAMILY_CORVANE, nullptr, false},
        {DEV_FAMILY_HALVIK, nullptr, true},
        {DEV_FAMILY_CORVANE, "on", true},
        {DEV_FAMILY_HALVIK, "off", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.family) + (c.setting ? c.setting : ""));
        // The family must be current before the pass runs, because the default of the switch
        // depends on it.
        make_small_device_current(c.family, 6, 6);
        cfg_set_value("khd_rudi_expand_chain_bypass_ff_driver", c.setting ? c.setting : "");
        RUDI_MICRO_NETLIST n;
        carry_chain(n, 2);
        // c1 has a register driver and a logic cell driver. Only r may ever be added; l appears in
        // neither expected set, which shows that the rule is limited to registers.
        n.drive(n.add(CDB_ATOM_TYPE_FF, "r"), n["c1"], DB_PORT_DATAB);
        n.drive(n.add(CDB_ATOM_TYPE_LCELL_COMB, "l"), n["c1"], DB_PORT_DATAC);
        RUDI_NODE_SET keep;
        // c1 is left out of the seed on purpose, so r can be kept only if the rule also covers
        // chain cells that the pass has just added itself.
        keep_named(n, keep, {"c0"});
        expand_chains(&n.netlist, keep);
        EXPECT_EQ(atom_names(keep), c.kept ? "c0 c1 r" : "c0 c1");
    }
}

// The netlist and keep set are empty, so the error shows that the interface is checked before any
// atom is looked at.
TEST_F(TavroRudiExpand, TheFeedbackPassNeedsTheAtomToCellInterface) {
    A2C_INTERFACE::destroy_instance();
    RUDI_MICRO_NETLIST n;
    RUDI_NODE_SET keep;
    EXPECT_INTERNAL_ERROR(expand_qfbk(&n.netlist, keep), "top_a2c");
    // With the switch off the pass must return before it reaches that check, so the same call now
    // goes through without the interface.
    cfg_set_off("khd_rudi_expand_qfbk");
    expand_qfbk(&n.netlist, keep);
}

// A register r with its driver d on one input and a load o; d may be kept or zipi-marked and the
// input may carry a secondary signal; r may be zipi-marked, bypassed or set for clock skew.
TEST_F(TavroRudiExpand, RegistersKeepTheirSecondaryAndZipiDriversAndOneLoad) {
    // The kinds are not exclusive settings: a bypassed register below carries the zipi setting as
    // well, and is expected to count as a zipi register.
    enum KIND { PLAIN, ZIPI, BYPASSED, SKEWED };
    struct COUNTS {
        // The fields follow the order in which the numbers appear in the three debug lines
        // compared at the end of the loop.
        int secondary, zipi_drivers, fanouts, clock_skew, zipis, zipi_register_drivers;
    };
    // The counters count rule hits, not atoms. A zipi driver on a clock input hits the secondary
    // rule and the zipi rule, so both read 1 although d is added once. A driver that is already
    // kept hits neither. The zipi rule leaves out the data input, where only a zipi register pulls
    // in its driver.
    const struct {
        const char* name;
        KIND reg;
        DB_INPUT_PORT_TYPE port;
        bool secondary_usage;
        bool driver_zipi;
        bool driver_kept;
        const char* kept;
        COUNTS counts;
    } cases[] = {
        {"a clock driver", PLAIN, DB_PORT_CLK, false, false, false, "d r", {1, 0, 0, 0, 0, 0}},
        {"a secondary-signal driver", PLAIN, DB_PORT_ENA, true, false, false, "d r", {1, 0, 0, 0, 0, 0}},
        {"a zipi driver off the data input", PLAIN, DB_PORT_ACLR, false, true, false, "d r", {0, 1, 0, 0, 0, 0}},
        {"a zipi clock driver counted by two rules", PLAIN, DB_PORT_CLK, false, true, false, "d r", {1, 1, 0, 0, 0, 0}},
        {"a zipi data driver of a plain register", PLAIN, DB_PORT_D, false, true, false, "r", {0, 0, 0, 0, 0, 0}},
        {"the data driver and a load of a zipi register", ZIPI, DB_PORT_D, false, false, false, "d o r", {0, 0, 1, 0, 1, 1}},
        {"the data driver and a load of a bypassed register", BYPASSED, DB_PORT_D, false, false, false, "d o r", {0, 0, 1, 0, 1, 1}},
        {"a load of a clock-skew register", SKEWED, DB_PORT_D, false, false, false, "o r", {0, 0, 1, 1, 0, 0}},
        {"a kept driver is counted by no rule", ZIPI, DB_PORT_CLK, false, false, true, "d o r", {0, 0, 1, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole debug text is compared below, so lines left from the case before would make
        // this one fail.
        msg_clear_debug_lines();
        RUDI_MICRO_NETLIST n;
        // The driver comes first in the netlist: the pass has passed it when it adds it.
        CDB_ATOM_NODE* driver = n.add(c.driver_zipi ? CDB_ATOM_TYPE_FF : CDB_ATOM_TYPE_LCELL_COMB, "d");
        CDB_ATOM_NODE* reg = n.add(CDB_ATOM_TYPE_FF, "r");
        if (c.reg == ZIPI || c.reg == BYPASSED) reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
        if (c.reg == BYPASSED) reg->add_setting(CUT_SETTING_REGISTER_BYPASS);
        if (c.reg == SKEWED) {
            // Level 0 is below its threshold, but 250 reaches the one for time borrow, and one is
            // enough. The level must still be set, because a register with only one of the two
            // parameters does not count as skewed.
            cga_current_interface()->set_enum_data(reg, CGA_UINT_DELAY_CHAIN_SETTING, 0);
            cga_current_interface()->set_time_data(reg, CGA_TIME_BORROW, 250);
        }
        if (c.driver_zipi) driver->add_setting(CDB_SETTING_REGISTER_ZIPI);
        CDB_ATOM_ITERM* input = n.drive(driver, reg, c.port);
        if (c.secondary_usage) input->add_usage(DB_PORT_SECONDARY_SIGNAL);
        // The load o is there in each case but is expected only for zipi, bypassed and skewed
        // registers; for a plain register it must stay out.
        n.drive(reg, n.add(CDB_ATOM_TYPE_LCELL_COMB, "o"));
        RUDI_NODE_SET keep;
        keep_named(n, keep, {"r"});
        if (c.driver_kept) keep_named(n, keep, {"d"});
        expand_ffs(&n.netlist, keep);
        EXPECT_EQ(atom_names(keep), c.kept);
        const COUNTS& k = c.counts;
        const auto text = [](int count) { return std::to_string(count); };
        // Comparing the complete text also shows that the lines are printed when the counts are
        // zero and that the pass prints nothing else.
        EXPECT_EQ(debug_text(), "expand_ffs added " + text(k.secondary) + " + " + text(k.zipi_drivers) +
                                    " (zipi) secondary signal drivers\nexpand_ffs added " + text(k.fanouts) + " fanouts for " +
                                    text(k.clock_skew) + " nodes with clock skew settings and " + text(k.zipis) +
                                    " zipis\nexpand_ffs added " + text(k.zipi_register_drivers) + " drivers for zipi ffs\n");
    }
}

// A register counts as skewed when both parameters are set and either the level is at least 2 or
// the time borrow is at least 200. Level 1 with borrow 199 fails, while 0 with 200 and 2 with 0
// pass. Comparison is signed, so level 7 passes even with the lowest borrow, and negative values
// reach no threshold.
TEST_F(TavroRudiExpand, ClockSkewSettingsNeedBothParametersAndOneThreshold) {
    const struct {
        const char* name;
        bool has_level;
        int level;
        bool has_borrow;
        int64_t borrow;
        bool skewed;
    } cases[] = {
        {"no pulse-width level", false, 0, true, 500, false},
        {"no time borrow", true, 2, false, 0, false},
        {"both below the thresholds", true, 1, true, 199, false},
        {"time borrow at the threshold", true, 0, true, 200, true},
        {"pulse-width level at the threshold", true, 2, true, 0, true},
        {"a level above the enumeration, the lowest borrow", true, 7, true, INT_MIN, true},
        {"a negative level and borrow", true, -5, true, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RUDI_MICRO_NETLIST n;
        CDB_ATOM_NODE* reg = n.add(CDB_ATOM_TYPE_FF, "r");
        if (c.has_level) cga_current_interface()->set_enum_data(reg, CGA_UINT_DELAY_CHAIN_SETTING, c.level);
        if (c.has_borrow) cga_current_interface()->set_time_data(reg, CGA_TIME_BORROW, c.borrow);
        EXPECT_EQ(has_clock_skew_settings(reg), c.skewed);
    }
    // Both values are well above their thresholds here, so only the atom type can make the answer
    // false: the check holds for registers and not for logic cells.
    RUDI_MICRO_NETLIST n;
    CDB_ATOM_NODE* lut = n.add(CDB_ATOM_TYPE_LCELL_COMB, "l");
    cga_current_interface()->set_enum_data(lut, CGA_UINT_DELAY_CHAIN_SETTING, 2);
    cga_current_interface()->set_time_data(lut, CGA_TIME_BORROW, 500);
    EXPECT_FALSE(has_clock_skew_settings(lut));
}

// g drives the clock inputs of r0 and r1, and l drives their data inputs. One load is enough for
// the global output, so only the later register r1 is added and r0 stays out.
TEST_F(TavroRudiExpand, AnOutputWithAGlobalLoadKeepsOneLoad) {
    RUDI_MICRO_NETLIST n;
    CDB_ATOM_NODE* clock = n.add(CDB_ATOM_TYPE_CLKBUF, "g");
    CDB_ATOM_NODE* data = n.add(CDB_ATOM_TYPE_LCELL_COMB, "l");
    for (const char* name : {"r0", "r1"}) {
        CDB_ATOM_NODE* reg = n.add(CDB_ATOM_TYPE_FF, name);
        n.drive(clock, reg, DB_PORT_CLK);
        n.drive(data, reg, DB_PORT_D);
    }
    RUDI_NODE_SET keep;
    keep_named(n, keep, {"g", "l"});
    rudi_expand_global_fanout(&n.netlist, keep);
    EXPECT_EQ(atom_names(keep), "g l r1");
    EXPECT_TRUE(printed("rudi_expand_global_fanout added 1 nodes"));
}

// ---- The sweep loop ------------------------------------------------------------------------

TEST_F(TavroRudiExpand, ASetNoPassCanGrowEndsAfterOneSweepWithoutALine) {
    RUDI_MICRO_NETLIST n;
    n.drive(n.add(CDB_ATOM_TYPE_LCELL_COMB, "l"), n.add(CDB_ATOM_TYPE_FF, "r"), DB_PORT_D);
    KHD_PARTITION* partition = n.make_top_partition("p");
    RUDI_NODE_SET keep;
    keep_named(n, keep, {"r"});
    // An empty location callback is enough, since the netlist has no logic module and the
    // logic-module loop is not entered. The data driver l of a plain register is not kept, so the
    // set stays at one atom.
    expand_nodes_to_keep(partition, &n.netlist, keep, RUDI_ALM_LOCATION());
    EXPECT_EQ(atom_names(keep), "r");
    // The hierarchical pass reports once per sweep, so one occurrence means one sweep. The growth
    // line looked for next is printed only when a sweep has enlarged the set.
    EXPECT_EQ(occurrences(debug_text(), "RUDI: expand_hierarchical added 0 nodes for partition p"), 1u);
    EXPECT_EQ(debug_text().find("expand_nodes_to_keep["), std::string::npos);
}

// Registers r0 <- r1 <- ... <- r11 through their clock inputs, listed from r11 down, so that each
// sweep of the register pass adds one.
TEST_F(TavroRudiExpand, TheTenthSweepIsTheLast) {
    RUDI_MICRO_NETLIST n;
    for (int i = 11; i >= 0; --i) n.add(CDB_ATOM_TYPE_FF, "r" + std::to_string(i));
    // When the pass reaches r0, the last in the list, it adds r1, which it has already gone past;
    // r2 therefore has to wait for the next sweep.
    for (int i = 0; i < 11; ++i) n.drive(n["r" + std::to_string(i + 1)], n["r" + std::to_string(i)], DB_PORT_CLK);
    KHD_PARTITION* partition = n.make_top_partition("p");
    RUDI_NODE_SET keep;
    keep_named(n, keep, {"r0"});
    expand_nodes_to_keep(partition, &n.netlist, keep, RUDI_ALM_LOCATION());
    // One seed plus one register for each of ten sweeps makes 11. r11 would need an eleventh
    // sweep, so its absence shows that the limit ended the loop and not a settled set.
    EXPECT_EQ(keep.size(), 11u);
    EXPECT_TRUE(keep.contains(n["r10"]));
    EXPECT_FALSE(keep.contains(n["r11"]));
    // Sweeps are numbered from 0, so sweep k reports k+1 -> k+2 and the tenth reports 10 -> 11.
    EXPECT_TRUE(printed("expand_nodes_to_keep[p:0]: 1 -> 2"));
    EXPECT_TRUE(printed("expand_nodes_to_keep[p:9]: 10 -> 11"));
    EXPECT_EQ(occurrences(debug_text(), "expand_nodes_to_keep["), 10u);
}

TEST_F(TavroRudiExpand, TheLogicModuleLoopRunsOnlyWhenTheNetlistHasALogicModule) {
    for (const bool with_module : {false, true}) {
        SCOPED_TRACE(with_module);
        RUDI_MICRO_NETLIST n;
        n.add(CDB_ATOM_TYPE_LCELL_COMB, "l");
        if (with_module) n.add(CDB_ATOM_TYPE_LOGIC_MODULE, "m");
        KHD_PARTITION* partition = n.make_top_partition("p");
        RUDI_NODE_SET keep;
        keep_named(n, keep, {"l"});
        int asked = 0;
        // The callback counts its calls, and a call is taken as the sign that the loop ran. It
        // puts the atoms in one and the same ALM, since their place does not matter here.
        expand_nodes_to_keep(partition, &n.netlist, keep, [&](const CDB_ATOM_NODE*) {
            ++asked;
            return ALM_LOC{true, 1, 1, 0};
        });
        EXPECT_EQ(asked > 0, with_module);
        // The test framework calls SetUp only once per test, so the second round needs the run
        // closed and set up again by hand. Doing this after the last round too leaves the fixture
        // in the state that its teardown expects.
        tavro_close_run_and_reset_state();
        SetUp();
    }
}

// ALM k holds logic module m<k>, register r<k> and cell x<k>; x<k+1> drives r<k>. Each iteration
// of the logic-module loop reaches one ALM further, so the loop would not settle.
TEST_F(TavroRudiExpand, ALogicModuleLoopThatDoesNotSettleStopsAfter999Iterations) {
    // One ALM more than the loop can use up: m999 and x1000 exist, so their absence at the end
    // means that the loop was stopped and did not run out of atoms.
    constexpr int ALMS = 1001;
    RUDI_MICRO_NETLIST n;
    std::unordered_map<const CDB_ATOM_NODE*, ALM_LOC> alm_of;
    for (int k = 0; k < ALMS; ++k) {
        const std::string index = std::to_string(k);
        alm_of[n.add(CDB_ATOM_TYPE_LOGIC_MODULE, "m" + index)] = ALM_LOC{true, k, 0, 0};
        alm_of[n.add(CDB_ATOM_TYPE_FF, "r" + index)] = ALM_LOC{true, k, 0, 0};
        alm_of[n.add(CDB_ATOM_TYPE_LCELL_COMB, "x" + index)] = ALM_LOC{true, k, 0, 0};
        // This connection is the only way from one ALM to the next. x0 has no register before it
        // and serves as the seed.
        if (k > 0) n.drive(n["x" + index], n["r" + std::to_string(k - 1)], DB_PORT_D);
    }
    KHD_PARTITION* partition = n.make_top_partition("p");
    RUDI_NODE_SET keep;
    keep_named(n, keep, {"x0"});
    const RUDI_ALM_LOCATION locate = [&](const CDB_ATOM_NODE* atom) {
        const auto found = alm_of.find(atom);
        return found == alm_of.end() ? ALM_LOC{} : found->second;
    };
    // The counter is raised before it is compared, so the thousandth check fails after 999 full
    // iterations. Iteration i keeps m<i-1> and x<i>; the last one, 999, therefore leaves m998 and
    // x999 as the furthest atoms. What was added before the error remains in the keep set.
    EXPECT_INTERNAL_ERROR(expand_nodes_to_keep(partition, &n.netlist, keep, locate), "++count < 1000");
    EXPECT_TRUE(keep.contains(n["x999"]));
    EXPECT_TRUE(keep.contains(n["m998"]));
    EXPECT_FALSE(keep.contains(n["m999"]));
    EXPECT_FALSE(keep.contains(n["x1000"]));
}

}  // namespace
