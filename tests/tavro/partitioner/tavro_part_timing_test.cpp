// Connection criticality and timing edges: both criticality methods, the weight methods, the
// history blend, the slack conversion and its usable range, and the internal errors.
#include "ccl/ccl_cfg_ini.h"
#include "tavro_part_fixture.h"
#include "test_support.h"

#include <cmath>
#include <limits>
#include <optional>

namespace {

// Timing tables are keyed by input term, not by node, so passing DATAB gives a second, separate
// connection into the same node.
FIT::ITERM data_input(uint32_t node, PART_FIXTURE_IPORT port = DATAA) {
    return FIT::ITERM{FIT::NODE_ID(node), FIT::IPORT{FIT::IPORT_TYPE_ID(port), 0}};
}
// The term has to match the fixture's driver, which is added first and is therefore node 0.
const FIT::OTERM DRIVER_TERM{FIT::NODE_ID(0), FIT::OPORT{FIT::OPORT_TYPE_ID(Q), 0}};

// A register (node 0) driving ten LUTs (nodes 1 to 10) on their first input.
struct TavroPartTiming : PART_TEST {
    PART_STATE s{2, 2};
    std::unique_ptr<PART_PROBE> part;
    // Not owned: it points into the engine held by part and is valid only until the next
    // make_part.
    FIXED_TIMING_ENGINE* engine = nullptr;

