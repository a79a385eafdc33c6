/*
 * Checks how chain settings are chosen from timing slacks and written to I/O atoms, on a small
 * timing graph built by hand. The path under test runs from edges, sorted by direction, to slack
 * records per atom and chain, then through the chain's delay table to a best setting, whose write
 * moves the slacks of records on the same path. Tests enter at different points and supply edges,
 * records or tables themselves. build_auto_delay_chain_vec has to run before a table is read or
 * replaced. The through-edge filter lives in the accessories, not in the operation, so tests that
 * leave one set clear it.
 */
#include "ccl/ccl_cfg_ini.h"
#include "db/db_cut_atom_io.h"
#include "db/db_cut_delay_chain.h"
#include "ddb/ddb_dmgr.h"
#include "delay_chains/tavro_delay_chain_records.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_delay_chain_timing_fixture.h"
#include "test_support.h"
#include "tsm/tsm_tdc.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using OP = TAVRO_DELAY_CHAIN_OP;

constexpr int32_t NONE = TAVRO_NO_REQUIREMENT;

class TavroDelayChainSelection : public TAVRO_DELAY_CHAIN_TIMING_FIXTURE {
protected:
    // Pins on the left edge (horizontal pads) with a pin-to-core and a core-to-pin edge.
    void make_pins(bool multiple = true) {
        open_timing(DEV_FAMILY_OBDANA, {{DC_PROPERTY_MODEL, true}, {DC_MULTIPLE_CHAINS, multiple}});
        ibuf = input_buffer("in");
        obuf = output_buffer("out");
        // The constraint gives the pins a side without any placement. The side matters because
        // put_table fills the horizontal delay and leaves the other delay field at 0.
        for (CDB_ATOM_NODE* pin : {ibuf, obuf})
            env()->get_design()->add_atom_location_constraint(
                pin->get_id(),
                FMAIN_LOCATION_CONSTRAINT(FMAIN_LOCKED_CONSTRAINT(0, -1, 0, -1), FMAIN_CONSTRAINT_SOURCE_PIN_ASSIGNMENT),
                FMAIN_CONSTRAINT_SOURCE_PIN_ASSIGNMENT);
        CDB_ATOM_NODE* cell = add_lcell(ibuf->get_single_oterm());
        into_core = edge(output_node(ibuf), input_node(cell->get_input_term_by_type(DB_PORT_DATAA)));
        into_pin = edge(output_node(cell), input_node(obuf->get_input_term_by_type(DB_PORT_DATAA)));
    }
    // Replaces the chain's table by settings 0, 1, ... with these horizontal delays.
    static void put_table(OP& op, int type, const std::vector<int>& delays) {
        TAVRO_AUTO_DELAY_CHAIN_INFO* info = op.get_delay_chain_info(type);
        ASSERT_NE(info, nullptr);
        // The table holds raw pointers, so clearing it alone would leak the old values. The new
        // ones belong to the table from then on.
        for (TAVRO_AUTO_DELAY_CHAIN_VALUE* value : info->values) delete value;
        info->values.clear();
        for (size_t s = 0; s < delays.size(); ++s)
            info->values.push_back(new TAVRO_AUTO_DELAY_CHAIN_VALUE{unsigned(s), 0, delays[s]});
    }
    CDB_ATOM_NODE* ibuf = nullptr;
    CDB_ATOM_NODE* obuf = nullptr;
    TDB_EDGE* into_core = nullptr;
    TDB_EDGE* into_pin = nullptr;
};

