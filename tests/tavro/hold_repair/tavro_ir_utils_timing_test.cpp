// Arc records and worst slacks of the incremental-routing utilities: the slack visitors fed with
// chosen slacks, then the same operations over the timing analyser on small designs.
#include "tavro_ir_utils_fixture.h"

#include "hold_repair/tavro_ir_utils_visitors.h"
#include "parallel_hand_off.h"
#include "project/project_builtin_design.h"
#include "pti/tsm_pti.h"
#include "tdb_paged_storage_sys.h"
#include "test_support.h"

#include <oneapi/tbb/task_arena.h>

#include <climits>
#include <tuple>

namespace {

// Checks how arc records and worst slacks are computed, first in isolation and then on analysed
// designs. Hand-made slacks go through the visitors, which fill an arc record or the utilities'
// table of worst setup slack per clock pair. That table must be filled before setup slacks are
// presented, because they are normalised against it. The later tests run the same path from a real
// analysis: create the slack calculator, fill the table, then ask for arcs. The last test compares
// records made by many workers with those of one thread.
struct PRESENTED {
    bool setup;
    int slack;
    int src_clock;
    int dst_clock;
};

STA_SLACK_CALCULATOR_HELPER helper_of(const STA_CORNER_RESULT& corner, const PRESENTED& p) {
    // The helper carries the slack and clock ids given, so a test chooses exactly what a visitor
    // sees without analysing a path.
    return STA_SLACK_CALCULATOR_HELPER(corner, p.setup, STA_SLACK{p.slack, p.src_clock, p.dst_clock, 0}, nullptr);
}

class TavroIrUtilsVisitors : public testing::Test {
protected:
    // Utilities without routing or timing netlist: the visitors need only the delay utilities.
    TAVRO_IR_UTILS utils{DEV_DEVICE_ENUM(0), 0, nullptr, nullptr, nullptr, {}, nullptr, 15};
    STA_CORNER_RESULT corner;

