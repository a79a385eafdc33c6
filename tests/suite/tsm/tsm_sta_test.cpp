// The timing analysis against hand computations and the effects the repair passes rely on: clock
// skew makes hold violations, a detour raises hold slack, a delay-chain setting moves slack by its
// step, time borrowing moves setup slack, a wider pulse raises the hold requirement.
#include "tsm_fixture.h"

#include "tsm/tsm_tdc.h"

#include <algorithm>
#include <functional>
#include <set>
#include <tuple>

namespace {

TDB_4_DELAYS scaled(const TDB_4_DELAYS& d, int percent) {
    return {d[0] * percent / 100, d[1] * percent / 100, d[2] * percent / 100, d[3] * percent / 100};
}
int max_of(const TDB_4_DELAYS& d) { return std::max(d[0], d[1]); }
int min_of(const TDB_4_DELAYS& d) { return std::min(d[2], d[3]); }

class TsmSta : public TSM_FIXTURE {};

// r1 -> lut -> r2 -> r3 on one clock, every delay set by hand per corner.
TEST_F(TsmSta, SetupAndHoldMatchAHandComputationInEveryCorner) {
    CDB_ATOM_NODE* r1 = reg("r1", nullptr);
    CDB_ATOM_NODE* l = lut("l", {out(r1)});
    CDB_ATOM_NODE* r2 = reg("r2", out(l));
    CDB_ATOM_NODE* r3 = reg("r3", out(r2));
    b.connect(r1, DB_PORT_D, out(r3));
    TDB_NETLIST& n = analyse();

    const TDB_4_DELAYS clock_to[3] = {{300, 310, 240, 250}, {420, 400, 330, 350}, {200, 190, 150, 160}};
    const TDB_4_DELAYS r1_to_lut = {150, 170, 120, 110}, through_lut = {260, 240, 200, 210};
    const TDB_4_DELAYS lut_to_r2 = {90, 95, 70, 75}, r2_to_r3 = {60, 50, 40, 45}, r3_to_r1 = {500, 500, 400, 400};
    const int tco = 70, tsu = 40, th = 25;
    const int percents[3] = {100, 90, 60};
    const CDB_ATOM_NODE* regs[3] = {r1, r2, r3};
    const auto models_list = models();
    for (size_t m = 0; m < models_list.size(); ++m) {
        const TDB_CORNER* c = corner(models_list[m]);
        const int p = percents[m];
        for (int i = 0; i < 3; ++i) {
            const CDB_ATOM_ITERM* clk = regs[i]->get_input_term_by_type(DB_PORT_CLK);
            n.get_ic_edge_to_iterm(clk)->set_4_delays(scaled(clock_to[i], p), c);
            n.set_micro_delays(node_of(regs[i])->get_id(), c, {tco, tsu, th, 0, 0});
            const TDB_NODE* reg_node = node_of(regs[i]);
            for (auto e = reg_node->begin_clock_edges(&n); e != reg_node->TDB_FANIN_EDGE_GROUP::end(); ++e)
                (*e)->set_4_delays({0, 0, 0, 0}, c);
        }
        n.get_ic_edge_to_iterm(l->get_input_term_by_type(DB_PORT_DATAA))->set_4_delays(scaled(r1_to_lut, p), c);
        const TDB_NODE* lut_out = n.get_tdb_node_from_oterm(out(l));
        (*lut_out->TDB_FANIN_EDGE_GROUP::begin(&n, TDB_FANIN_ALL))->set_4_delays(scaled(through_lut, p), c);
        n.get_ic_edge_to_iterm(r2->get_input_term_by_type(DB_PORT_D))->set_4_delays(scaled(lut_to_r2, p), c);
        n.get_ic_edge_to_iterm(r3->get_input_term_by_type(DB_PORT_D))->set_4_delays(scaled(r2_to_r3, p), c);
        n.get_ic_edge_to_iterm(r1->get_input_term_by_type(DB_PORT_D))->set_4_delays(scaled(r3_to_r1, p), c);
    }
    ASSERT_TRUE(sta_full_update_timing());

    for (size_t m = 0; m < models_list.size(); ++m) {
        const TDB_TIMING_MODEL& model = models_list[m];
        const int p = percents[m];
        const TDB_4_DELAYS c1 = scaled(clock_to[0], p), c2 = scaled(clock_to[1], p), c3 = scaled(clock_to[2], p);
        const TDB_4_DELAYS a = scaled(r1_to_lut, p), l_d = scaled(through_lut, p), d2 = scaled(lut_to_r2, p);
        const TDB_4_DELAYS d3 = scaled(r2_to_r3, p), d1 = scaled(r3_to_r1, p);
        const int setup_r2 = min_of(c2) + PERIOD_PS - tsu - (max_of(c1) + tco + max_of(a) + max_of(l_d) + max_of(d2));
        const int hold_r2 = min_of(c1) + tco + min_of(a) + min_of(l_d) + min_of(d2) - (max_of(c2) + th);
        const int setup_r3 = min_of(c3) + PERIOD_PS - tsu - (max_of(c2) + tco + max_of(d3));
        const int hold_r3 = min_of(c2) + tco + min_of(d3) - (max_of(c3) + th);
        const int setup_r1 = min_of(c1) + PERIOD_PS - tsu - (max_of(c3) + tco + max_of(d1));
        SCOPED_TRACE(model.get_debug_string());
        const bool hold_only = model.is_hold_only();
        EXPECT_EQ(node_slack(r2, model, true), hold_only ? INT_MAX : setup_r2);
        EXPECT_EQ(node_slack(r2, model, false), hold_r2);
        EXPECT_EQ(node_slack(r3, model, true), hold_only ? INT_MAX : setup_r3);
        EXPECT_EQ(node_slack(r3, model, false), hold_r3);
        EXPECT_EQ(node_slack(r1, model, true), hold_only ? INT_MAX : setup_r1);
        // A path's slack is the same on every edge along it.
        EXPECT_EQ(edge_slack(n.get_ic_edge_to_iterm(l->get_input_term_by_type(DB_PORT_DATAA)), model, false), hold_r2);
    }
}

// Clock skew: the capturing register's clock route is much longer than the launching one's, and
// the data route is short.
TEST_F(TsmSta, ClockSkewMakesHoldViolationsOnASmallDesign) {
    CDB_ATOM_NODE* r2 = skewed_pair();
    for (const TDB_TIMING_MODEL& model : models()) {
        SCOPED_TRACE(model.get_debug_string());
        EXPECT_LT(node_slack(r2, model, false), 0);
    }
    const std::vector<STA_CORNER_SUMMARY> summaries = sta_get_corner_summaries();
    ASSERT_EQ(summaries.size(), 3u);
    for (const STA_CORNER_SUMMARY& s : summaries) {
        EXPECT_EQ(s.hold_failing_endpoints, 1u);
        EXPECT_EQ(s.worst_hold, node_slack(r2, s.model, false));
    }
}

// A RACAD run that updates clock skews leaves on each register's clock edge its clock arrival
// less the earliest one of its clock: r1's short clock route gives it none, r2 the difference of
// the two routes; a run that updates nothing leaves the edges as annotated (no skew).
TEST_F(TsmSta, RacadClockSkewsAreTheClockNetworksArrivalDifferences) {
    CDB_ATOM_NODE* r2 = skewed_pair();
    const CDB_ATOM_NODE* r1 = r2->get_input_term_by_type(DB_PORT_D)->get_source(CDB_TRAVERSE_HIERARCHY)->get_my_node();
    TDB_NETLIST& n = tdb();
    const auto clock_edge = [&](const CDB_ATOM_NODE* reg) { return *node_of(reg)->begin_clock_edges(&n); };
    const auto clock_route = [&](const CDB_ATOM_NODE* reg) {
        return n.get_ic_edge_to_iterm(reg->get_input_term_by_type(DB_PORT_CLK));
    };
    for (const bool update : {false, true}) {
        SCOPED_TRACE(update);
        analyse();
        EXPECT_TRUE(tdc_get_accessories()->run_racad({update, true, false}, true));
        for (const TDB_TIMING_MODEL& model : models()) {
            SCOPED_TRACE(model.get_debug_string());
            const TDB_4_DELAYS shorter = clock_route(r1)->get_4_delays(corner(model));
            const TDB_4_DELAYS longer = clock_route(r2)->get_4_delays(corner(model));
            const int late = update ? max_of(longer) - max_of(shorter) : 0;
            const int early = update ? min_of(longer) - min_of(shorter) : 0;
            EXPECT_GT(max_of(longer), max_of(shorter));
            EXPECT_EQ(clock_edge(r1)->get_4_delays(corner(model)), (TDB_4_DELAYS{}));
            EXPECT_EQ(clock_edge(r2)->get_4_delays(corner(model)), (TDB_4_DELAYS{late, late, early, early}));
        }
    }
}

// The clock reaches r1 through one LUT and r2 through two, each arriving with the delays of the
// connections and LUTs on the way, so the pair r0 -> r1 -> r2 is timed; the LUT that takes the
// clock as data for r3 carries no clock.
TEST_F(TsmSta, ClocksPassThroughLogicOnTheWayToAClockPin) {
    CDB_ATOM_NODE* l0 = lut("l0", {out(clock)});
    CDB_ATOM_NODE* l1 = lut("l1", {out(l0)});
    CDB_ATOM_NODE* as_data = lut("as_data", {out(clock)});
    CDB_ATOM_NODE* r0 = reg("r0", nullptr);
    CDB_ATOM_NODE* r1 = b.reg("r1", out(r0), out(l0));
    CDB_ATOM_NODE* r2 = b.reg("r2", out(r1), out(l1));
    reg("r3", out(as_data));
    TDB_NETLIST& n = analyse();
    const TDB_4_DELAYS through_lut = {200, 210, 150, 160};
    for (const TDB_TIMING_MODEL& model : models())
        for (const CDB_ATOM_NODE* l : {l0, l1, as_data})
            (*n.get_tdb_node_from_oterm(out(l))->TDB_FANIN_EDGE_GROUP::begin(&n, TDB_FANIN_ALL))
                ->set_4_delays(through_lut, corner(model));
    ASSERT_TRUE(sta_full_update_timing());

    const auto into = [&](const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) {
        return n.get_ic_edge_to_iterm(atom->get_input_term_by_type(port));
    };
    const auto cell = [&](const CDB_ATOM_NODE* l) {
        return *n.get_tdb_node_from_oterm(out(l))->TDB_FANIN_EDGE_GROUP::begin(&n, TDB_FANIN_ALL);
    };
    struct CASE {
        const CDB_ATOM_NODE* reg;
        std::vector<const TDB_EDGE*> path;  // from the clock's source to the register's clock pin
    };
    const std::vector<CASE> cases = {
        {r1, {into(l0, DB_PORT_DATAA), cell(l0), into(r1, DB_PORT_CLK)}},
        {r2, {into(l0, DB_PORT_DATAA), cell(l0), into(l1, DB_PORT_DATAA), cell(l1), into(r2, DB_PORT_CLK)}},
    };
    const std::shared_ptr<const STA_RESULTS> results = sta_get_db_mgr()->get_results();
    ASSERT_TRUE(results);
    for (const TDB_TIMING_MODEL& model : models()) {
        SCOPED_TRACE(model.get_debug_string());
        const STA_CORNER_RESULT* result = results->find(corner(model));
        ASSERT_NE(result, nullptr);
        for (const CASE& c : cases) {
            SCOPED_TRACE(c.reg->get_string_hpath());
            int late = 0, early = 0;
            for (const TDB_EDGE* e : c.path) {
                late += max_of(e->get_4_delays(corner(model)));
                early += min_of(e->get_4_delays(corner(model)));
            }
            const auto pin = static_cast<size_t>(c.path.back()->get_dst_node()->get_id());
            EXPECT_EQ(result->clock_max[pin], late);
            EXPECT_EQ(result->clock_min[pin], early);
            EXPECT_NE(node_slack(c.reg, model, false), INT_MAX);
        }
    }
    const TDB_EDGE* clock_as_data = into(as_data, DB_PORT_DATAA);
    EXPECT_EQ(results->graph().edge_in_clock_network[static_cast<size_t>(clock_as_data->get_id())], 0);
    EXPECT_EQ(results->graph().node_clock[static_cast<size_t>(cell(as_data)->get_dst_node()->get_id())], -1);
}

TEST_F(TsmSta, ADetourRaisesHoldSlackByTheAddedMinimumDelay) {
    CDB_ATOM_NODE* r1 = reg("r1", nullptr);
    CDB_ATOM_NODE* r2 = reg("r2", out(r1));
    const std::vector<uint32_t> direct = {wire(DEV_ELEMENT_WIRE_SHORT, 0)};
    const std::vector<uint32_t> detour = {wire(DEV_ELEMENT_WIRE_SHORT, 0), wire(DEV_ELEMENT_WIRE_SHORT, 1),
                                          wire(DEV_ELEMENT_WIRE_SHORT, 2)};
    route(out(r1), r2->get_input_term_by_type(DB_PORT_D), direct);
    analyse();
    std::vector<int> before;
    for (const TDB_TIMING_MODEL& model : models()) before.push_back(node_slack(r2, model, false));

    CDB_RE_ROUTING_MODIFIER(chip.get_routing(), "tsm_test").erase(out(r1));
    roots.clear();
    route(out(r1), r2->get_input_term_by_type(DB_PORT_D), detour);
    analyse();
    const auto models_list = models();
    for (size_t m = 0; m < models_list.size(); ++m) {
        const TDB_TIMING_MODEL& model = models_list[m];
        SCOPED_TRACE(model.get_debug_string());
        const int added = min_of(wire_delays(model, detour)) - min_of(wire_delays(model, direct));
        EXPECT_GT(added, 0);
        EXPECT_NEAR(node_slack(r2, model, false) - before[m], added, 2);  // rounding of each wire
    }
}

// Each row: the atom whose setting moves the path r1 -> [atom] -> r2, the configuration value and
// the setting; the step is the device's per-setting delay of that chain type in the corner.
TEST_F(TsmSta, DelayChainSettingsMoveSlackByTheirStep) {
    struct CASE {
        const char* name;
        bool on_launching_register;  // else on an input buffer in the path
        int parameter;
        int setting;
        int chain_type;
    };
    const CASE cases[] = {
        {"level of the launching register", true, PTI_LEVEL_PARAMETER, 2, PTI_SETTING_CHAIN_TYPE},
        {"first pad-to-core chain of an unplaced input buffer", false, 12, 3, 12},
        {"second pad-to-core chain of an unplaced input buffer", false, 13, 1, 13},
    };
    CDB_ATOM_NODE* r1 = reg("r1", nullptr);
    CDB_ATOM_NODE* buffer = b.atom(CDB_ATOM_TYPE_IO_IBUF, "buffer");
    b.connect(buffer, DB_PORT_DATAA, out(r1));
    CDB_ATOM_NODE* r2 = reg("r2", out(buffer));
    analyse();
    const auto models_list = models();
    std::vector<std::pair<int, int>> before;
    for (const TDB_TIMING_MODEL& model : models()) before.emplace_back(node_slack(r2, model, true), node_slack(r2, model, false));
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        CDB_ATOM_NODE* atom = c.on_launching_register ? r1 : buffer;
        cga_current_interface()->set_value(atom->get_id(), c.parameter, c.setting);
        analyse();
        for (size_t m = 0; m < models_list.size(); ++m) {
            const TDB_TIMING_MODEL& model = models_list[m];
            SCOPED_TRACE(model.get_debug_string());
            // An unplaced buffer's chains take the vertical pad side's delay.
            const PTI_CORNER_DELAYS delays(model);
            const int step = c.on_launching_register ? delays.setting_delay(c.chain_type, c.setting)
                                                     : delays.fdi().get_dtm_root_node()->get_delay_by_setting(
                                                           c.chain_type, c.setting, 0, DTM_ORIENTATION_VERTICAL);
            EXPECT_GT(step, 0);
            if (!model.is_hold_only()) {
                EXPECT_EQ(node_slack(r2, model, true), before[m].first - step);
            }
            EXPECT_EQ(node_slack(r2, model, false), before[m].second + step);
        }
        cga_current_interface()->remove_data(atom, c.parameter);
    }
}

