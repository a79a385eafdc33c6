/*
 * Runs the delay chain steps on pins prepared with known settings and compares return value, debug
 * lines, posted messages and final settings with tables of expected values. Smaller tests cover
 * the display names, the interned property symbols, the chain type lists that follow from family
 * and device booleans, and the kept DQS vector. A test opens a device before it constructs the
 * operation from env(). Debug lines, messages and the journal collect across calls, so the loop
 * that compares them row by row clears them first.
 */
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_ksym.h"
#include "db/db_acf.h"
#include "delay_chains/tavro_auto_delay_chains.h"
#include "delay_chains/tavro_delay_chain_statics.h"
#include "frame/tavro_module_load.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_delay_chain_fixture.h"
#include "test_support.h"

#include <algorithm>

namespace {

using OP = TAVRO_DELAY_CHAIN_OP;

const char* const RESULT_OK = "            * SUCCESS *";
const char* const RESULT_FAILED = "            !!!FAILED!!!";

TEST(TavroDelayChainNames, EachChainTypeHasItsDisplayNameAndEveryOtherIsIllegal) {
    const std::pair<int, const char*> names[] = {
        {12, "Pad to Core 0"}, {13, "Pad to Core 1"}, {14, "TCO Chain"}, {15, "Pad to Input Register"},
        {294, "Pad to Input Register"}, {16, "TCOE Chain"}, {17, "DQS Local Clock Delay Chain"},
        {18, "NDQS Local Clock Delay Chain"}, {19, "DQS Out Delay Chain"}, {144, "D1 Delay Chain"},
        {145, "D2 Delay Chain"}, {146, "D3_0 Delay Chain"}, {147, "D3_1 Delay Chain 1"},
        {148, "T4 (DDIO_MUX) Delay Chain"}, {149, "D4 Delay Chain"}, {150, "T8_0 (DQS) Delay Chain"},
        {151, "T8_1 (NDQS) Delay Chain"}, {152, "D5 Delay Chain"}, {153, "D6 Delay Chain"},
        {154, "D5_OCT Delay Chain"}, {155, "D6_OCT Delay Chain"}, {156, "T11 (Postamble) Delay Chain"},
        {157, "T11_0 (Postamble Gating) Delay Chain"}, {158, "T11_1 (Postamble Ungating) Delay Chain"},
        {295, "DQS Enable Delay Chain"}, {296, "Pad to DDIO Register"}, {298, "D5_OE Delay Chain"},
        {299, "D6_OE Delay Chain"}, {300, "D1 Fine Delay Chain"}, {301, "D6 Fine Delay Chain"},
        {302, "T11 (Postamble) Fine Delay Chain"}, {303, "D6_OE Fine Delay Chain"}, {304, "D4 Fine Delay Chain"},
        {305, "D5 Fine Delay Chain"}, {430, "Output Delay Chain"}, {431, "Output Enable Delay Chain"},
        {446, "Input Delay Chain"}, {447, "Input Delay Chain 1"}, {448, "Input Delay Chain 2"},
        {449, "Input Fine Delay Chain"}};
    for (const auto& [type, name] : names) EXPECT_STREQ(OP::get_delay_chain_type_name(type), name) << type;
    // These values sit just outside the runs of named types, such as 11 and 20 around 12 to 19, or
    // 297 in the gap between 296 and 298. 414 gets no name either, although automatic chain lists
    // further down contain it.
    for (int other : {-1, 0, 11, 20, 143, 159, 293, 297, 306, 414, 418, 429, 432, 445, 450})
        EXPECT_STREQ(OP::get_delay_chain_type_name(other), "Illegal") << other;
}

TEST(TavroDelayChainStatics, PropertyNamespacesAreInternedWithTheirMembers) {
    const std::vector<std::pair<const char*, std::vector<const char*>>> expected = {
        {"adc_noise_tolerant_non_user", {"non_user_pin_type", "user_pin_type"}},
        {"adc_noise_tolerant_user", {"user_pin_type"}},
        {"adc_pin_coupling_factor", {"current_strength", "io_std_internal_name", "property", "termination"}},
        {"adc_pin_type", {"pin_aux"}},
        {"lvds_ii_and_ti_rise", {"drive_strength", "io_std", "property", "slew_rate", "termination"}},
        {"lvds_max_ssn_total", {"iobank", "property"}},
        {"lvds_pkg_properties", {"property"}},
        {"lvds_rx_fvid_factor", {"property", "vid"}},
        {"lvds_rx_sw_pre", {"slew_rate"}},
        {"lvds_rx_sw_ssn_nor", {"iobank", "property"}},
        {"lvds_rx_sw_xtalk_nor", {"slew_rate"}},
        {"lvds_tx_tj_nor", {"iobank", "property"}}};
    const std::vector<KSYM>& interned = tavro_delay_chain_statics().property_symbols;
    ASSERT_EQ(tavro_io_property_namespaces().size(), expected.size());
    // Walks the flat symbol list, where each namespace symbol is followed directly by its members.
    // The first namespace takes index 0 and its two members 1 and 2, so the second one starts at
    // 3.
    size_t next = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& [name, members] = expected[i];
        const TAVRO_IO_PROPERTY_NAMESPACE& entry = tavro_io_property_namespaces()[i];
        EXPECT_EQ(entry.name, name);
        EXPECT_EQ(std::vector<std::string_view>(members.begin(), members.end()), entry.members) << name;
        ASSERT_LT(next, interned.size());
        EXPECT_EQ(interned[next++], KSYM::use(KSYM::use_namespace("Properties"), name)) << name;
        for (const char* member : members) {
            ASSERT_LT(next, interned.size());
            EXPECT_EQ(interned[next++], KSYM::use(KSYM::use_namespace(name), member)) << name << " " << member;
        }
    }
    EXPECT_EQ(next, interned.size());
}