TEST_F(TavroDelayChainSelection, BestSettingBalancesTheSlacks) {
    // A larger delay lowers setup slack and raises hold slack by the same amount. In the first row
    // the setup slacks become 1000, 1800, 3100 and 2600, and 2600 is the smallest that reaches
    // 2500, so setting 3 wins. In the second they are 1000, 1800 and 2400; none reaches 2500 and
    // the largest is taken.
    const struct {
        const char* label;
        int type;
        int32_t tsu, th;
        std::vector<int> delays;  // of settings 0, 1, ...; the atom is at setting 0
        unsigned best;
    } cases[] = {
        {"setup only: raised, then the smallest at or above 2500", 12, 1000, NONE, {0, -800, -2100, -1600}, 3},
        {"setup only: the largest below 2500", 12, 1000, NONE, {0, -800, -1400}, 2},
        {"setup only from 3000: 2500 wins over 2700, 2400 never", 12, 3000, NONE, {0, 300, 500, 600}, 2},
        {"setup only from 3000: 2400 alone never wins", 12, 3000, NONE, {0, 600}, 0},
        {"hold only mirrored", 12, NONE, 1000, {0, 800, 2100, 1600}, 3},
        {"both: TCOE bonus makes a non-negative setup win", 16, -1, -500, {0, -1}, 1},
        {"both: the same without the bonus", 14, -1, -500, {0, -1}, 0},
        {"both: TCOE penalty keeps a setup non-negative", 16, 10, -50, {0, 20}, 0},
        {"both: the same without the penalty", 14, 10, -50, {0, 20}, 1},
        {"neither requirement keeps the setting", 12, NONE, NONE, {0, -800}, 0},
        {"large slacks compare in 64 bits", 12, 50000, 50000, {0, -30000, 20000, -10000}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        make_pins(false);
        OP op(env());
        op.build_auto_delay_chain_vec();
        put_table(op, c.type, c.delays);
        const bool core_side = c.type == 14 || c.type == 16;
        TAVRO_SLACK_INFO record{core_side ? into_pin : into_core, nullptr, c.type, c.tsu, c.th};
        // With both requirements, chain 14 takes the setting whose worse slack is better. From -1
        // and -500, a delay of -1 gives 0 and -501, so 14 stays at 0 while 16 moves to 1 because
        // setup is no longer negative. From 10 and -50, a delay of 20 gives -10 and -30, so 14
        // moves and 16 does not.
        EXPECT_EQ(op.get_best_delay_chain_setting(&record), c.best);
    }
}

TEST_F(TavroDelayChainSelection, PairedChainsAreOneCombinedSetting) {
    make_pins();
    DMGR_UTILITY::set_loaded_timing_model_enum(DEV_DAT_TIMING_MODEL_SLOW, DEV_TIMING_MODEL_SLOW_900MV_100C);
    OP op(env());
    op.build_auto_delay_chain_vec();
    const TAVRO_AUTO_DELAY_CHAIN_INFO* info = op.get_delay_chain_info(446);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->values.size(), 64u * 4u);
    // The index must equal the combined setting, four partner values for each value of the chain
    // itself, because the lambda below finds entries as s * 4 + p.
    for (unsigned k = 0; k < info->values.size(); ++k) ASSERT_EQ(info->values[k]->setting, k);
    // The partner's delay adds to the chain's whatever the chain's own setting.
    const auto delay = [&](unsigned s, unsigned p) { return info->values[s * 4 + p]->horizontal_delay; };
    EXPECT_GT(delay(0, 1), delay(0, 0));
    EXPECT_EQ(delay(2, 1) - delay(2, 0), delay(0, 1) - delay(0, 0));
    EXPECT_EQ(op.get_delay_chain_info(449), nullptr);

    // 9 splits into 9 / 4 = 2 for chain 446 and the remainder 1 for its partner 449.
    EXPECT_TRUE(op.set_best_delay_chain_setting(ibuf, 446, 9));
    EXPECT_EQ(setting(ibuf, 446), 2u);
    EXPECT_EQ(setting(ibuf, 449), 1u);
}