    // Stores worst setup slacks per domain as calc_setup_ws_per_domain would.
    void set_domain_worst(const std::vector<PRESENTED>& worst) {
        // The visitor writes into the table held by utils, so the values remain there for a later
        // fill.
        SETUP_WNS_VISITOR visitor(utils);
        for (const PRESENTED& p : worst) visitor.on_slack(helper_of(corner, p));
    }
    ARC_INFO fill(const std::vector<PRESENTED>& slacks, ARC_SLACK_CALLBACK callback = {}) {
        // A new record for every call, so its start values show which fields the slacks did not
        // touch.
        ARC_INFO arc;
        ARC_SLACK_VISITOR visitor(&arc, utils, std::move(callback));
        for (const PRESENTED& p : slacks) visitor.on_slack(helper_of(corner, p));
        return arc;
    }
};

// Normalised setup is the slack minus min(0, worst of its domain): with worst -100, a slack of -40
// gives 60; with worst +50, a slack of 20 stays 20. The record keeps the setup slack and clock
// pair of the smallest normalised value, not of the smallest raw slack: 0 with worst -50 gives 50
// and replaces -40, which had 60. On a tie, such as 10 with worst -50, the first stays.
TEST_F(TavroIrUtilsVisitors, ArcSlackVisitorKeepsWorstHoldAndSmallestNormalisedSetupRelation) {
    struct CASE {
        const char* name;
        std::vector<PRESENTED> domain_worst;
        std::vector<PRESENTED> slacks;
        // Expected values in the order they are compared below; the clock ids stay -1 when just
        // hold slacks arrive.
        int hold, setup, norm, src, dst;
    };
    // With a negative clock id no domain entry is needed: the slack serves as its own worst, so
    // -30 becomes 0 and 40 stays 40. A setup slack of INT_MAX is skipped before the lookup, so
    // domain (3, 4) may be missing from the table.
    const CASE cases[] = {
        {"no slack presented", {}, {}, INT_MAX, INT_MAX, INT_MAX, -1, -1},
        {"negative clock id, scaled -30", {}, {{true, -30, -1, 0}}, INT_MAX, -30, 0, -1, 0},
        {"negative clock id, scaled +40", {}, {{true, 40, 1, -1}}, INT_MAX, 40, 40, 1, -1},
        {"domain worst +50 does not raise", {{true, 50, 0, 1}}, {{true, 20, 0, 1}}, INT_MAX, 20, 20, 0, 1},
        {"domain worst -100 raises", {{true, -100, 0, 1}}, {{true, -40, 0, 1}}, INT_MAX, -40, 60, 0, 1},
        {"equal normalised: the first stays",
         {{true, -100, 0, 1}, {true, -50, 1, 1}},
         {{true, -40, 0, 1}, {true, 10, 1, 1}},
         INT_MAX, -40, 60, 0, 1},
        {"smaller normalised replaces",
         {{true, -100, 0, 1}, {true, -50, 1, 1}},
         {{true, -40, 0, 1}, {true, 0, 1, 1}},
         INT_MAX, 0, 50, 1, 1},
        {"setup INT_MAX changes nothing, domain or not", {}, {{true, INT_MAX, 3, 4}}, INT_MAX, INT_MAX, INT_MAX, -1, -1},
        {"hold INT_MAX never scaled", {}, {{false, -5, 0, 0}, {false, INT_MAX, 0, 0}}, -5, INT_MAX, INT_MAX, -1, -1},
        {"smallest hold kept over clock pairs", {}, {{false, 30, 0, 0}, {false, -10, 2, 1}, {false, 5, 1, 1}},
         -10, INT_MAX, INT_MAX, -1, -1},
    };
    for (const CASE& c : cases) {
        // A new object empties the domain table, so no case sees the worst slacks of the one
        // before.
        utils = TAVRO_IR_UTILS(DEV_DEVICE_ENUM(0), 0, nullptr, nullptr, nullptr, {}, nullptr, 15);
        set_domain_worst(c.domain_worst);
        const ARC_INFO arc = fill(c.slacks);
        EXPECT_EQ(std::tie(arc.hold_slack, arc.setup_slack, arc.norm_setup_slack, arc.src_clock_id, arc.dst_clock_id),
                  std::tie(c.hold, c.setup, c.norm, c.src, c.dst))
            << c.name;
    }
}

TEST_F(TavroIrUtilsVisitors, CallbackSeesEverySlackBeforeItIsTaken) {
    std::vector<int> seen;
    // The callback also gets slacks that the record ignores, such as the INT_MAX hold. The setup
    // slack has a negative clock id, so it needs no table entry.
    fill({{false, INT_MAX, -1, -1}, {true, 12, -1, 0}, {false, -3, 0, 0}},
         [&](const STA_SLACK_CALCULATOR_HELPER& helper) { seen.push_back(helper.compute_slack()); });
    EXPECT_EQ(seen, (std::vector<int>{INT_MAX, 12, -3}));
}

TEST_F(TavroIrUtilsVisitors, SetupRelationOfADomainMissingFromTheTableIsAnInternalError) {
    set_domain_worst({{true, -10, 0, 0}});
    // The table holds (0, 0) but the slack belongs to (0, 1). Normalising against a missing entry
    // is refused, whereas the getter answers 0 for it, so the getter cannot show that a domain is
    // present.
    EXPECT_INTERNAL_ERROR(fill({{true, -20, 0, 1}}), "No WS for domain: Src 0 Dest 1");
}

TEST_F(TavroIrUtilsVisitors, DomainTableKeepsTheSmallestSlackOfEachPairAndAnswersZeroForOthers) {
    EXPECT_EQ(utils.get_setup_ws_for_domain({0, 1}), 0) << "empty table";
    // From 40, -25 and 10 the pair (0, 1) keeps -25. An INT_MAX and a negative clock id are stored
    // as well; the table filters nothing.
    set_domain_worst({{true, 40, 0, 1}, {true, -25, 0, 1}, {true, 10, 0, 1}, {true, INT_MAX, -1, 2}});
    EXPECT_EQ(utils.get_setup_ws_for_domain({0, 1}), -25);
    EXPECT_EQ(utils.get_setup_ws_for_domain({-1, 2}), INT_MAX) << "stored like any other";
    // The pair is ordered: launch 1 to latch 0 is another domain than 0 to 1 and has no entry.
    EXPECT_EQ(utils.get_setup_ws_for_domain({1, 0}), 0);
}

TEST_F(TavroIrUtilsVisitors, MoveCarriesTheDomainTable) {
    set_domain_worst({{true, -7, 2, 3}});
    // The table must travel with the object, since helpers such as refreshed_utils hand the
    // utilities out by value.
    TAVRO_IR_UTILS moved(std::move(utils));
    EXPECT_EQ(moved.get_setup_ws_for_domain({2, 3}), -7);
}

// ---- Over the timing analyser ------------------------------------------------------------------

using TavroIrUtilsTiming = TAVRO_IR_UTILS_FIXTURE;

TEST_F(TavroIrUtilsTiming, WithoutSlackCalculatorSlackQueriesAreInternalErrors) {
    CDB_ATOM_NODE* r2 = skewed_pair();
    // make_utils leaves out the slack calculator on purpose. All three queries depend on it,
    // filling the domain table included, so create_slack_calculator has to come first.
    TAVRO_IR_UTILS utils = make_utils();
    const TDB_EDGE* edge = tdb().get_ic_edge_to_iterm(r2->get_input_term_by_type(DB_PORT_D));
    EXPECT_INTERNAL_ERROR(utils.init_arc_timing(edge, {}), "m_slack_calculator");
    EXPECT_INTERNAL_ERROR(utils.calc_hold_ws_all_domains(), "m_slack_calculator");
    EXPECT_INTERNAL_ERROR(utils.calc_setup_ws_per_domain(), "m_slack_calculator");
}

TEST_F(TavroIrUtilsTiming, ArcOfAFailingDataEdgeHoldsItsWorstSlacksAndDelays) {
    CDB_ATOM_NODE* r2 = skewed_pair();
    const TAVRO_IR_UTILS utils = refreshed_utils();
    const TDB_EDGE* edge = tdb().get_ic_edge_to_iterm(r2->get_input_term_by_type(DB_PORT_D));
    const ARC_INFO arc = utils.init_arc_timing(edge, {});
    // The expected slacks are gathered model by model straight from the analysis, so the arc is
    // checked against a second way of computing the minimum.
    int hold = INT_MAX, setup = INT_MAX;
    for (const TDB_TIMING_MODEL& model : models()) {
        hold = std::min(hold, edge_slack(edge, model, false));
        setup = std::min(setup, edge_slack(edge, model, true));
    }
    EXPECT_LT(arc.hold_slack, 0);
    EXPECT_EQ(arc.hold_slack, hold);
    EXPECT_EQ(arc.setup_slack, setup);
    // With one clock the normalisation can be repeated from the table: a domain worst of zero or
    // more leaves the slack unchanged.
    EXPECT_EQ(arc.norm_setup_slack, setup - std::min(0, utils.get_setup_ws_for_domain(arc.clock_domain())));
    EXPECT_EQ(arc.clock_domain(), CLOCK_DOMAIN(0, 0));
    // Slacks are the worst over all models, but the delays come from the first model's corner
    // alone.
    EXPECT_EQ(arc.min_delay, edge->get_delay(TDB_MIN, TDB_RISE_OR_FALL, corner(models().front())));
    EXPECT_EQ(arc.max_delay, edge->get_delay(TDB_MAX, TDB_RISE_OR_FALL, corner(models().front())));
    // Timing initialisation leaves the node, goal and budgets at their start values; other steps
    // have to fill them.
    EXPECT_EQ(arc.node_id, -1);
    EXPECT_EQ(arc.goal, ARC_GOAL::INVALID);
    EXPECT_EQ(arc.min_delay_budget, INT_MAX);
}

TEST_F(TavroIrUtilsTiming, EdgeWithoutSlackKeepsStartValuesAndGetsItsDelays) {
    CDB_ATOM_NODE* r2 = skewed_pair();
    const TAVRO_IR_UTILS utils = refreshed_utils();
    // The edge to the clock input carries no setup or hold slack, yet it has delays. INT_MAX in a
    // slack therefore does not mean that the record was left unfilled.
    const TDB_EDGE* clock_edge = tdb().get_ic_edge_to_iterm(r2->get_input_term_by_type(DB_PORT_CLK));
    ASSERT_NE(clock_edge, nullptr);
    const ARC_INFO arc = utils.init_arc_timing(clock_edge, {});
    EXPECT_EQ(std::tie(arc.hold_slack, arc.setup_slack, arc.norm_setup_slack, arc.src_clock_id, arc.dst_clock_id),
              std::make_tuple(INT_MAX, INT_MAX, INT_MAX, -1, -1));
    EXPECT_NE(arc.min_delay, INT_MAX);
    EXPECT_NE(arc.max_delay, INT_MAX);
    EXPECT_LE(arc.min_delay, arc.max_delay);
}

TEST_F(TavroIrUtilsTiming, WorstHoldSlackOfAllDomainsIsTheMinimumOrZero) {
    // The design has no register pair yet, so no hold slack exists, and the answer is 0 and not
    // INT_MAX.
    TSM_FIXTURE::analyse();
    EXPECT_EQ(refreshed_utils().calc_hold_ws_all_domains(), 0) << "no short-path slack";

    CDB_ATOM_NODE* a = reg("a", nullptr);
    CDB_ATOM_NODE* b2 = reg("b", out(a));
    route(out(clock), a->get_input_term_by_type(DB_PORT_CLK), {wire(DEV_ELEMENT_LAB_RE, 0)});
    route(out(clock), b2->get_input_term_by_type(DB_PORT_CLK), {wire(DEV_ELEMENT_LAB_RE, 1)});
    // Three long wires slow the data down against the clock, which gives the pair a positive hold
    // slack.
    route(out(a), b2->get_input_term_by_type(DB_PORT_D),
          {wire(DEV_ELEMENT_WIRE_LONG, 0), wire(DEV_ELEMENT_WIRE_LONG, 1), wire(DEV_ELEMENT_WIRE_LONG, 2)});
    // The analysis must run again after the new atoms and routes, and refreshed_utils must follow
    // it to pick up the new slacks.
    TSM_FIXTURE::analyse();
    // Shows that slacks exist and are positive in every model, so the 0 below comes from capping
    // at zero and not from an absence of slacks.
    for (const TDB_TIMING_MODEL& model : models()) ASSERT_GT(node_slack(b2, model, false), 0);
    EXPECT_EQ(refreshed_utils().calc_hold_ws_all_domains(), 0) << "only positive slacks";
}

TEST_F(TavroIrUtilsTiming, WorstHoldSlackOfAFailingPairIsItsSmallestHoldSlack) {
    CDB_ATOM_NODE* r2 = skewed_pair();
    int worst = INT_MAX;
    for (const TDB_TIMING_MODEL& model : models()) worst = std::min(worst, node_slack(r2, model, false));
    // Without a real violation the comparison below would also hold for the capped value 0, so the
    // test stops here if the pair does not fail.
    ASSERT_LT(worst, 0);
    EXPECT_EQ(refreshed_utils().calc_hold_ws_all_domains(), worst);
}

// ---- Many workers ------------------------------------------------------------------------------

bool same_record(const ARC_INFO& a, const ARC_INFO& b) {
    // Compares the seven fields that init_arc_timing fills; the others keep their start values and
    // would add nothing.
    return std::tie(a.hold_slack, a.setup_slack, a.norm_setup_slack, a.src_clock_id, a.dst_clock_id, a.min_delay,
                    a.max_delay) ==
           std::tie(b.hold_slack, b.setup_slack, b.norm_setup_slack, b.src_clock_id, b.dst_clock_id, b.min_delay,
                    b.max_delay);
}

TEST(TavroIrUtilsConcurrency, ArcsFromManyWorkersEqualThoseOfOneThread) {
    const std::unique_ptr<PROJECT_DESIGN> design = project_build_builtin_design(DEV_FAMILY_OBDANA);
    std::vector<STA_CLOCK_CONSTRAINT> clocks;
    for (const PROJECT_CLOCK& c : design->clocks) clocks.push_back({c.name, c.driver_id, c.period_ps});
    // Constraints, then delays for every model, then the full update: the slacks read later rest
    // on all three, so each step is asserted.
    ASSERT_TRUE(sta_set_clock_constraints(clocks));
    TSM_DESIGN::set(design->netlist.get(), nullptr);
    PTI_DELAY_ANNOTATOR annotator(nullptr, true);
    const std::vector<TDB_TIMING_MODEL> models = TDB_TIMING_MODEL::get_list_of_timing_models(0);
    for (const TDB_TIMING_MODEL& model : models) ASSERT_TRUE(annotator.start(INVOKE_MODE_POST_FIT, false, model, false));
    ASSERT_TRUE(sta_full_update_timing());
    TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist();
    // Routing and route info are null because arc records need only the timing netlist, the models
    // and the delay corner.
    TAVRO_IR_UTILS utils(DEV_DEVICE_ENUM(0), 0, nullptr, nullptr, netlist, models,
                         netlist->get_corner_manager()->get_internal_corner(models.front()), 15);
    utils.create_slack_calculator();
    // The domain table has to be complete before the first arc, since a missing clock pair is an
    // internal error. From here on the workers share utils and just query it.
    utils.calc_setup_ws_per_domain();

    std::vector<const TDB_EDGE*> edges;
    for (const TDB_EDGE* edge : tdb_live_range(netlist->m_edges)) edges.push_back(edge);
    // Both vectors get their full size up front, so worker i writes only to slot i and needs no
    // lock, and nothing is reallocated under the others.
    std::vector<ARC_INFO> serial(edges.size()), parallel(edges.size());
    for (size_t i = 0; i < edges.size(); ++i) serial[i] = utils.init_arc_timing(edges[i], {});
    const auto record = [&](size_t i) { parallel[i] = utils.init_arc_timing(edges[i], {}); };
    // The arena allows up to eight threads, independent of the default arena's size.
    tbb::task_arena eight(8);
    eight.execute([&] { par::parallel_for(size_t(0), edges.size(), record); });
    size_t with_setup = 0;
    for (size_t i = 0; i < edges.size(); ++i) {
        EXPECT_TRUE(same_record(serial[i], parallel[i])) << "edge " << edges[i]->get_id();
        // Counts arcs with a real setup slack. Without this, two sets of untouched records would
        // compare equal and the test would prove nothing.
        with_setup += serial[i].setup_slack != INT_MAX;
    }
    EXPECT_GT(with_setup, 0u);
    // The timing netlist and the design are global state and no fixture cleans up here, so the
    // test removes both itself for the tests that follow.
    TDB_MANAGER::get()->delete_tdb_netlist();
    TSM_DESIGN::clear();
}

}  // namespace