class TavroDelayChainOp : public TAVRO_DELAY_CHAIN_FIXTURE {};

// One pin of each kind with a problem for every checking step: an output pin carrying a
// pad-to-core setting it does not use, an input pin with a setting above the range and the user
// option, and an input pin assigned in range.
struct STEP_PINS {
    CDB_ATOM_NODE* assigned;
    CDB_ATOM_NODE* out_of_range;
    CDB_ATOM_NODE* unused_chain;
};

TEST_F(TavroDelayChainOp, EachStepRunsItsWorkPrintsItsLineAndPostsBeforeTheResult) {
    cfg_set_on("debug_msg");
    // The rows differ in how they treat the 9 that is outside 0 to 7. Reading and
    // VALIDATE_CHAIN_TO_ITSELF put the default 0 in its place, while the legality check reports
    // it, leaves it at 9 and is the one row that returns false. READ_USER_SETTING ends with the
    // same settings as the variant with warnings but posts nothing.
    const struct {
        OP::DELAY_CHAIN_STEP step;
        std::vector<std::string> lines;  // the step's own lines, in order, the result line last
        bool result;
        std::vector<std::string> messages;
        unsigned assigned, out_of_range, unused_chain;  // the settings afterwards: 12, 13, 12
    } cases[] = {
        {OP::READ_USER_SETTING, {"        performing:  Read User Info........", RESULT_OK}, true, {}, 3, 0, 5},
        {OP::READ_USER_SETTING_WITH_WARNINGS,
         {"        performing:  Read User Info........", RESULT_OK},
         true,
         {"16159: Can't set option Pad to Core 1 on pin in_bad~ibuf to 9 -- legal setting range is from 0 to 7 -- changed to the default 0"},
         3, 0, 5},
        {OP::VALIDATE_CHAIN_TO_ITSELF,
         {"        performing:  Validate Chain Info........", RESULT_OK},
         true,
         {"16159: Can't set option Pad to Core 1 on pin in_bad~ibuf to 9 -- legal setting range is from 0 to 7 -- changed to the default 0"},
         0, 0, 5},
        {OP::VALIDATE_CHAIN_TO_OTHERS,
         {"        performing:  Validate to Other Assignments........", RESULT_OK},
         true,
         {"16157: Can't set option Pad to Core 0 to 5 -- option is not used in pin out~obuf -- changed to 0"},
         0, 9, 0},
        {OP::PACKAGE_SKEW_COMPENSATION, {RESULT_OK}, true, {}, 0, 9, 5},
        {OP::NETLIST_FLOW_LEGALITY_CHECK,
         {"        performing:  Netlist Flow Legality Check........", RESULT_FAILED},
         false,
         {"16158: Can't set option Pad to Core 1 on pin in_bad~ibuf to 9 -- legal setting range is from 0 to 7"},
         0, 9, 5},
        {OP::PLL_BASIC_DELAY_CHAINS, {RESULT_OK}, true, {}, 0, 9, 5},
        {OP::AUTO_DELAY_CHAIN, {"AUTO DELAY CHAIN: turned OFF by user", RESULT_OK}, true, {}, 0, 9, 5},
        {OP::RESOLVE_USING_ESTIMATE_TIMING, {"AUTO DELAY CHAIN turned OFF by user", RESULT_OK}, true, {}, 0, 9, 5},
        {OP::DUMP_ATOMS, {"Begin Dumping atoms", "End Dumping atoms", RESULT_OK}, true, {}, 0, 9, 5},
    };
    open(DEV_FAMILY_OBDANA);
    const STEP_PINS pins{input_buffer("in_ok"), input_buffer("in_bad"), output_buffer("out")};
    assign(pins.assigned, ACF_PAD_TO_CORE_DELAY_CHAIN_0, "3");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        // The rows share one netlist, so the settings are put back before each: the first row
        // turns 0, 9, 5 into 3, 0, 5, and a later row that expects an untouched 9 would fail
        // without this.
        put_setting(pins.assigned, 12, 0);
        put_setting(pins.out_of_range, 13, 9);
        put_user_option(pins.out_of_range, 13, true);
        assign(pins.out_of_range, ACF_PAD_TO_CORE_DELAY_CHAIN_1, "9");
        put_setting(pins.unused_chain, 12, 5);
        put_user_option(pins.unused_chain, 12, true);
        msg_clear_debug_lines();
        msg_get_default_report()->clear();
        journal_clear();
        OP op(env());
        EXPECT_EQ(op.work(c.step), c.result);
        std::vector<std::string> lines = debug_lines();
        // Time reports vary from run to run.
        std::erase_if(lines, [](const std::string& line) { return line.starts_with("Seconds spent in"); });
        // Debug lines before the row's first expected one are ignored, but from there to the end
        // the match must be exact. If that line was not printed, the range is empty and the
        // comparison fails.
        const auto first = std::find(lines.begin(), lines.end(), c.lines.front());
        EXPECT_EQ(std::vector<std::string>(first, lines.end()), c.lines);
        EXPECT_EQ(messages(), c.messages);
        EXPECT_EQ(setting(pins.assigned, 12), c.assigned);
        EXPECT_EQ(setting(pins.out_of_range, 13), c.out_of_range);
        EXPECT_EQ(setting(pins.unused_chain, 12), c.unused_chain);
        EXPECT_TRUE(profile_bin_opened("Delay Chain Operations"));
    }
    // The journal is cleared at the start of each row, so it now holds the calls of the last row.
    // DUMP_ATOMS must therefore stay at the end of the table.
    const std::vector<JOURNAL_ENTRY> dumps = journal_entries_starting_with("CUT_ATOM_DUMPER::dump_current_atom_netlist");
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_NE(dumps.front().arguments.find("pins.dly"), std::string::npos) << dumps.front().arguments;
}