TEST_F(TsmSta, UnconstrainedEdgesReportIntMax) {
    CDB_ATOM_NODE* in = b.input_pin("din", 1);
    CDB_ATOM_NODE* l = lut("l", {out(in)});
    b.output_pin("dout", 2, out(l));
    TDB_NETLIST& n = analyse();
    uint32_t edges = 0;
    for (const TDB_EDGE* edge : tdb_live_range(n.m_edges)) {
        ++edges;
        EXPECT_EQ(edge->get_slack(), INT_MAX) << edge->get_id();
        for (const TDB_TIMING_MODEL& model : models()) {
            EXPECT_EQ(edge_slack(edge, model, true), INT_MAX);
            EXPECT_EQ(edge_slack(edge, model, false), INT_MAX);
        }
    }
    EXPECT_GT(edges, 0u);

    // Without the sign-off filter the calculator presents one slack without clocks per model and
    // path type.
    struct ALL : STA_SLACK_CALCULATOR_CALLBACK_BASE {
        void on_slack(const STA_SLACK_CALCULATOR_HELPER& h) override {
            seen.push_back({h.compute_slack(), h.get_src_clock_id(), h.get_dst_clock_id()});
        }
        std::vector<std::array<int, 3>> seen;
    } all;
    auto calculator = sta_get_db_mgr()->get_timer_engine()->create_slack_calculator();
    calculator->iterate_over_edge_slacks(all, n.get_ic_edge_to_iterm(l->get_input_term_by_type(DB_PORT_DATAA)), false);
    EXPECT_EQ(all.seen.size(), 5u);  // setup and hold in two corners, hold in the hold-only one
    for (const auto& s : all.seen) EXPECT_EQ(s, (std::array<int, 3>{INT_MAX, -1, -1}));
}

