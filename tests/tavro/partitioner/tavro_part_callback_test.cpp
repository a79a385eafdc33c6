// The solve callback on a 10 x 10 device of one-cell parts: wire costs with and without the
// user's models, region legality by cut edges, the region checks, the trace switch and the
// timing refresh.
#include "ccl/ccl_cfg_ini.h"
#include "fitter/fit/fit_trace.h"
#include "partitioner/tavro_part_callback.h"
#include "tavro_part_fixture.h"
#include "test_support.h"

#include <cmath>

namespace {

using CALLBACK = TAVRO_PART::SOLVE_CALLBACK;

// The constant model returns a value that does not depend on the region, so a row can raise it to
// a configured minimum or show that it was ignored.
float user_cost_one(int32_t, int32_t, int32_t) { return 1.0f; }
float user_cost_negative(int32_t, int32_t, int32_t) { return -3.0f; }
// Echoing the first argument shows what the callback passes: for x 0..3 and y 0..1 both directions
// expect 3, so the y model also gets the x extent first.
float user_cost_width(int32_t width, int32_t, int32_t) { return float(width); }

// A callback is made from the probe, the problem and a netlist, so these members must outlive it.
// Members are destroyed in reverse order, which releases the problem before the probe and the
// probe before the state.
struct TavroPartCallback : PART_TEST {
    PART_STATE s{10, 10};
    std::unique_ptr<PART_PROBE> part;
    std::unique_ptr<PARTITIONER::PROBLEM> problem;
    PARTITIONER::NETLIST empty;