TEST_F(TavroDelayChainOp, AStepOutsideTheTableIsAnInternalError) {
    open(DEV_FAMILY_OBDANA);
    OP op(env());
    // 10 is expected to fail here, yet the Halvik test below passes the same number with the
    // switch off and expects success, so that switch has to be tested before the step is looked
    // up.
    EXPECT_INTERNAL_ERROR(op.work(OP::DELAY_CHAIN_STEP(10)), "Delay Chain step not defined");
}

TEST_F(TavroDelayChainOp, AutomaticStepsAndTheExportSucceedWithoutAutomaticDelayChains) {
    open_with_device_booleans(DEV_FAMILY_PELKOR, {{53, false}});
    OP op(env());
    EXPECT_TRUE(op.work(OP::AUTO_DELAY_CHAIN));
    EXPECT_TRUE(op.work(OP::RESOLVE_USING_ESTIMATE_TIMING));
    EXPECT_TRUE(tavro_auto_delay_chain_work(env()));
    // Empty journals show that the steps returned true by skipping the work, not by doing it
    // successfully.
    EXPECT_TRUE(journal_entries_starting_with("TAVRO_AUTO_DELAY_CHAIN_OP::work_new").empty());
    EXPECT_TRUE(journal_entries_starting_with("TAVRO_DELAY_CHAIN_OP::resolve_using_estimate_timing").empty());
}