// Beside each edge's one worst slack the netlist keeps its slack per corner of the latest
// analysis; a corner that analysis left out (setup in the hold-only corner) has none.
TEST_F(TsmSta, EdgeSlacksPerCornerFollowTheLatestAnalysis) {
    CDB_ATOM_NODE* r1 = reg("r1", nullptr);
    CDB_ATOM_NODE* r2 = reg("r2", out(r1));
    b.connect(r1, DB_PORT_D, out(r2));
    TDB_NETLIST& n = analyse();
    const TDB_EDGE* edge = n.get_ic_edge_to_iterm(r2->get_input_term_by_type(DB_PORT_D));
    for (const STA_DO_LONG_OR_SHORT_PATH_ANALYSIS type : {STA_LONG_PATH, STA_SHORT_PATH}) {
        const bool setup = type == STA_LONG_PATH;
        SCOPED_TRACE(setup ? "setup" : "hold");
        ASSERT_TRUE(sta_full_update_timing_of_path_type(type));
        std::set<int> slacks;
        for (const TDB_TIMING_MODEL& model : models()) {
            const int expected = setup && model.is_hold_only() ? INT_MAX : edge_slack(edge, model, setup);
            EXPECT_EQ(n.get_edge_slack(edge->get_id(), corner(model)), expected) << model.get_debug_string();
            slacks.insert(expected);
        }
        EXPECT_GT(slacks.size(), 1u) << "the corners should differ";
        EXPECT_EQ(edge->get_slack(), *slacks.begin());
    }
}