    void SetUp() override {
        PART_TEST::SetUp();
        // Options are set before the probe is constructed, because the timing option decides
        // whether it gets a timing engine.
        cfg_set_value("tavro_part_load_spine_regions", "0");
        cfg_set_value("tavro_part_use_timing", "0");
        s.fill_cells({LCELL});
        part = std::make_unique<PART_PROBE>(s.state);
        problem = part->build_problem_initial({});
        ASSERT_NE(problem, nullptr);
    }
    CALLBACK make(PARTITIONER::NETLIST& netlist, FMAIN_WIRE_COST_FUNCTION x = nullptr, FMAIN_WIRE_COST_FUNCTION y = nullptr) {
        return CALLBACK(*part, netlist, *problem, x, y);
    }
};

TEST_F(TavroPartCallback, WireCosts) {
    // With extent 10 and 4 pins these come to about 18.40 and 25.17; the y value includes the 1.65
    // scale.
    const double approx_x = 10 * 0.849 * std::pow(4.0, 0.558), approx_y = 10 * 0.696 * std::pow(4.0, 0.566) * 1.65;
    const struct {
        const char* name;
        const char* min_cost;
        FMAIN_WIRE_COST_FUNCTION x, y;
        int32_t xmin, xmax, ymin, ymax, pins;
        double cost_x, cost_y;
    } cases[] = {
        {"no pins, any region", "", nullptr, nullptr, -5, -9, 3, 2, 0, 1.0, 1.65},
        {"one pin, any region", "", user_cost_one, user_cost_one, 20, 30, 0, 1, 1, 1.0, 1.65},
        {"approximation, 10 wide and 10 high", "", nullptr, nullptr, 0, 10, 0, 10, 4, approx_x, approx_y},
        {"one user model missing", "", user_cost_one, nullptr, 0, 10, 0, 10, 4, approx_x, approx_y},
        {"user model", "", user_cost_width, user_cost_width, 0, 3, 0, 1, 4, 3.0, 3.0 * 1.65},
        {"user value below the minimum", "2.5", user_cost_one, user_cost_one, 0, 3, 0, 1, 4, 2.5, 2.5 * 1.65},
        {"negative user value, minimum 0", "", user_cost_negative, user_cost_negative, 0, 3, 0, 1, 4, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The minimum is set before the callback is made, so each row's callback works with its
        // own value.
        cfg_set_value("tavro_part_cb_min_cost", c.min_cost);
        CALLBACK callback = make(empty, c.x, c.y);
        // Both models are needed: with only the x model given, x falls back to the approximation
        // too. Below two pins the models are not used and even reversed bounds give the base cost.
        EXPECT_DOUBLE_EQ(callback.estimate_wire_cost_x(c.xmin, c.xmax, c.ymin, c.ymax, c.pins, false), c.cost_x);
        // The scale applies after the minimum: a user value of 1 is raised to 2.5 and then becomes
        // 4.125.
        EXPECT_DOUBLE_EQ(callback.estimate_wire_cost_y(c.xmin, c.xmax, c.ymin, c.ymax, c.pins, false), c.cost_y);
    }
}

// Out-of-range options keep their defaults.
TEST_F(TavroPartCallback, OptionsOutOfRangeKeepTheirDefaults) {
    cfg_set_value("tavro_part_cb_y_scale", "nan");
    cfg_set_value("tavro_part_cb_min_cost", "-1");
    // Searching from this mark ignores debug text written before the callback was made.
    const size_t mark = debug_text().size();
    CALLBACK callback = make(empty, user_cost_negative, user_cost_negative);
    EXPECT_DOUBLE_EQ(callback.get_cost_weight(), 1.65);
    // The model returns -3, so a result of 0 shows that the minimum stayed 0; an accepted -1 would
    // give -1.
    EXPECT_DOUBLE_EQ(callback.estimate_wire_cost_x(0, 3, 0, 1, 4, false), 0.0);
    EXPECT_NE(debug_text().find("Option tavro_part_cb_min_cost", mark), std::string::npos);
}

TEST_F(TavroPartCallback, BadRegionsAndDirectionsStop) {
    CALLBACK callback = make(empty);
    // The region itself is valid here, so only direction 3 can stop the call; the legal calls
    // below use 1 and 2.
    EXPECT_INTERNAL_ERROR(callback.is_legal_region(&empty, nullptr, 3, 0, 2, 0, 2), "false");
    // Upper bounds are exclusive: 11 makes part 10 the last one, outside a device with parts 0 to
    // 9, while a bound of 10 is accepted.
    EXPECT_INTERNAL_ERROR(callback.is_legal_region(&empty, nullptr, 1, 0, 11, 0, 2),
                          "part_xmin >= 0 && part_ymin >= 0 && part_xmax < m_pr->get_max_x() && part_ymax < m_pr->get_max_y()");
    EXPECT_INTERNAL_ERROR(callback.estimate_wire_cost_x(-1, 2, 0, 2, 4, true),
                          "part_xmin >= 0 && part_ymin >= 0 && part_xmax < m_pr->get_max_x() && part_ymax < m_pr->get_max_y()");
    // The range 4..4 is empty, as its last part 3 lies before its first part 4.
    EXPECT_INTERNAL_ERROR(callback.estimate_wire_cost_y(4, 4, 0, 2, 4, true), "part_xmax >= part_xmin && part_ymax >= part_ymin");
    // Part (1, 0) is the last part of the region 0..2 by 0..1. Its spoilt rectangle lets the part
    // checks pass and makes the later check on fit coordinates fail. This comes last because it
    // changes the probe for every later call.
    part->m_part_rects[size_t(problem->get_part(1, 0).get_id())] = {0, -1, 0, 0};
    EXPECT_INTERNAL_ERROR(callback.estimate_wire_cost_x(0, 2, 0, 1, 4, true), "fit_max_x >= fit_min_x && fit_max_y >= fit_min_y");
}

// A netlist of three nodes in parts 0, 1 and unassigned, with edges given as (flag 0, pins).
std::unique_ptr<PARTITIONER::NETLIST> edge_netlist(const std::vector<std::pair<bool, std::vector<int32_t>>>& edges) {
    PARTITIONER::NBUILDER builder;
    builder.alloc(int32_t(edges.size()), 3);
    for (int32_t n = 0; n < 3; ++n) builder.get_node(n)->set_occ({1});
    for (size_t e = 0; e < edges.size(); ++e) {
        PARTITIONER::NBUILDER::VEDGE* edge = builder.get_edge(int32_t(e));
        edge->set_weight(1);
        edge->set_flag(0, edges[e].first);
        for (int32_t pin : edges[e].second) edge->add_conn(builder.get_node(pin));
    }
    std::unique_ptr<PARTITIONER::NETLIST> netlist = builder.create_netlist(true);
    // Parts are set on the finished netlist. Node 2 gets none, so an edge reaching it is not cut
    // until a test assigns it.
    netlist->get_node(0).set_part(0);
    netlist->get_node(1).set_part(1);
    return netlist;
}

// With one pin per unit the limit is the cut length: the region 0..2 is 1 wide (direction 1) and
// 1 high less 8 (direction 2, a length of 1).
TEST_F(TavroPartCallback, LegalityCountsCutEdgesAgainstTheCutLength) {
    // This makes the limit 1 in both directions below. One cut edge equals the limit and is legal,
    // two exceed it.
    cfg_set_value("tavro_part_cb_est_vpins", "1");
    const struct {
        const char* name;
        std::vector<std::pair<bool, std::vector<int32_t>>> edges;
        bool legal;
    } cases[] = {
        {"one cut edge", {{true, {0, 1}}}, true},
        {"two cut edges", {{true, {0, 1}}, {true, {1, 0}}}, false},
        {"same-part and unassigned pins are not cut", {{true, {0, 1}}, {true, {0, 2}}, {true, {1, 2}}}, true},
        {"edges without the flag are not counted", {{true, {0, 1}}, {false, {0, 1}}, {false, {1, 0}}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto netlist = edge_netlist(c.edges);
        CALLBACK callback = make(*netlist);
        EXPECT_EQ(callback.is_legal_region(netlist.get(), nullptr, 1, 0, 2, 0, 1), c.legal);
        // The range 0..10 is 9 high, and 9 less 8 leaves a length of 1, so the answer must match
        // that of direction 1.
        EXPECT_EQ(callback.is_legal_region(netlist.get(), nullptr, 2, 0, 1, 0, 10), c.legal);
    }
    // The count follows the parts from one question to the next: both edges cut, then one.
    {
        const auto netlist = edge_netlist({{true, {0, 1}}, {true, {0, 2}}});
        // The same callback answers both questions, so a cut count kept from the first would
        // wrongly make the second illegal.
        CALLBACK callback = make(*netlist);
        netlist->get_node(2).set_part(1);
        EXPECT_FALSE(callback.is_legal_region(netlist.get(), nullptr, 1, 0, 2, 0, 1));
        netlist->get_node(2).set_part(0);
        EXPECT_TRUE(callback.is_legal_region(netlist.get(), nullptr, 1, 0, 2, 0, 1));
    }
    cfg_set_value("tavro_part_cb_est_vpins", "");
    const auto netlist = edge_netlist(std::vector(100, std::pair{true, std::vector<int32_t>{0, 1}}));
    CALLBACK callback = make(*netlist);
    // The cut length is still 1, but now 100 cut edges fit exactly and the 101st below is one too
    // many.
    EXPECT_TRUE(callback.is_legal_region(netlist.get(), nullptr, 2, 0, 1, 0, 10));
    const auto over = edge_netlist(std::vector(101, std::pair{true, std::vector<int32_t>{0, 1}}));
    EXPECT_FALSE(make(*over).is_legal_region(over.get(), nullptr, 2, 0, 1, 0, 10));
}

TEST_F(TavroPartCallback, TraceIsOnOnlyWhenEnabledAndStarted) {
    FIT::TRACE* trace = FIT::get_trace_singleton();
    CALLBACK callback = make(empty);
    EXPECT_FALSE(callback.trace_enabled());
    // Starting the trace is not enough while no trace file is set.
    trace->start();
    EXPECT_FALSE(callback.trace_enabled());
    // The existing callback must see the new option, so the answer cannot be fixed when the
    // callback is made.
    cfg_set_value("fit_trace_file", (test_temp_folder() / "callback.trace").string());
    EXPECT_TRUE(callback.trace_enabled());
    // The file option stays set, so stopping alone must switch tracing off. It also leaves the
    // shared singleton stopped for later tests.
    trace->stop();
    EXPECT_FALSE(callback.trace_enabled());
}

// Off paths do nothing; otherwise the netlist gets the edges built anew from the state.
TEST_F(TavroPartCallback, TimingRefreshRebuildsTheNetlistsEdges) {
    PART_STATE small(2, 2);
    small.fill_cells({LCELL, FF_LAB});
    const uint32_t a = small.add_node(LCELL), r = small.add_node(FF_LAB);
    // This single connection is the one edge that a rebuild can produce.
    small.connect(a, COMBOUT, r, DATAA);
    small.finish();
    const struct {
        const char* name;
        const char* use_timing;
        const char* update_placement;
        bool rebuilt;
    } cases[] = {{"timing off", "0", "1", false}, {"write-back off", "1", "0", false}, {"on", "1", "1", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cfg_set_value("tavro_part_use_timing", c.use_timing);
        cfg_set_value("tavro_part_update_placement", c.update_placement);
        PART_PROBE probe(small.state);
        // An engine exists only when timing is on. The guard keeps the "timing off" row without
        // one, and the other rows get a fixed engine.
        if (probe.m_timing_engine) probe.m_timing_engine = std::make_unique<FIXED_TIMING_ENGINE>();
        const auto grid = probe.build_problem_initial({});
        probe.build_netlist_nodes(*grid);
        // The helper returns a raw pointer that the caller owns. Part nodes must have been built
        // first.
        const std::unique_ptr<PARTITIONER::NBUILDER> builder(probe.build_netlist_helper(true));
        std::unique_ptr<PARTITIONER::NETLIST> netlist = builder->create_netlist(true);
        ASSERT_EQ(netlist->get_num_edges(), 0);  // no edges were built before the netlist
        // Every node gets a part, so none is unassigned when the timing update runs.
        for (int32_t i = 0; i < netlist->get_num_nodes(); ++i) netlist->get_node(i).set_part(0);
        // The update also reports success when it skips the work, so only the edge count below
        // tells the rows apart.
        EXPECT_TRUE(probe.update_timing(*netlist, *grid));
        EXPECT_EQ(netlist->get_num_edges(), c.rebuilt ? 1 : 0);
    }
}

}  // namespace