TEST_F(TavroDelayChainOp, PackageSkewAndPllBasicStepsSucceedOnEveryFamilyWhateverTheirOptions) {
    cfg_set_value("tavro_bypass_package_skew_compensation", "on");
    cfg_set_value("tavro_set_pll_basic_delay_chains", "off");
    for (DEV_FAMILY_ENUM family : {DEV_FAMILY_FEROLIN, DEV_FAMILY_LUMBRAVGZ, DEV_FAMILY_FEROLIN_SX, DEV_FAMILY_OBDANA_SX,
                                   DEV_FAMILY_VERDANEV, DEV_FAMILY_PELKOR}) {
        open_with_device_booleans(family, {});
        CDB_ATOM_NODE* pin = input_buffer("in" + std::to_string(family));
        put_setting(pin, 12, 6);
        OP op(env());
        EXPECT_TRUE(op.work(OP::PACKAGE_SKEW_COMPENSATION)) << family;
        EXPECT_TRUE(op.work(OP::PLL_BASIC_DELAY_CHAINS)) << family;
        // An unchanged 6 shows that neither step wrote to the chain, so their success does not
        // mean a setting was adjusted.
        EXPECT_EQ(setting(pin, 12), 6u) << family;
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(TavroDelayChainOp, ChainTypeListsFollowTheDeviceBooleans) {
    // Device booleans for chain types are numbered 1000 plus the type, so type 12 becomes 1012
    // here and the 1446 set to false in the third row switches off type 446. The list is taken by
    // value, so the additions stay in the copy.
    const auto chains = [](std::vector<std::pair<int, bool>> booleans, std::initializer_list<int> types) {
        for (int type : types) booleans.emplace_back(1000 + type, true);
        return booleans;
    };
    // Order is part of the expected result. The combined list is the user list followed by the
    // automatic types it lacks: {13, 144} and {144, 13, 417} give {13, 144, 417}.
    const struct {
        const char* label;
        DEV_FAMILY_ENUM family;
        std::vector<std::pair<int, bool>> booleans;
        std::vector<int> user, automatic, combined;
    } cases[] = {
        {"input-register variant drops 15", DEV_FAMILY_FEROLIN, chains({{119, true}}, {12, 14, 15, 16, 294, 296}),
         {12, 14, 16, 294, 296}, {12, 294, 296, 14, 414}, {12, 14, 16, 294, 296, 414}},
        {"without the variant 294 and 296 go", DEV_FAMILY_FEROLIN, chains({{119, false}}, {12, 13, 14, 15, 16, 294, 296}),
         {12, 13, 14, 15, 16}, {12, 15, 14, 414}, {12, 13, 14, 15, 16, 414}},
        {"a false device boolean keeps its type out", DEV_FAMILY_OBDANA,
         chains({{1446, false}}, {12, 13, 14, 15, 16, 430, 431, 447, 448}),
         {12, 13, 14, 15, 16, 447, 430, 431}, {448, 430, 431, 12, 13, 415, 416},
         {12, 13, 14, 15, 16, 447, 430, 431, 448, 415, 416}},
        {"13 is automatic with two pad-to-core chains", DEV_FAMILY_HALVIK, chains({}, {13, 144}),
         {13, 144}, {144, 13, 417}, {13, 144, 417}},
    };
    for (const auto& c : cases) {
        open_with_device_booleans(c.family, c.booleans);
        OP op(env());
        EXPECT_EQ(op.get_supported_user_chain_types(), c.user) << c.label;
        EXPECT_EQ(op.get_supported_auto_chain_types(), c.automatic) << c.label;
        EXPECT_EQ(op.get_supported_chain_types(), c.combined) << c.label;
    }
}

TEST_F(TavroDelayChainOp, DqsVectorIsKeptUntilTheNetlistGrows) {
    open(DEV_FAMILY_OBDANA);
    CDB_ATOM_NODE* dqs = input_buffer("dqs");
    dqs->add_setting(CDB_ATOM_SETTING(416));
    CDB_ATOM_NODE* plain = input_buffer("plain");
    OP op(env());
    EXPECT_TRUE(op.is_dqs(dqs));
    EXPECT_FALSE(op.is_dqs(plain));
    // This setting arrives after the vector was built, and the init call that follows keeps the
    // old vector because the largest atom id is the same.
    plain->add_setting(CDB_ATOM_SETTING(416));
    op.init_bool_atom_is_dqs_vec();
    EXPECT_FALSE(op.is_dqs(plain)) << "kept while no atom was added";
    // Adding an atom raises the largest id, and the rebuild it allows also picks up the setting
    // given to the older pin in the meantime. A caller that changes nothing but settings therefore
    // keeps getting the former answer.
    CDB_ATOM_NODE* later = input_buffer("later");
    op.init_bool_atom_is_dqs_vec();
    EXPECT_TRUE(op.is_dqs(plain)) << "rebuilt once the largest atom id grew";
    EXPECT_FALSE(op.is_dqs(later));
    // No init call follows, so is_dq has to see a setting that was added after the last rebuild,
    // unlike is_dqs.
    later->add_setting(CDB_ATOM_SETTING(418));
    EXPECT_TRUE(op.is_dq(later));
    EXPECT_INTERNAL_ERROR(op.is_dqs(nullptr), "atom != NULL");
}

}  // namespace

namespace {

class TavroDelayChainHalvikGate : public TAVRO_DELAY_CHAIN_FIXTURE {
protected:
    // The test loads the module with its switch off, so it is loaded afresh here for the tests
    // that follow. This comes after the fixture's own teardown.
    void TearDown() override {
        TAVRO_DELAY_CHAIN_FIXTURE::TearDown();
        tavro_unload_module();
        tavro_load_module();
    }
};

TEST_F(TavroDelayChainHalvikGate, WithTheSwitchOffEveryStepSucceedsWithoutWorkAndTheNotePrintsOnce) {
    // The switch is changed between unload and load, so the module already finds it off when it is
    // loaded.
    tavro_unload_module();
    cfg_set_value("enable_vd10_io_delay_chain", "off");
    tavro_load_module();
    cfg_set_on("debug_msg");
    open(DEV_FAMILY_HALVIK);
    CDB_ATOM_NODE* pin = input_buffer("pin");
    assign(pin, ACF_PAD_TO_CORE_DELAY_CHAIN_0, "3");
    // An assigned 3 and an out-of-range 9 give the steps something to do, so unchanged settings at
    // the end mean that the work was skipped.
    put_setting(pin, 13, 9);
    // Two rounds of eleven steps, each with a new operation, show that the note is printed once
    // overall and not once per object or call.
    for (int round = 0; round < 2; ++round) {
        for (int step = 0; step <= 10; ++step) {
            TAVRO_DELAY_CHAIN_OP op(env());
            EXPECT_TRUE(op.work(TAVRO_DELAY_CHAIN_OP::DELAY_CHAIN_STEP(step))) << step;
        }
        EXPECT_TRUE(tavro_auto_delay_chain_work(env()));
    }
    EXPECT_FALSE(has_setting(pin, 12));
    EXPECT_EQ(setting(pin, 13), 9u);
    EXPECT_TRUE(journal_entries_starting_with("FSAC_DELAY_CHAIN_UTIL_BODY::set").empty());
    EXPECT_TRUE(messages().empty());
    // Compares the complete debug output, so a step banner, a result line or a time report would
    // also fail the test.
    EXPECT_EQ(debug_lines(), (std::vector<std::string>{
                                 "****** HACK WARNING ******",
                                 "\tfitter/tavro/delay_chains/tavro_delay_chain_op(46) contains a hack by tavro and is "
                                 "tracked by case 222343",
                                 "\tDescription: Halvik Delay Chain Support.",
                                 "**** END HACK WARNING ****"}));
}

}  // namespace
