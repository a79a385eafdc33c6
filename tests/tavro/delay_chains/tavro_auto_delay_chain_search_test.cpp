// The optimiser's exhaustive search on hand-made groups: the combinations it evaluates and in
// which order, the scores, the settings it keeps and writes, the predicted slacks.
#include "stand_in/stand_in_journal.h"
#include "tavro_auto_delay_chain_fixture.h"
#include "tavro_auto_delay_chain_search_fixture.h"
#include "test_support.h"

#include <string>
#include <vector>

namespace {

using PROBE = TAVRO_AUTO_DELAY_CHAIN_OP_PROBE;
using COMBINATIONS = std::vector<std::vector<int>>;

// Adds nothing to the fixture; it gives the suite its own name. The tests build a group by hand,
// run the search or one slack update on it, and compare the outcome with numbers worked out from
// the delay tables.
class TavroAutoDelayChainSearch : public TAVRO_AUTO_DELAY_CHAIN_SEARCH_FIXTURE {};

// (elements, edges) -> evaluated combinations in order, chosen settings, best and last scores.
TEST_F(TavroAutoDelayChainSearch, ExhaustiveSearchEvaluatesEveryCombinationOnceAndKeepsTheBest) {
    // In the first case both edges start with setup 100 and hold -30. At {1, 2} the delays 10 and
    // 20 lift the holds to -20 and -10, so the worst slack is -20 and the sum -30. {1, 1} also has
    // a worst slack of -20 but a sum of -40, so the sum decides. In the second case settings 0 and
    // 2 tie on both scores and the earlier one stays, so a later combination has to be strictly
    // better.
    const struct {
        const char* label;
        std::vector<SEARCH_ELEMENT> elements;
        std::vector<SEARCH_EDGE> edges;
        COMBINATIONS evaluated;
        std::vector<int> chosen;
        // The first score is the smallest slack over the group's edges, the second adds up each
        // edge's own worst slack. Both stay at their starting values, NO_SLACK and 0, when no
        // element can be changed.
        int32_t best_score1;
        int64_t best_score2;
        // The last combination need not be the best. The PLL case has equal delays throughout, yet
        // ends 120 below its best score, which comes from the penalty at setting 3 alone.
        int32_t last_score1;  // of the last combination evaluated
        int64_t last_score2;
    } cases[] = {
        {"2 x 3 settings, first element fastest; equal worst slack: the larger sum",
         {{144, {0, 10}}, {145, {0, 10, 20}}},
         {{{{0, true}}, 100, -30}, {{{1, true}}, 100, -30}},
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}},
         {1, 2},
         -20,
         -30,
         -20,
         -30},
        {"equal worst slack and sum: the earlier combination",
         {{446, {0, 30, 0}}},
         {{{{0, true}}, 50, 30}},
         {{0}, {1}, {2}},
         {0},
         30,
         30,
         30,
         30},
        {"a negative edge gains setup slack from more delay",
         {{446, {0, 10, 20}}},
         {{{{0, false}}, -15, 100}},
         {{0}, {1}, {2}},
         {2},
         5,
         5,
         5,
         5},
        {"every element fixed: one evaluation, no score",
         {{144, {0, 10}, 1, true}, {145, {0, 10}, 1, true}},
         {{{{0, true}, {1, true}}, 100, 100}},
         {{1, 1}},
         {1, 1},
         NO_SLACK,
         0,
         NO_SLACK,
         0},
        {"an element without slack is fixed, the other searched",
         {{144, {0, 10}}, {145, {0, 10}, 1}},
         {{{{0, true}}, -5, 100}, {{{1, true}}, NO_SLACK, NO_SLACK}},
         {{0, 1}, {1, 1}},
         {0, 1},
         -5,
         -5,
         -15,
         -15},
        {"a PLL chain's penalty lowers both scores",
         {{414, {0, 0, 0, 0}}},
         {{{{0, true}}, 100, 100}},
         {{0}, {1}, {2}, {3}},
         {0},
         100,
         100,
         100 - 120,
         100 - 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own optimiser, so tables and records of the previous case cannot add
        // to its scores.
        PROBE& p = open_search();
        OPTIMIZATION_GROUP* group = make_group(c.elements, c.edges);
        ASSERT_TRUE(p.process_group(group));
        EXPECT_EQ(evaluated_combinations(), c.evaluated);
        EXPECT_EQ(chosen(group), c.chosen);
        EXPECT_EQ(group->current_best_score1_wc_slack, c.best_score1);
        EXPECT_EQ(group->current_best_score2_sum_of_wc_slack, c.best_score2);
        EXPECT_EQ(group->tmp_score1_wc_slack, c.last_score1);
        EXPECT_EQ(group->tmp_score2_sum_of_wc_slack, c.last_score2);
        for (const OPTIMIZATION_ELEMENT* element : group->elements) {
            // The search leaves its temporary settings wherever the last combination put them;
            // this holds because the best ones are restored afterwards.
            EXPECT_EQ(element->tmp_setting, element->current_best_setting);
            // Type 414 is left out because make_group stores fake PLL types as time data and not
            // through the pin setting that is read back here.
            if (element->type != 414) {
                EXPECT_EQ(setting(element->atom, element->type), unsigned(element->current_best_setting));
            }
        }
        close_search();
    }
}