// A netlist no analysis has run on answers the edge's one slack in every corner.
TEST(TsmEdgeSlacks, WithoutAnAnalysisEveryCornerAnswersTheEdgesSlack) {
    TDB_NETLIST n(nullptr);
    const TDB_CORNER* slow = n.get_corner_manager()->load_corner(TDB_TIMING_MODEL::get_list_of_timing_models(0).front());
    const int32_t edge = n.add_edge(TDB_EDGE_KIND_DATA, n.add_node(0, TDB_STA_OUTPUT, nullptr, nullptr),
                                    n.add_node(TDB_NODE_ATOM_ITERM, TDB_STA_INPUT, nullptr, nullptr), nullptr);
    n.finish_structure();
    n.get_edge(edge)->set_slack(-35);
    EXPECT_EQ(n.get_edge_slack(edge, slow), -35);
    EXPECT_EQ(n.get_edge_slack(edge, nullptr), -35);
}

// The default models are every corner the closing summary reports, the loaded ones first, so a
// repair that analyses them leaves no corner unchecked; hold-only corners only when asked.
TEST_F(TsmSta, DefaultModelsAreEveryCornerWithTheLoadedOnesFirst) {
    struct CASE {
        bool hold_only;
        DEV_TIMING_MODEL_ENUM loaded_slow;
        std::vector<std::string> expected;
    };
    const CASE cases[] = {
        {false, DEV_TIMING_MODEL_SLOW_900MV_100C, {"2_slow_900mv_100c", "2_slow_900mv_0c"}},
        {true, DEV_TIMING_MODEL_SLOW_900MV_100C, {"2_slow_900mv_100c", "MIN_fast_900mv_0c", "2_slow_900mv_0c"}},
        {true, DEV_TIMING_MODEL_SLOW_900MV_0C, {"2_slow_900mv_0c", "MIN_fast_900mv_0c", "2_slow_900mv_100c"}},
    };
    const std::vector<TDB_TIMING_MODEL> every_corner = models();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.expected.front() + (c.hold_only ? " with hold-only" : ""));
        DMGR_UTILITY::set_loaded_timing_model_enum(DEV_DAT_TIMING_MODEL_SLOW, c.loaded_slow);
        const std::vector<TDB_TIMING_MODEL> found = sta_get_default_timing_models(c.hold_only, nullptr);
        std::vector<std::string> names;
        for (const TDB_TIMING_MODEL& model : found) names.push_back(model.get_debug_string());
        EXPECT_EQ(names, c.expected);
        if (c.hold_only) {
            EXPECT_TRUE(std::is_permutation(found.begin(), found.end(), every_corner.begin(), every_corner.end()));
        }
    }
}

}  // namespace