    TavroPartTiming() {
        const uint32_t driver = s.add_node(FF_LAB);
        for (int i = 0; i < 10; ++i) s.connect(driver, Q, s.add_node(LCELL), DATAA);
        s.finish();
    }
    // The partitioner on the state, its engine answering with the tables.
    void make_part(FIT::TIMING timing) {
        // Options are read here, so a test has to set them before calling make_part. Each call
        // also replaces the previous partitioner, and its criticality history goes with it.
        part = std::make_unique<PART_PROBE>(s.state);
        auto fixed = std::make_unique<FIXED_TIMING_ENGINE>();
        fixed->timing = std::move(timing);
        // The pointer is taken before the move below leaves the local one empty.
        engine = fixed.get();
        part->m_timing_engine = std::move(fixed);
        part->build_netlist_nodes(PARTITIONER::PROBLEM());
    }
    // Edges are flattened into tuples so that one comparison covers type, driver, sinks, weight
    // and the number of edges.
    std::vector<std::tuple<int, int, std::vector<uint32_t>, int64_t>> edges() const {
        std::vector<std::tuple<int, int, std::vector<uint32_t>, int64_t>> result;
        for (const auto& edge : part->m_edges) result.emplace_back(edge->type, edge->driver, edge->sinks, edge->weight);
        return result;
    }
};

// Slacks of the sinks 1 to 9: -100 ps, 0 ps, 100 ps ... 700 ps, and 800 ps on a second input of
// sink 1; sink 10 has none. The tenth slack makes the second one, 0 ps, the target.
FIT::TIMING spread_slacks() {
    // The tables hold seconds, while the bookkeeping counts in picoseconds. With the default
    // percentile of 0.1, ten slacks put the target at position 0.1 * 10 = 1 in ascending order,
    // counted from 0.
    FIT::TIMING timing;
    for (uint32_t sink = 1; sink <= 9; ++sink) timing.slack[data_input(sink)] = float(int(sink) - 2) * 1e-10f;
    timing.slack[data_input(1, DATAB)] = 8e-10f;
    return timing;
}

TEST_F(TavroPartTiming, CriticalityWeightAndHistoryOfOneConnection) {
    // The expected log weights fit ln(2.72 + magnitude), with the magnitude capped at 10 and the
    // result truncated: 25 * ln(5.72) = 43.6 gives 43, and 10000 * ln(12.72) = 25431.8 gives
    // 25431. The large timing weight makes small differences in the factor visible.
    const struct {
        const char* name;
        int crit_method, wt_method;
        uint32_t sink;
        // Kept as float like the table values. The expected criticality therefore uses
        // double(0.1f), whose distance from 0.1, about 1.5e-9, is far above the tolerance of
        // 1e-12.
        std::optional<float> ratio, magnitude;
        double exponent, target;
        int64_t timing_weight;
        std::optional<double> stored_before;
        // A small criticality can be remembered without producing an edge: at the target it is
        // 0.01, and 25 * 0.01 = 0.25 truncates to 0.
        int64_t weight;  // 0: no edge
        std::optional<double> stored_after;
    } cases[] = {
        {"method 0, worst slack, plain weight", 0, 0, 1, {}, 3.0f, 6, 0.01, 25, {}, 25, 1.0},
        {"method 0, worst slack, weight plus log", 0, 1, 1, {}, 3.0f, 6, 0.01, 25, {}, 26, 1.0},
        {"method 0, worst slack, weight times log", 0, 2, 1, {}, 3.0f, 6, 0.01, 25, {}, 43, 1.0},
        {"method 0, target slack (blended with the target)", 0, 0, 2, {}, {}, 6, 0.01, 25, 0.01, 0, 0.01},
        {"method 0, above the target", 0, 0, 3, {}, {}, 6, 0.01, 25, {}, 0, {}},
        {"method 1, default exponent", 1, 0, 1, 0.1f, {}, 6, 0.01, 25, {}, 13, std::pow(1.0 - double(0.1f), 6)},
        {"method 1, criticality at the target", 1, 0, 1, 0.5f, {}, 1, 0.5, 25, {}, 12, 0.5},
        {"method 1, ratio -1000 counts as critical", 1, 0, 1, -1000.0f, {}, 6, 0.01, 25, {}, 25, 1.0},
        {"method 1, NaN ratio counts as 0", 1, 0, 1, std::numeric_limits<float>::quiet_NaN(), {}, 6, 0.01, 25, {}, 0, {}},
        {"no slack entry", 0, 0, 10, {}, {}, 6, 0.01, 25, {}, 0, {}},
        {"no slack entry, blended with history", 0, 0, 10, {}, {}, 6, 0.01, 25, 0.8, 10, 0.4},
        {"weight method 2, magnitude 0", 0, 2, 1, {}, 0.0f, 6, 0.01, 10000, {}, 10006, 1.0},
        {"weight method 2, magnitude 15 counts as 10", 0, 2, 1, {}, 15.0f, 6, 0.01, 10000, {}, 25431, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the defaults. Clearing the values drops the debug switch as well,
        // so it is set again.
        cfg_clear_values();
        cfg_set_on("debug_msg");
        cfg_set_value("tavro_part_timing_crit_method", std::to_string(c.crit_method));
        cfg_set_value("tavro_part_timing_wt_method", std::to_string(c.wt_method));
        cfg_set_value("tavro_part_timing_sr_exp", std::to_string(c.exponent));
        cfg_set_value("tavro_part_timing_target_crit", std::to_string(c.target));
        cfg_set_value("tavro_part_net_wt_tim", std::to_string(c.timing_weight));
        FIT::TIMING timing = spread_slacks();
        if (c.ratio) timing.slack_ratio[data_input(c.sink)] = *c.ratio;
        if (c.magnitude) timing.magnitude[data_input(c.sink)] = *c.magnitude;
        make_part(timing);
        // The earlier criticality goes in after make_part, since a new partitioner starts with an
        // empty history. The new value is blended half and half with it: a connection without a
        // slack entry and with 0.8 stored gives 0.5 * 0 + 0.5 * 0.8 = 0.4, and a weight of 25 *
        // 0.4 = 10.
        if (c.stored_before) part->timing_crit_history_add(0, c.sink, *c.stored_before);

        PART_PROBE::TIMING_BOOKKEEPING bookkeeping;
        // Fills the bookkeeping that the edge step reads, so it has to run first.
        ASSERT_TRUE(part->compute_timing(bookkeeping));
        part->build_netlist_edges_timing(bookkeeping, 0, c.sink, DRIVER_TERM, data_input(c.sink));

        using EDGES = std::vector<std::tuple<int, int, std::vector<uint32_t>, int64_t>>;
        EXPECT_EQ(edges(), (c.weight ? EDGES{{TAVRO_PART::EDGE_TIMING, 0, {c.sink}, c.weight}} : EDGES{}));
        const double* stored = part->timing_crit_history_find(0, c.sink);
        ASSERT_EQ(stored != nullptr, c.stored_after.has_value());
        if (stored) {
            EXPECT_NEAR(*stored, *c.stored_after, 1e-12);
        }
    }
}

TEST_F(TavroPartTiming, TwoConnectionsBetweenTheSameNodesShareOneHistoryEntry) {
    FIT::TIMING timing;
    // The criticality comes from the ratios here, but compute_timing needs at least one usable
    // slack to succeed.
    timing.slack[data_input(1)] = -1e-10f;
    timing.slack_ratio[data_input(1, DATAA)] = 0.1f;
    timing.slack_ratio[data_input(1, DATAB)] = 0.5f;
    make_part(timing);
    PART_PROBE::TIMING_BOOKKEEPING bookkeeping;
    ASSERT_TRUE(part->compute_timing(bookkeeping));
    // The order matters. The first call stores 0.9^6 = 0.531 and gives weight 13; the second
    // blends 0.5^6 = 0.016 with it to 0.274 and gives 25 * 0.274 = 6.8, so 6. In reverse, the 0.5
    // connection alone would be too weak for an edge.
    part->build_netlist_edges_timing(bookkeeping, 0, 1, DRIVER_TERM, data_input(1, DATAA));
    part->build_netlist_edges_timing(bookkeeping, 0, 1, DRIVER_TERM, data_input(1, DATAB));
    // Without a magnitude the weight is the Timing weight times the criticality.
    const double first = std::pow(1.0 - double(0.1f), 6), blended = 0.5 * std::pow(0.5, 6) + 0.5 * first;
    ASSERT_NE(part->timing_crit_history_find(0, 1), nullptr);
    EXPECT_NEAR(*part->timing_crit_history_find(0, 1), blended, 1e-12);
    ASSERT_EQ(part->m_edges.size(), 2u);
    EXPECT_EQ(part->m_edges[0]->weight, 13);
    EXPECT_EQ(part->m_edges[1]->weight, 6);
}

TEST_F(TavroPartTiming, InternalErrors) {
    make_part(spread_slacks());
    // The state has eleven nodes, 0 to 10, so 11 is the first driver index outside the history.
    EXPECT_INTERNAL_ERROR(part->timing_crit_history_find(11, 1), "driver_nd < (int) m_timing_crit_history.size()");
    EXPECT_INTERNAL_ERROR(part->timing_crit_history_add(11, 1, 0.5), "driver_nd < (int) m_timing_crit_history.size()");
    part->timing_crit_history_add(0, 1, 0.5);
    // Adding does not overwrite: a second value for the same driver and sink is an error, even
    // though the pair is valid.
    EXPECT_INTERNAL_ERROR(part->timing_crit_history_add(0, 1, 0.7), "ret.second");
    PART_PROBE::TIMING_BOOKKEEPING bookkeeping;
    ASSERT_TRUE(part->compute_timing(bookkeeping));
    // Written straight into the options, because construction would replace an unknown method with
    // the default.
    part->m_opts.timing_crit_method = 2;
    EXPECT_INTERNAL_ERROR(part->build_netlist_edges_timing(bookkeeping, 0, 1, DRIVER_TERM, data_input(1)), "false");
    // A valid criticality method is restored so that the next error can come only from the weight
    // method.
    part->m_opts.timing_crit_method = 1;
    part->m_opts.timing_wt_method = 3;
    // A ratio of 0 makes sink 2 fully critical, so the call gets as far as computing a weight.
    // Sink 1 already has a history entry from above, sink 2 has none.
    engine->timing.slack_ratio[data_input(2)] = 0.0f;
    ASSERT_TRUE(part->compute_timing(bookkeeping));
    EXPECT_INTERNAL_ERROR(part->build_netlist_edges_timing(bookkeeping, 0, 2, DRIVER_TERM, data_input(2)), "false");
}

// Method 0 over slack tables with unusable values: what is kept, the worst and target slacks, and
// the criticality of a connection at the worst slack and one above it.
TEST_F(TavroPartTiming, SlackTableConversionAndPercentile) {
    // Infinite and NaN slacks are left out, and so is 1e30 s, which as picoseconds does not fit an
    // int. Infinity is dropped with either sign, so -INF must not become the worst slack.
    constexpr float INF = std::numeric_limits<float>::infinity(), NaN = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        std::vector<float> slacks;  // of sinks 1, 2, ...
        double percentile;
        const char* summary;
        int worst, target;
        // The value -1 leaves the result open for sinks whose slack lies above the worst one but
        // not above the target.
        std::vector<int> stored;  // per sink: 1 stored as 1, 0 none, -1 either
    } cases[] = {
        {"only -1000 ps is usable", {1e30f, INF, NaN, -1e-9f}, 0.1,
         "Timing bookkeeping: #slacks: 1, worst slack: -1000, biggest slack: -1000", -1000, -1000, {0, 0, 0, 1}},
        {"worst equals target", {-1e-9f, -1e-9f, 5e-10f, -INF}, 0.1,
         "Timing bookkeeping: #slacks: 3, worst slack: -1000, biggest slack: 500", -1000, -1000, {1, 1, 0, 0}},
        {"percentile 1 takes the largest", {-1e-9f, 0.0f, 5e-10f}, 1.0,
         "Timing bookkeeping: #slacks: 3, worst slack: -1000, biggest slack: 500", -1000, 500, {1, -1, -1}},
        {"negative percentile takes the worst", {-1e-9f, 0.0f, 5e-10f}, -0.1,
         "Timing bookkeeping: #slacks: 3, worst slack: -1000, biggest slack: 500", -1000, -1000, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cfg_clear_values();
        cfg_set_on("debug_msg");
        cfg_set_value("tavro_part_timing_crit_method", "0");
        FIT::TIMING timing;
        for (size_t i = 0; i < c.slacks.size(); ++i) timing.slack[data_input(uint32_t(i + 1))] = c.slacks[i];
        make_part(timing);
        // Set directly because the option is range-checked at construction. Percentiles at and
        // below the ends must still pick an existing slack: 1.0 the last one and -0.1 the first.
        part->m_opts.timing_slack_perc = c.percentile;
        const size_t mark = debug_text().size();
        PART_PROBE::TIMING_BOOKKEEPING bookkeeping;
        ASSERT_TRUE(part->compute_timing(bookkeeping));
        EXPECT_NE(debug_text().find(c.summary, mark), std::string::npos) << debug_text().substr(mark);
        EXPECT_EQ(bookkeeping.worst_slack, c.worst);
        EXPECT_EQ(bookkeeping.target_slack, c.target);
        // In three of the cases the worst slack equals the target. The distance between them is
        // then 0, and a scale made by dividing by it would not be finite.
        EXPECT_TRUE(std::isfinite(bookkeeping.crit_scale));
        for (size_t i = 0; i < c.slacks.size(); ++i) {
            SCOPED_TRACE(i + 1);
            const uint32_t sink = uint32_t(i + 1);
            part->build_netlist_edges_timing(bookkeeping, 0, sink, DRIVER_TERM, data_input(sink));
            const double* stored = part->timing_crit_history_find(0, sink);
            if (c.stored[i] == 0) {
                EXPECT_EQ(stored, nullptr);
            } else if (c.stored[i] == 1) {
                EXPECT_TRUE(stored && *stored == 1.0);
            }
        }
        // A connection whose weight comes out as 0 must add no edge at all, not an edge of weight
        // 0.
        for (const auto& edge : part->m_edges) EXPECT_GT(edge->weight, 0);
    }
}

TEST_F(TavroPartTiming, NoUsableSlackSwitchesTimingOffForTheRun) {
    FIT::TIMING timing;
    timing.slack[data_input(1)] = std::numeric_limits<float>::infinity();
    timing.slack[data_input(2)] = std::numeric_limits<float>::quiet_NaN();
    // This ratio alone would make the connection fully critical, so the missing timing edge below
    // shows that timing is off and not that the criticality was too low.
    timing.slack_ratio[data_input(1)] = 0.0f;
    make_part(timing);
    PART_PROBE::TIMING_BOOKKEEPING bookkeeping;
    EXPECT_FALSE(part->compute_timing(bookkeeping));
    // Edge building goes on without timing when no slack is usable: the other edges are built and
    // use_timing is 0 afterwards.
    part->build_netlist_edges();
    EXPECT_EQ(part->m_opts.use_timing, 0);
    for (const auto& edge : part->m_edges) EXPECT_NE(edge->type, TAVRO_PART::EDGE_TIMING);
    // With timing switched off beforehand, compute_timing also reports that there is nothing to
    // use.
    part->m_opts.use_timing = 0;
    EXPECT_FALSE(part->compute_timing(bookkeeping));
}

}  // namespace