// Option 968: 3 or absent keeps a high-fanout input pin's chains, 2 lets the search change them.
TEST_F(TavroAutoDelayChainSearch, HighFanoutInputPinIsSearchedOnlyWhenTheOptionAllowsIt) {
    // The slacks belong to the initial setting 1. Going to setting 0 takes away 10 of delay, so
    // setup rises from 10 to 20 and hold falls from 100 to 90, for a worst slack of 20 against 10
    // and 0 at settings 1 and 2. A search therefore picks 0, while a kept chain stays at 1 after a
    // single evaluation.
    const struct {
        const char* option;
        size_t evaluations;
        int chosen;
    } cases[] = {{nullptr, 1, 1}, {"3", 1, 1}, {"2", 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option ? c.option : "absent");
        open_search(c.option);
        OPTIMIZATION_GROUP* group = make_group({{446, {0, 10, 20}, 1}}, {{{{0, true}}, 10, 100}});
        // Set by hand after the group is built, since make_group does not set it.
        group->is_high_fanout_input_pin = true;
        ASSERT_TRUE(probe().process_group(group));
        EXPECT_EQ(evaluated_combinations().size(), c.evaluations);
        EXPECT_EQ(chosen(group), std::vector<int>{c.chosen});
        close_search();
    }
}

// From setting a to b: a positive edge's setup slack falls by setup(b) - setup(a) and its hold
// slack rises by hold(b) - hold(a); a negative edge the other way; per corner and pad side.
TEST_F(TavroAutoDelayChainSearch, SlackUpdatePerDirectionCornerAndPadSide) {
    // Setup changes by the larger transition delay and hold by the smaller. On a vertical pad
    // corner 0 goes from 500 to 500 - 50 = 450 and from 100 to 100 + 40 = 140; on a horizontal one
    // the larger is the fall of 90 and the smaller the rise of 70, giving 410 and 170. A negative
    // edge swaps the signs and not the choice of delays: 550 and 60.
    const struct {
        const char* label;
        bool positive;
        bool horizontal;
        int32_t setup[2], hold[2];
        int32_t expected_setup[2], expected_hold[2];
    } cases[] = {
        // Setting 2 over setting 0: vertical rise 50, fall 40; horizontal rise 70, fall 90; corner
        // 1 twice corner 0.
        {"positive, vertical pad", true, false, {500, 500}, {100, 100}, {450, 400}, {140, 180}},
        {"negative, vertical pad", false, false, {500, 500}, {100, 100}, {550, 600}, {60, 20}},
        {"positive, horizontal pad", true, true, {500, 500}, {100, 100}, {410, 320}, {170, 240}},
        {"no slack stays", true, false, {NO_SLACK, 500}, {100, NO_SLACK}, {NO_SLACK, 400}, {140, NO_SLACK}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PROBE& p = open_search();
        p.set_corners({CUT_TIMING_MODEL_SLOW_HOT, CUT_TIMING_MODEL_SLOW_COLD});
        CDB_ATOM_NODE* pin = c.horizontal ? left_pin() : pin_atom;
        // The table starts with zeros because add_table takes one rise and one fall list. The
        // values per pad side and corner are then written straight into setting 2, so setting 0
        // stays the zero reference.
        p.add_table(430, {0, 0, 0}, {0, 0, 0});
        const int32_t delays[4] = {50, 40, 70, 90};
        for (int k = 0; k < 4; ++k)
            for (int corner = 0; corner < 2; ++corner) p.table(430)->values[2]->delays[k][corner] = delays[k] * (corner + 1);
        OPTIMIZATION_ELEMENT* element = p.add_element(430, pin, TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN, 2);
        OPTIMIZATION_ELEMENT* other = p.add_element(431, pin, TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN, 2);
        TDB_EDGE_SLACK_INFO* record = p.add_record(0, TAVRO_OPT_ELEMENT_CORE_TO_PIN_DELAY_CHAIN);
        PROBE::link(record, element, c.positive);
        PROBE::link(record, other, true);
        for (int corner = 0; corner < 2; ++corner) {
            record->slack[0][corner] = c.setup[corner];
            record->slack[1][corner] = c.hold[corner];
        }
        // The call also refreshes the worst slacks of the second element on the same record. In
        // the first case that is min(450, 400) = 400. A corner without slack counts as INT32_MAX,
        // so it cannot win the minimum.
        p.update_slack(element, 0, 2);
        for (int corner = 0; corner < 2; ++corner) {
            EXPECT_EQ(record->slack[0][corner], c.expected_setup[corner]) << corner;
            EXPECT_EQ(record->slack[1][corner], c.expected_hold[corner]) << corner;
        }
        // The other element on the record reloads its worst slacks.
        EXPECT_EQ(other->wc_slack[0], std::min(c.expected_setup[0] == NO_SLACK ? INT32_MAX : c.expected_setup[0], c.expected_setup[1]));
        close_search();
    }
}

}  // namespace