namespace {

// The relations of two clocks that rise together at 0: setup is the tightest time from a launch
// to the latch edge that captures its data; no hold check runs past a latch edge that meets a
// launch edge, so hold stays 0.
TEST(TsmClockRelations, ComeFromTheEdgePairsOverTheCommonMultiple) {
    struct CASE {
        int32_t launch, latch;
        STA_RELATIONS expected;
    };
    const CASE cases[] = {
        {2000, 2000, {2000, 0}},
        {1000, 2000, {1000, 0}},  // the latch edge captures the later of two launches
        {2000, 1000, {1000, 0}},  // a launch is captured by the first of two latch edges
        {3000, 2000, {1000, 0}},
        {2000, 3000, {1000, 0}},
        {2500, 1000, {500, 0}},
        {1000, 2500, {500, 0}},
        {1000, 1001, {1, 0}},     // a thousand pairs before the edges meet again
    };
    for (const CASE& c : cases)
        EXPECT_EQ(sta_clock_relations(c.launch, c.latch), c.expected) << c.launch << " -> " << c.latch;
}

// r1 on "clk" feeds r2 on a second clock: against a latch clock of the same period, a latch
// clock of another period changes setup slack by the change of the setup relation and leaves
// hold slack as it is.
TEST_F(TsmSta, CrossClockPathsTakeTheRelationsOfTheirPeriods) {
    CDB_ATOM_NODE* pin = b.input_pin("clk2_pin", 1);
    CDB_ATOM_NODE* clock2 = b.atom(CDB_ATOM_TYPE_CLKBUF, "clk2");
    b.connect(clock2, DB_PORT_DATAA, out(pin));
    CDB_ATOM_NODE* r1 = reg("r1", nullptr);
    CDB_ATOM_NODE* r2 = b.reg("r2", out(r1), out(clock2));
    const TDB_TIMING_MODEL model = models().front();
    const auto slacks_with_latch_period = [&](int32_t period) {
        EXPECT_TRUE(sta_set_clock_constraints({{"clk", clock->get_id(), PERIOD_PS}, {"clk2", clock2->get_id(), period}}));
        analyse();
        return std::pair{node_slack(r2, model, true), node_slack(r2, model, false)};
    };
    const auto [same_setup, same_hold] = slacks_with_latch_period(PERIOD_PS);
    ASSERT_NE(same_hold, INT_MAX);
    for (const int32_t period : {2 * PERIOD_PS, 3 * PERIOD_PS, PERIOD_PS / 2, PERIOD_PS * 3 / 2}) {
        SCOPED_TRACE(period);
        const auto [setup, hold] = slacks_with_latch_period(period);
        EXPECT_EQ(setup, same_setup + sta_clock_relations(PERIOD_PS, period).setup - PERIOD_PS);
        EXPECT_EQ(hold, same_hold);
    }
}

// The slacks of every edge read in one pass along the graph are those asked edge by edge, clocks
// and relation included, in every corner and path type: on a path of one clock, on a path that two
// launch clocks reach (the worse one's relation comes along) and on an unconstrained path. The
// entries of edges the analysis does not time (clock edges, registers' check edges) stay as they
// were.
TEST_F(TsmSta, EveryEdgeSlackAtOnceMatchesTheSlacksAskedEdgeByEdge) {
    CDB_ATOM_NODE* pin = b.input_pin("clk2_pin", 1);
    CDB_ATOM_NODE* clock2 = b.atom(CDB_ATOM_TYPE_CLKBUF, "clk2");
    b.connect(clock2, DB_PORT_DATAA, out(pin));
    ASSERT_TRUE(sta_set_clock_constraints({{"clk", clock->get_id(), PERIOD_PS}, {"clk2", clock2->get_id(), 3 * PERIOD_PS}}));
    CDB_ATOM_NODE* r1 = reg("r1", nullptr);
    CDB_ATOM_NODE* r2 = b.reg("r2", nullptr, out(clock2));
    CDB_ATOM_NODE* mixed = lut("mixed", {out(r1), out(r2)});
    reg("r3", out(mixed));
    CDB_ATOM_NODE* in = b.input_pin("din", 2);
    b.output_pin("dout", 3, out(lut("free", {out(in)})));
    TDB_NETLIST& n = analyse();
    const std::shared_ptr<const STA_RESULTS> results = sta_get_db_mgr()->get_results();
    ASSERT_TRUE(results);

    constexpr STA_SLACK UNTOUCHED{-7, 5, 5, 5};
    std::set<std::pair<int, int32_t>> launches;  // launch clock and relation of the valid slacks
    size_t invalid = 0, untimed = 0;
    for (const STA_CORNER_RESULT& corner : results->corners()) {
        for (const bool setup : {true, false}) {
            SCOPED_TRACE(corner.model.get_debug_string() + (setup ? " setup" : " hold"));
            std::vector<STA_SLACK> all(size_t(n.get_edge_count()), UNTOUCHED);
            results->worst_edge_slacks(corner, setup, all);
            for (const TDB_EDGE* edge : tdb_live_range(n.m_edges)) {
                const STA_SLACK& got = all[size_t(edge->get_id())];
                if (edge->is_clock_edge() || edge->is_check_edge()) {
                    EXPECT_EQ(got.slack, UNTOUCHED.slack) << edge->get_id();
                    ++untimed;
                    continue;
                }
                const STA_SLACK want = results->worst_edge_slack(corner, setup, *edge);
                EXPECT_EQ(std::tuple(got.slack, got.src_clock, got.dst_clock, got.relation),
                          std::tuple(want.slack, want.src_clock, want.dst_clock, want.relation))
                    << edge->get_id();
                if (want.valid()) launches.insert({want.src_clock, want.relation});
                invalid += !want.valid();
            }
        }
    }
    EXPECT_GT(untimed, 0u);
    EXPECT_GT(invalid, 0u) << "the unconstrained path has no slack";
    EXPECT_TRUE(launches.count({0, PERIOD_PS}) && launches.count({1, PERIOD_PS})) << "both clocks should launch";
}

// The clocks kept for a netlist are found again once the constraints, the netlist's structure or
// the netlist itself changed, and only then.
TEST_F(TsmSta, KnownClocksAreFoundAgainOnlyWhenTheirSourcesMayHaveChanged) {
    reg("r1", nullptr);
    TDB_NETLIST& n = analyse();
    const std::unique_ptr<TDB_NETLIST> other = tdbg_build_netlist(&netlist);
    std::vector<STA_CLOCK_CONSTRAINT> constraints = sta_get_clock_constraints();
    STA_KNOWN_CLOCKS known;
    known.of(n, constraints);
    struct CASE {
        const char* change;
        std::function<const TDB_NETLIST&()> apply;
        bool found;
    };
    const std::vector<CASE> cases = {
        {"nothing", [&]() -> const TDB_NETLIST& { return n; }, false},
        {"a period", [&]() -> const TDB_NETLIST& { return constraints[0].period_ps = 2 * PERIOD_PS, n; }, true},
        {"the structure", [&]() -> const TDB_NETLIST& { return n.finish_structure(), n; }, true},
        {"the netlist", [&]() -> const TDB_NETLIST& { return *other; }, true},
        {"nothing after", [&]() -> const TDB_NETLIST& { return *other; }, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.change);
        const TDB_NETLIST& subject = c.apply();
        bool found = !c.found;
        const std::vector<STA_CLOCK>& clocks = known.of(subject, constraints, &found);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(clocks, sta_find_clocks(subject, constraints));
    }
}

// What an incremental update needs follows the analysed netlist: a changed structure makes the
// strongly connected components stale, a rebuilt netlist needs the constraints again.
TEST_F(TsmSta, IncrementalUpdatabilityFollowsTheAnalysedNetlist) {
    reg("r1", nullptr);
    EXPECT_EQ(sta_get_incremental_updatability(), 0u);  // nothing analysed yet
    analyse();
    EXPECT_EQ(sta_get_incremental_updatability(), 0u);
    tdb().finish_structure();
    EXPECT_EQ(sta_get_incremental_updatability(), STA_UPDATE_SCCS_STALE);
    TDB_MANAGER::get()->set_tdb_netlist(tdbg_build_netlist(&netlist));
    EXPECT_EQ(sta_get_incremental_updatability(), STA_UPDATE_NEEDS_CONSTRAINTS);
    ASSERT_TRUE(sta_full_update_timing());
    EXPECT_EQ(sta_get_incremental_updatability(), 0u);
}

// A calculator made before the first update presents the slacks of whichever update came last;
// a rebuild of the timing netlist in place hides the earlier result until the next update.
TEST_F(TsmSta, CalculatorsFollowTheLatestResultOfTheNetlistAsItStands) {
    CDB_ATOM_NODE* r1 = reg("r1", nullptr);
    CDB_ATOM_NODE* r2 = reg("r2", out(r1));
    PTI_DELAY_ANNOTATOR annotator(nullptr, true);
    for (const TDB_TIMING_MODEL& model : models()) ASSERT_TRUE(annotator.start(INVOKE_MODE_POST_FIT, false, model, false));
    const std::unique_ptr<STA_SLACK_CALCULATOR> calculator = sta_get_db_mgr()->get_timer_engine()->create_slack_calculator();
    ASSERT_NE(calculator, nullptr);
    const std::pair<std::string, bool> setup_key{models().front().get_debug_string(), true};
    const auto worst_of = [&](const CDB_ATOM_NODE* reg) {
        TSM_WORST_SLACKS visitor;
        calculator->iterate_over_node_slacks(visitor, node_of(reg), false, true);
        return visitor.worst;
    };
    EXPECT_TRUE(worst_of(r2).empty()) << "no update yet";

    TDB_EDGE* data = tdb().get_ic_edge_to_iterm(r2->get_input_term_by_type(DB_PORT_D));
    data->set_4_delays({500, 500, 400, 400}, corner(models().front()));
    ASSERT_TRUE(sta_full_update_timing());
    const std::map<std::pair<std::string, bool>, int> first = worst_of(r2);
    ASSERT_TRUE(first.contains(setup_key));
    data->set_4_delays({600, 600, 400, 400}, corner(models().front()));
    ASSERT_TRUE(sta_full_update_timing());
    EXPECT_EQ(worst_of(r2).at(setup_key), first.at(setup_key) - 100);

    CDB_ATOM_NODE* r3 = reg("r3", out(r2));
    tdbg_update_netlist(tdb());
    EXPECT_EQ(sta_get_db_mgr()->get_results(), nullptr);
    EXPECT_TRUE(worst_of(r3).empty()) << "the result before the rebuild knows other ids";
    EXPECT_TRUE(sta_get_corner_summaries().empty());
    analyse();
    EXPECT_TRUE(worst_of(r3).contains(setup_key));
}

}  // namespace