TEST_F(TavroDelayChainSelection, SlackUpdateFollowsTheChainsOfThePath) {
    const int types[] = {144, 145, 146, 147, 148, 152, 153, 154, 155};
    // Shifted chains move both slacks with the changed one, while merged chains take over its
    // setup slack and setup edge but keep their hold side. A change of -300 turns 1000 and 1000
    // into 700 and 1300 for the first kind and into 700 and 1000 for the second; chains in neither
    // list stay as they are.
    const struct {
        int type;
        std::vector<int> shifted, merged;
    } cases[] = {
        {144, {}, {146, 145}},      {145, {146, 147, 144}, {}}, {146, {144}, {145}}, {147, {}, {145}},
        {148, {}, {152, 153}},      {152, {148, 153}, {}},      {153, {148, 152}, {}},
        {154, {155}, {}},           {155, {154}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        make_pins();
        OP op(env());
        std::vector<TDB_EDGE*> own_edges;
        for (int type : types) {
            own_edges.push_back(edge(0, 1));
            op.add_slack_info(ibuf, {own_edges.back(), own_edges.back(), type, 1000, 1000});
        }
        op.update_slack_info(ibuf, op.find_slack_info(ibuf, c.type), -300);
        for (size_t i = 0; i < std::size(types); ++i) {
            const int type = types[i];
            SCOPED_TRACE(type);
            const TAVRO_SLACK_INFO* record = op.find_slack_info(ibuf, type);
            const bool shifted = type == c.type || std::count(c.shifted.begin(), c.shifted.end(), type);
            const bool merged = std::count(c.merged.begin(), c.merged.end(), type) > 0;
            EXPECT_EQ(record->tsu_slack, shifted || merged ? 700 : 1000);
            EXPECT_EQ(record->th_slack, shifted ? 1300 : 1000);
            EXPECT_EQ(record->tsu_edge, merged ? op.find_slack_info(ibuf, c.type)->tsu_edge : own_edges[i]);
            EXPECT_EQ(record->th_edge, own_edges[i]);
        }
    }
    make_pins(false);
    OP op(env());
    // A missing requirement is a marker and not a slack, so the update must leave it alone: setup
    // goes from 1000 to 1250 while hold stays NONE.
    TAVRO_SLACK_INFO* setup_only = op.add_slack_info(ibuf, {into_core, nullptr, 12, 1000, NONE});
    op.update_slack_info(ibuf, setup_only, 250);
    EXPECT_EQ(setup_only->tsu_slack, 1250);
    EXPECT_EQ(setup_only->th_slack, NONE);
}

TEST_F(TavroDelayChainSelection, ProcessingWritesOnlyWhatItMay) {
    enum class PIN { OPEN, USER_SET, DQ, PROTECTED };
    const struct {
        const char* label;
        PIN pin;
        unsigned expected;
    } cases[] = {
        {"an open chain takes its best setting", PIN::OPEN, 3},
        {"a chain the user set", PIN::USER_SET, 0},
        {"a DQ pin", PIN::DQ, 0},
        {"an atom protected from changes", PIN::PROTECTED, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        make_pins(false);
        // Each row after the first applies one guard, and the table would otherwise give setting
        // 3, so a setting of 0 can be put down to that guard.
        if (c.pin == PIN::USER_SET) put_user_option(ibuf, 12, true);
        if (c.pin == PIN::DQ) ibuf->add_setting(CUT_SETTING_IO_DQ);
        if (c.pin == PIN::PROTECTED) protect(ibuf);
        OP op(env());
        op.build_auto_delay_chain_vec();
        put_table(op, 12, {0, -800, -2100, -1600});
        TAVRO_SLACK_INFO* record = op.add_slack_info(ibuf, {into_core, nullptr, 12, 1000, NONE});
        // A chain that is passed over is not a failure: the result is true in every row, in
        // contrast to a refused write.
        EXPECT_TRUE(op.process_delay_chain_setting());
        EXPECT_EQ(setting(ibuf, 12), c.expected);
        // The record's slack follows the written setting.
        EXPECT_EQ(record->tsu_slack, c.expected == 3 ? 2600 : 1000);
    }
}

TEST_F(TavroDelayChainSelection, EveryRefusedWriteFailsTheDirection) {
    make_pins(false);
    DMGR_UTILITY::set_loaded_timing_model_enum(DEV_DAT_TIMING_MODEL_SLOW, DEV_TIMING_MODEL_SLOW_900MV_100C);
    std::vector<CDB_ATOM_NODE*> pins = {obuf, output_buffer("out1"), output_buffer("out2")};
    OP op(env());
    op.build_auto_delay_chain_vec();
    for (CDB_ATOM_NODE* pin : pins) {
        env()->get_design()->add_atom_location_constraint(
            pin->get_id(), FMAIN_LOCATION_CONSTRAINT(FMAIN_LOCKED_CONSTRAINT(0, -1, 0, -1), FMAIN_CONSTRAINT_SOURCE_PIN_ASSIGNMENT),
            FMAIN_CONSTRAINT_SOURCE_PIN_ASSIGNMENT);
        TDB_EDGE* e = edge(output_node(ibuf), input_node(pin->get_input_term_by_type(DB_PORT_DATAA)));
        op.add_slack_info(pin, {nullptr, e, 14, NONE, -100});
    }
    // Scripts one refused write, which hits the first pin. That pin must stay at 0 and turn the
    // result false, while the last pin is still written, so the loop goes on after a failure.
    journal_script_failure("FSAC_DELAY_CHAIN_UTIL_BODY::set_delay_chain_uint_value_on_atom", 1);
    EXPECT_FALSE(op.process_delay_chain_setting());
    EXPECT_EQ(setting(pins[0], 14), 0u);
    EXPECT_GT(setting(pins[2], 14), 0u);
}

TEST_F(TavroDelayChainSelection, CollectionKeepsTheWorstSlackPerChain) {
    make_pins(false);
    CDB_ATOM_NODE* cell = add_lcell(ibuf->get_single_oterm());
    // Starts at the same source node as into_core, so both edges feed the one record for this pin
    // and chain 12.
    TDB_EDGE* second = edge(into_core->get_src_node()->get_id(), input_node(cell->get_input_term_by_type(DB_PORT_DATAA)));
    into_core->set_slack(400);
    second->set_slack(-200);
    TDB_EDGE unconnected;
    OP op(env());
    EXPECT_TRUE(op.collect_tsu_slack({&unconnected, into_core, second}, TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN));
    const TAVRO_SLACK_INFO* record = op.find_slack_info(ibuf, 12);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->tsu_edge, second);
    EXPECT_EQ(record->tsu_slack, -200);
    into_core->set_slack(50);
    // An edge marked as having no slack must not compete, so the 50 of into_core becomes the worst
    // hold slack. The hold side goes into the same record as the setup side above.
    second->set_slack(TAVRO_NO_EDGE_SLACK);
    EXPECT_TRUE(op.collect_th_slack({into_core, second}, TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN, true));
    EXPECT_EQ(record->th_edge, into_core);
    EXPECT_EQ(record->th_slack, 50);
    EXPECT_FALSE(op.collect_tsu_slack({}, TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN));
}

TEST_F(TavroDelayChainSelection, EdgeCollectionAndTheFilter) {
    make_pins(false);
    into_core->set_slack(100);
    into_pin->set_slack(TDB_NO_SLACK);
    CDB_ATOM_NODE* cell = add_lcell(ibuf->get_single_oterm());
    TDB_EDGE* deleted = edge(into_core->get_src_node()->get_id(), input_node(cell->get_input_term_by_type(DB_PORT_DATAA)));
    tdb()->delete_edge(deleted->get_id());
    tdb()->finish_structure();
    cfg_set_on("debug_msg");
    TDC_ACCESSORIES* accessories = tdc_get_accessories();
    // Installs a filter naming a deleted edge, so the checks below show that the call with true
    // replaces it with the edges just collected.
    accessories->set_through_edge_filter({deleted});
    OP op(env());
    op.init_tdb_edges_for_processing(accessories, true);
    EXPECT_EQ(*op.get_pin_to_core_edges(), std::vector<TDB_EDGE*>{into_core});
    EXPECT_EQ(*op.get_core_to_pin_edges(), std::vector<TDB_EDGE*>{into_pin});
    EXPECT_EQ(*op.get_thru_edges(), (std::vector<TDB_EDGE*>{into_core, into_pin}));
    EXPECT_TRUE(accessories->passes_through_edge_filter(into_pin));
    EXPECT_FALSE(accessories->passes_through_edge_filter(deleted));

    msg_clear_debug_lines();
    // This variant drops into_pin, which has no slack, although the first call kept it. With false
    // as the last argument the through-edge list ends up empty.
    op.init_tdb_edges_for_processing_new(accessories, false);
    EXPECT_EQ(*op.get_pin_to_core_edges(), std::vector<TDB_EDGE*>{into_core});
    EXPECT_TRUE(op.get_core_to_pin_edges()->empty());
    EXPECT_TRUE(op.get_thru_edges()->empty());
    const std::vector<std::string> lines = debug_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ptc edge: ID = " + std::to_string(into_core->get_id()) + ", WC slack = 100"), 1);
    accessories->clear_through_edge_filter();
}

TEST_F(TavroDelayChainSelection, AnEdgeFromAnInputBufferIntoAnOutputBufferIsCollectedOnceInIdOrder) {
    make_pins(false);
    CDB_ATOM_NODE* second = output_buffer("out2");
    // This edge fits both directions, and it is expected among the pin-to-core edges alone. The
    // through-edge list therefore names it once.
    TDB_EDGE* straight = edge(into_core->get_src_node()->get_id(), input_node(second->get_input_term_by_type(DB_PORT_DATAA)));
    OP op(env());
    op.init_tdb_edges_for_processing(tdc_get_accessories(), true);
    EXPECT_EQ(*op.get_pin_to_core_edges(), (std::vector<TDB_EDGE*>{into_core, straight}));
    EXPECT_EQ(*op.get_core_to_pin_edges(), std::vector<TDB_EDGE*>{into_pin});
    EXPECT_EQ(*op.get_thru_edges(), (std::vector<TDB_EDGE*>{into_core, into_pin, straight}));
    tdc_get_accessories()->clear_through_edge_filter();
}

TEST_F(TavroDelayChainSelection, PllEdgeMaintenance) {
    make_pins();
    CDB_ATOM_NODE* other = output_buffer("other");
    OP op(env());
    // Entries are keyed by edge id, and atoms and relationships are parallel vectors. A
    // relationship of -1 marks an invalid pair: {-1, 4} loses the first atom and keeps the second
    // with 4, and an entry left with no pairs is removed.
    auto& pll = *op.get_pll_edges();
    pll[into_core->get_id()] = {into_core, {ibuf, other}, {-1, 4}};
    pll[into_pin->get_id()] = {into_pin, {ibuf}, {-1}};
    (*op.get_pll_phase_edges())[into_pin->get_id()] = {into_pin, {other}, {2}};
    op.init_pll_tdb_edges_for_processing(tdc_get_accessories(), true);
    ASSERT_EQ(pll.size(), 1u);
    EXPECT_EQ(pll.at(into_core->get_id()).atoms, std::vector<CDB_ATOM_NODE*>{other});
    EXPECT_EQ(pll.at(into_core->get_id()).relationships, std::vector<int32_t>{4});
    // into_pin is still listed although its pll entry is gone, because the phase map names it too.
    EXPECT_EQ(*op.get_thru_edges(), (std::vector<TDB_EDGE*>{into_core, into_pin}));
    tdc_get_accessories()->clear_through_edge_filter();

    op.remove_invalid_atom(other);
    EXPECT_TRUE(pll.empty());
    pll[into_core->get_id()] = {into_core, {ibuf}, {}};
    EXPECT_INTERNAL_ERROR(op.remove_invalid_relationships(false), "atom_vec->size() == rel_vec->size()");

    pll.clear();
    // The edge pointer is missing but the key remains, and the rebuild finds the edge again by
    // that id. Once the edge is deleted the id leads nowhere, and the same call is an internal
    // error.
    pll[into_pin->get_id()] = {nullptr, {ibuf}, {1}};
    op.rebuild_tdb_edges_for_processing();
    EXPECT_EQ(pll.at(into_pin->get_id()).edge, into_pin);
    tdb()->delete_edge(into_pin->get_id());
    tdb()->finish_structure();
    EXPECT_INTERNAL_ERROR(op.rebuild_tdb_edges_for_processing(), "edge");
}

// Step 8 without the project option sets nothing; without timing-driven compile it fails.
TEST_F(TavroDelayChainSelection, StepEightFollowsTheOptionAndTimingDrivenCompile) {
    const struct {
        const char* label;
        bool tdc_on;
        bool result;
        const char* line;
    } cases[] = {
        {"option off, timing-driven compile on", true, true, "AUTO DELAY CHAIN turned OFF by user"},
        {"timing-driven compile off", false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        make_pins(false);
        cfg_set_on("debug_msg");
        // With this switch on, the atom dump is expected once in either row, including the one
        // whose step fails.
        cfg_set_on("tavro_delay_chain_atom_dump");
        if (c.tdc_on) env()->set_tdc_on();
        else env()->set_tdc_off();
        msg_clear_debug_lines();
        journal_clear();
        OP op(env());
        EXPECT_EQ(op.work(OP::RESOLVE_USING_ESTIMATE_TIMING), c.result);
        const std::vector<std::string> lines = debug_lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(c.line ? c.line : "")), c.line ? 1 : 0);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Begin Dumping atoms"), 1);
        EXPECT_TRUE(journal_entries_starting_with("FSAC_DELAY_CHAIN_UTIL_BODY::set_delay_chain").empty());
        cfg_set_value("tavro_delay_chain_atom_dump", "off");
    }
}

}  // namespace
