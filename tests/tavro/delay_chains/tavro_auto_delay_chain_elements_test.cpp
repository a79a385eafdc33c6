/*
 * Checks how timing edges become the optimiser's slack records, elements and groups, and which
 * edges or pins drop out on the way. A typical test opens a device family, makes edges, creates
 * the optimiser and fills its edge lists by hand; build_elements then turns the lists into records
 * and elements, and build_groups gathers those elements into groups. That order matters, since
 * each stage reads what the one before it left. Tests that loop over cases close the optimiser at
 * the end of each pass because the next pass opens a new one. The remaining tests cover fine chain
 * lists, output enable offsets, fan-out marking and type names.
 */
#include "ccl/ccl_cfg_ini.h"
#include "db/db_cut_register_kind.h"
#include "db/db_cut_atom_io.h"
#include "stand_in/stand_in_journal.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_sta_constraints.h"
#include "tavro_auto_delay_chain_fixture.h"
#include "test_support.h"

#include <string>
#include <vector>

namespace {

using PROBE = TAVRO_AUTO_DELAY_CHAIN_OP_PROBE;
// Slack for edges that should be optimised; what matters to these tests is that it is not
// TDB_NO_SLACK, which keeps an edge from getting an element.
constexpr int32_t EDGE_SLACK = 500;

class TavroAutoDelayChainElements : public TAVRO_AUTO_DELAY_CHAIN_FIXTURE {
protected:
    // Leaves the optimiser with exactly one edge in each direction, into_core and into_pin, and
    // nothing built yet, so that a test can still change options or edge lists before it calls
    // build_elements.
    PROBE& open_elements(int32_t in_slack = EDGE_SLACK, int32_t out_slack = EDGE_SLACK) {
        open_auto(DEV_FAMILY_OBDANA);
        make_io_edges(in_slack, out_slack);
        make_optimiser();
        delay_chain_op().get_pin_to_core_edges()->assign({into_core});
        delay_chain_op().get_core_to_pin_edges()->assign({into_pin});
        return probe();
    }
    // Keeps the order of the records, so comparing the result also checks the order in which edges
    // were listed.
    static std::vector<int32_t> edge_ids(const std::vector<TDB_EDGE_SLACK_INFO*>& records) {
        std::vector<int32_t> ids;
        for (const TDB_EDGE_SLACK_INFO* record : records) ids.push_back(record->edge_id);
        return ids;
    }
};

TEST_F(TavroAutoDelayChainElements, EdgesBecomeRecordsElementsAndOneGroupPerPinAndDirection) {
    PROBE& p = open_elements();
    p.build_elements();
    p.build_groups();
    ASSERT_EQ(p.records().size(), 2u);
    ASSERT_EQ(p.elements().size(), 2u);
    // The pin-to-core edge is turned into an element before the core-to-pin edge, so index 0 is
    // the input chain and index 1 the output chain.
    const OPTIMIZATION_ELEMENT* input = p.elements()[0];
    const OPTIMIZATION_ELEMENT* output = p.elements()[1];
    EXPECT_EQ(input->type, 446);
    EXPECT_EQ(input->atom, ibuf);
    EXPECT_EQ(input->group_type, TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN);
    EXPECT_EQ(input->max_setting, 63);
    EXPECT_EQ(output->type, 430);
    EXPECT_EQ(output->atom, obuf);
    EXPECT_EQ(edge_ids(input->pos_edges), std::vector<int32_t>{into_core->get_id()});
    EXPECT_TRUE(input->neg_edges.empty());
    ASSERT_EQ(p.groups().size(), 2u);
    EXPECT_EQ(p.groups()[0]->elements, std::vector<OPTIMIZATION_ELEMENT*>{p.elements()[0]});
    EXPECT_EQ(p.groups()[1]->elements, std::vector<OPTIMIZATION_ELEMENT*>{p.elements()[1]});
    // Building only allocates the slack tables: although both edges carry a slack of 500, each
    // entry still reads as having no requirement.
    for (const TDB_EDGE_SLACK_INFO* record : p.records())
        for (const auto& row : record->slack)
            for (int32_t slack : row) EXPECT_EQ(slack, TAVRO_NO_REQUIREMENT);
}

TEST_F(TavroAutoDelayChainElements, EdgesLeftAlone) {
    // Each of the first three cases changes one condition that alone must suppress the input
    // chain. The last removes the reuse utility altogether, which counts as permission and not as
    // refusal.
    const struct {
        const char* label;
        int32_t in_slack;
        bool user_assigned;
        bool reuse_refuses;
        bool no_reuse_utility;
        size_t input_elements;
    } cases[] = {
        {"edge without slack", TDB_NO_SLACK, false, false, false, 0},
        {"user-assigned chain", EDGE_SLACK, true, false, false, 0},
        {"reuse keeps the chain", EDGE_SLACK, false, true, false, 0},
        {"without a reuse utility the chain is optimised", EDGE_SLACK, false, false, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PROBE& p = open_elements(c.in_slack);
        if (c.user_assigned) put_user_option(ibuf, 446, true);
        if (c.reuse_refuses) journal_script_value("FITCC_INCREMENTAL_UTILITY::allowed_to_optimize_delay_chain", "false");
        if (c.no_reuse_utility) env()->set_netlist_reuse_utility(nullptr);
        // Without the output edge, the counts below come from the input edge alone: 0 when it is
        // left alone, 1 when it is optimised.
        delay_chain_op().get_core_to_pin_edges()->clear();
        p.build_elements();
        EXPECT_EQ(p.elements().size(), c.input_elements);
        // An edge that is left alone must not leave a slack record behind either.
        EXPECT_EQ(p.records().size(), c.input_elements);
        journal_clear();
        close_optimiser();
    }
}

// With one chain per path, a logic cell fed by the pin takes pad-to-core chain 0 (type 12); the
// chain is left alone when a clock network reaches the pin's timing node.
TEST_F(TavroAutoDelayChainElements, PadToCoreChainOfAPinFedByAClockGetsNoElement) {
    for (bool clock_fed : {false, true}) {
        SCOPED_TRACE(clock_fed ? "fed by a clock" : "not fed by a clock");
        open_timing(DEV_FAMILY_OBDANA, {{DC_PROPERTY_MODEL, true}});
        CDB_ATOM_NODE* pin = input_buffer("in");
        CDB_ATOM_NODE* cell = add_lcell(pin->get_single_oterm());
        const int32_t pin_node = output_node(pin);
        TDB_EDGE* into_cell = edge(pin_node, input_node(cell->get_input_term_by_type(DB_PORT_DATAA)), EDGE_SLACK);
        CDB_ATOM_NODE* clock = builder().clock_buffer("clk", out(builder().input_pin("clk_pin", 99)));
        // This edge is the only difference between the two passes; the clock and its constraint
        // exist in both, so a missing element can only come from the clock reaching the pin.
        if (clock_fed) edge(output_node(clock), pin_node, EDGE_SLACK);
        ASSERT_TRUE(sta_set_clock_constraints({{"clk", clock->get_id(), 1000}}));
        // The analysis needs a timing corner, so one is loaded before the full update.
        tdb()->get_corner_manager()->load_corner(TDB_TIMING_MODEL::create_default_timing_model(env()->get_cmp(), 0));
        ASSERT_TRUE(sta_full_update_timing());
        into_cell->set_slack(EDGE_SLACK);  // the analysis finds no constrained path through it
        make_optimiser();
        delay_chain_op().get_pin_to_core_edges()->assign({into_cell});
        probe().build_elements();
        if (clock_fed) {
            EXPECT_TRUE(probe().elements().empty());
            EXPECT_TRUE(probe().records().empty());
        } else {
            ASSERT_EQ(probe().elements().size(), 1u);
            EXPECT_EQ(probe().elements()[0]->type, 12);
        }
        close_optimiser();
    }
}

// The legacy model's I/O atoms carry the single chains only: with several chains per path no atom
// carries a pin's chains, so they get no element.
TEST_F(TavroAutoDelayChainElements, ChainsWithoutAnAtomToCarryThemGetNoElement) {
    open_timing(DEV_FAMILY_OBDANA, {{DC_PROPERTY_MODEL, false}, {DC_MULTIPLE_CHAINS, true}});
    CDB_ATOM_NODE* pin = input_buffer("in");
    CDB_ATOM_NODE* cell = add_lcell(pin->get_single_oterm());
    TDB_EDGE* into_cell = edge(output_node(pin), input_node(cell->get_input_term_by_type(DB_PORT_DATAA)), EDGE_SLACK);
    make_optimiser();
    delay_chain_op().get_pin_to_core_edges()->assign({into_cell});
    probe().build_elements();
    EXPECT_TRUE(probe().elements().empty());
    EXPECT_TRUE(probe().records().empty());
}

// Where the device does not leave out every DQ and DQS pin, a DQSN pin's chain gets an element
// but no group.
TEST_F(TavroAutoDelayChainElements, DqsnPinsAreNotGrouped) {
    open_timing(DEV_FAMILY_OBDANA, {{DC_PROPERTY_MODEL, true}, {DC_MULTIPLE_CHAINS, true}, {DC_EXCLUDE_DQ_DQS, true}});
    make_io_edges(EDGE_SLACK, EDGE_SLACK);
    // The mark has to be on the atom before the elements and groups are built from it.
    ibuf->add_setting(CUT_SETTING_IO_DQSN);
    make_optimiser();
    delay_chain_op().get_pin_to_core_edges()->assign({into_core});
    delay_chain_op().get_core_to_pin_edges()->assign({into_pin});
    probe().build_elements();
    probe().build_groups();
    // Both chains still become elements; only grouping skips the input one, so the single group
    // holds element 1, the output chain.
    ASSERT_EQ(probe().elements().size(), 2u);
    EXPECT_EQ(probe().elements()[0]->atom, ibuf);
    ASSERT_EQ(probe().groups().size(), 1u);
    EXPECT_EQ(probe().groups()[0]->elements, std::vector<OPTIMIZATION_ELEMENT*>{probe().elements()[1]});
}

TEST_F(TavroAutoDelayChainElements, OneAtomAndChainFromSeveralEdgesIsOneElementListingEachEdgeOnce) {
    PROBE& p = open_elements();
    std::vector<TDB_EDGE*> edges{into_core};
    // Adds two more registers behind the same input buffer, giving three edges that leave one atom
    // through the same chain.
    for (int i = 0; i < 2; ++i) {
        CDB_ATOM_NODE* reg = add_register(ibuf->get_single_oterm(), CUT_REGISTER_KIND_IO_INPUT);
        edges.push_back(edge(output_node(ibuf), register_node(reg), EDGE_SLACK));
    }
    delay_chain_op().get_pin_to_core_edges()->assign(edges.begin(), edges.end());
    delay_chain_op().get_core_to_pin_edges()->clear();
    p.build_elements();
    ASSERT_EQ(p.elements().size(), 1u);
    EXPECT_EQ(edge_ids(p.elements()[0]->pos_edges),
              (std::vector<int32_t>{edges[0]->get_id(), edges[1]->get_id(), edges[2]->get_id()}));
    // Elements are shared per atom and chain, but records stay one per edge: three edges give one
    // element and three records.
    EXPECT_EQ(p.records().size(), 3u);
}

// PLL delay chains 414 and 417 raise an edge's delay through relationship 0, 415 and 416 through 1.
TEST_F(TavroAutoDelayChainElements, PllRelationshipsSortEdgesIntoPositiveAndNegative) {
    PROBE& p = open_elements();
    CDB_ATOM_NODE* first_pll = add_atom(CDB_ATOM_TYPE_PLL);
    CDB_ATOM_NODE* second_pll = add_atom(CDB_ATOM_TYPE_PLL);
    // With both ordinary lists empty, the PLL entry below is the only source of elements.
    delay_chain_op().get_pin_to_core_edges()->clear();
    delay_chain_op().get_core_to_pin_edges()->clear();
    (*delay_chain_op().get_pll_edges())[into_pin->get_id()] = {into_pin, {first_pll, second_pll}, {0, 1}};
    p.set_pll_delay_chains(true);
    p.build_elements();
    // Listed in build order, chain type first and PLL second, so 4 types times 2 PLLs give 8
    // elements. The first PLL has relationship 0 and the second 1: chain 414 is therefore positive
    // for the first and negative for the second, and chain 415 the reverse.
    const struct {
        int type;
        CDB_ATOM_NODE* atom;
        bool positive;
    } cases[] = {
        {414, first_pll, true}, {414, second_pll, false}, {415, first_pll, false}, {415, second_pll, true},
        {416, first_pll, false}, {416, second_pll, true}, {417, first_pll, true}, {417, second_pll, false},
    };
    ASSERT_EQ(p.elements().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const OPTIMIZATION_ELEMENT* element = p.elements()[i];
        EXPECT_EQ(element->type, cases[i].type);
        EXPECT_EQ(element->atom, cases[i].atom);
        EXPECT_EQ(element->pos_edges.size(), cases[i].positive ? 1u : 0u);
        EXPECT_EQ(element->neg_edges.size(), cases[i].positive ? 0u : 1u);
    }
    p.build_groups();
    EXPECT_EQ(p.groups().size(), 2u);
}

TEST_F(TavroAutoDelayChainElements, FineChainsFollowTheirCoarseOnes) {
    // Fine types go after the whole coarse list, not next to their coarse partners: family 40
    // turns 144, 153 into 144, 153, 300, 301. Family 29 returns the same input unchanged, so the
    // family decides as well as the type, and an empty list stays empty.
    const struct {
        int family;
        std::vector<CGA_UINT_DATA_ENUM> types, expected;
    } cases[] = {
        {40, {144, 153}, {144, 153, 300, 301}},
        {7, {153, 152, 144}, {153, 152, 144, 300, 305, 301}},
        {67, {146}, {146}},
        {29, {144, 153}, {144, 153}},
        {40, {}, {}},
    };
    for (const auto& c : cases) {
        // The function extends the vector it is given, so it works on a copy of the constant case.
        std::vector<CGA_UINT_DATA_ENUM> types = c.types;
        tavro_append_fine_delay_chains(c.family, types);
        EXPECT_EQ(types, c.expected) << c.family;
    }
}

TEST_F(TavroAutoDelayChainElements, OutputEnableOffsetCases) {
    constexpr auto CORE_TO_PIN = TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN;
    // On an output enable edge, families 63 and 9 leave out chain 153 but keep 152, while family
    // 29 leaves out 152 and keeps 430. On other edges, 298 and 299 are left out in the families
    // tried, and 152 is attached.
    const struct {
        int family;
        bool is_oe_edge;
        int type;
        bool attached;
    } cases[] = {
        {63, true, 153, false}, {9, true, 153, false}, {63, true, 152, true},   {9, true, 152, true},
        {29, true, 152, false}, {29, false, 298, false}, {63, false, 299, false}, {29, false, 152, true},
        {29, true, 430, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tavro_oe_offset_element_attached(c.family, CORE_TO_PIN, c.is_oe_edge, c.type), c.attached)
            << c.family << " " << c.is_oe_edge << " " << c.type;
    // Chain 153 on an output enable edge is accepted for families 63 and 9 above, but family 29
    // trips the family check. The expected string is the text of the failing condition, so
    // rewording that condition breaks this test.
    EXPECT_INTERNAL_ERROR(tavro_oe_offset_element_attached(29, CORE_TO_PIN, true, 153),
                          "m_family_enum == DEV_FAMILY_VERDANEV || m_family_enum == DEV_FAMILY_LUMBRAVGZ");
    // The offset chain 298 is valid only in the core-to-pin direction, so asking about it for a
    // pin-to-core group is an internal error.
    EXPECT_INTERNAL_ERROR(tavro_oe_offset_element_attached(63, TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN, false, 298),
                          "(TAVRO_OPT_ELEMENT_GROUP_TYPE)i_group_type == TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN");
}

TEST_F(TavroAutoDelayChainElements, HighFanoutInputPinsAreMarkedAboveTheThreshold) {
    // The comparison is strict: 10000 fan-outs stay unmarked at the default threshold and 10001
    // are marked. A threshold of -1 falls back to the default, as the message for that case still
    // names 10000.
    const struct {
        size_t fanout;
        const char* threshold;  // null: the default
        bool marked;
    } cases[] = {{10000, nullptr, false}, {10001, nullptr, true}, {3, "2", true}, {10001, "-1", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fanout);
        PROBE& p = open_elements();
        if (c.threshold) cfg_set_value("tavro_high_fanout_input_pins_thershold", c.threshold);
        p.add_group_with_fanout(ibuf, c.fanout);
        // Drops earlier messages, so the count below covers only what post_messages reports about
        // the marked group.
        msg_get_default_report()->clear();
        p.mark_high_fanout_groups();
        p.post_messages();
        EXPECT_EQ(p.groups()[0]->is_high_fanout_input_pin, c.marked);
        EXPECT_EQ(messages().size(), c.marked ? 1u : 0u);
        if (c.marked && c.fanout == 10001) {
            EXPECT_EQ(messages()[0].rfind("16165: Input pin ", 0), 0u);
            EXPECT_NE(messages()[0].find("(number of fanouts is 10001 which is larger than the threshold value of 10000)"),
                      std::string::npos);
        }
        // The threshold is a global setting; clearing it lets a later case without its own value
        // see the default again.
        cfg_clear_values();
        close_optimiser();
    }
}

TEST_F(TavroAutoDelayChainElements, TypeNames) {
    EXPECT_STREQ(get_opt_element_edge_type_string(TAVRO_TDB_EDGE_TYPE_DATA), "DATA");
    EXPECT_STREQ(get_opt_element_edge_type_string(TAVRO_TDB_EDGE_TYPE(1)), "Illegal Edge Type");
    EXPECT_STREQ(get_opt_element_group_type_string(TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN),
                 "TAVRO_OPT_ELEMENT_PIN_TO_CORE_DELAY_CHAIN");
    EXPECT_STREQ(get_opt_element_group_type_string(TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN),
                 "TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN");
    // The PLL group type is a real enumerator but has no name of its own here, so it gets the same
    // text as an unknown value.
    EXPECT_STREQ(get_opt_element_group_type_string(TAVRO_OPT_ELEMENT_PLL_DELAY_CHAIN), "Illegal Group Type");
}

}  // namespace
