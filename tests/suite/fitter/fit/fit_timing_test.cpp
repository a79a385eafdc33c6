// The fitter API's timing engine on hand-made netlists with a known float placement.
#include "ddb/ddb_dev_timing_model.h"
#include "fitter/fit/fit_timing.h"
#include "pti/tsm_pti_delays.h"
#include "tsm/tsm_tdb_model.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

using FIT::NODE_ID;

// The suite's slow-hot estimate for a Manhattan distance, in seconds.
double estimate(int tiles) {
    const TDB_4_DELAYS d = PTI_CORNER_DELAYS(TDB_TIMING_MODEL(*dev_timing_model_info(DEV_TIMING_MODEL_SLOW_900MV_100C)))
                               .estimated_delay_for_distance(tiles);
    return std::max(d[0], d[1]) * 1e-12;
}

// A state with one register type (0) and one LUT type (1), each node with one output and one
// input port per driver, connected as given.
class FitTiming : public ::testing::Test {
protected:
    FIT::STATE state;
    const FIT::OPORT out{FIT::OPORT_TYPE_ID(0), 0};

    void SetUp() override {
        state.symbol_table.node_types.add("FF:LAB");
        state.symbol_table.node_types.add("LCELL_COMB");
        state.symbol_table.cache.core_node_types = {FIT::CORE_NODE_TYPE::FF, FIT::CORE_NODE_TYPE::LUT};
    }
    void nodes(std::initializer_list<int> types) {
        for (int type : types) {
            const NODE_ID node(uint32_t(state.netlist.nodes.size()));
            state.netlist.nodes.push_back(node);
            state.netlist.types.push_back(FIT::TYPE_ID(uint16_t(type)));
            state.netlist.graph.node_data.emplace_back().oports.push_back(out);
            state.float_placement.locations.push_back({FLT_MAX, FLT_MAX, 0});
        }
    }
    // Connects the drivers to the sinks; call once, after every node exists.
    void connect(std::vector<std::pair<uint32_t, uint32_t>> edges) {
        auto& graph = state.netlist.graph;
        for (auto [driver, sink] : edges) {
            const FIT::IPORT port{FIT::IPORT_TYPE_ID(uint16_t(graph.node_data[sink].fanin.size())), 0};
            graph.node_data[sink].fanin.push_back({port, {NODE_ID(driver), out}});
            graph.node_data[driver].fanout.push_back({NODE_ID(sink), port});
        }
        for (NODE_ID node : state.netlist.nodes)
            graph.oterm_fanout[FIT::OTERM{node, out}] = {0u, uint32_t(graph.node_data[node.value].fanout.size())};
    }
    void at(uint32_t node, float x, float y) { state.float_placement.locations[node] = {x, y, 0}; }
    FIT::ITERM input(uint32_t node, uint16_t index) const { return {NODE_ID(node), {FIT::IPORT_TYPE_ID(index), 0}}; }
};

// Register 0 drives LUT 1 and register 3; LUT 1 drives register 2.
TEST_F(FitTiming, SlacksRatiosAndMagnitudesOfAChainFollowThePlacement) {
    nodes({0, 1, 0, 0});
    connect({{0, 1}, {1, 2}, {0, 3}});
    at(0, 0, 0);
    at(1, 3, 0);
    at(2, 3, 4);
    at(3, 1, 0);
    const std::unique_ptr<FIT::TIMING_ENGINE_BASE> engine = FIT::KI::create_kormund_engine(state, true, false);
    const struct {
        const char* what;
        double period, into_lut, into_end, side;  // slack of 0 -> 1, 1 -> 2 and 0 -> 3
    } cases[] = {
        {"as placed", estimate(3) + estimate(4), 0, 0, estimate(3) + estimate(4) - estimate(1)},
        {"LUT moved", estimate(0) + estimate(7), 0, 0, estimate(0) + estimate(7) - estimate(1)},
    };
    for (const auto& c : cases) {
        if (c.what == std::string("LUT moved")) at(1, 0, 0);
        const FIT::TIMING timing = FIT::timing_run(*engine);
        EXPECT_FLOAT_EQ(timing.period, float(c.period)) << c.what;
        const struct {
            FIT::ITERM sink;
            double slack;
            float magnitude;
        } connections[] = {{input(1, 0), c.into_lut, 2}, {input(2, 0), c.into_end, 1}, {input(3, 0), c.side, 2}};
        for (const auto& connection : connections) {
            EXPECT_NEAR(timing.slack.find(connection.sink)->value, connection.slack, 1e-15) << c.what;
            EXPECT_NEAR(timing.slack_ratio.find(connection.sink)->value, connection.slack / c.period, 1e-6) << c.what;
            EXPECT_EQ(timing.magnitude.find(connection.sink)->value, connection.magnitude) << c.what;
        }
    }
}

TEST_F(FitTiming, UnplacedEndsCountTwoTiles) {
    nodes({0, 0});
    connect({{0, 1}});
    at(0, 5, 5);
    const FIT::TIMING timing = FIT::timing_run(*FIT::KI::create_kormund_engine(state, true, false));
    EXPECT_FLOAT_EQ(timing.period, float(estimate(2)));
    EXPECT_EQ(timing.slack.find(input(1, 0))->value, 0.0f);
}

TEST_F(FitTiming, ATwoLutLoopIsCutAndTimed) {
    // Register 0 feeds LUT 1; LUTs 1 and 2 feed each other; LUT 2 feeds register 3.
    nodes({0, 1, 1, 0});
    connect({{0, 1}, {2, 1}, {1, 2}, {2, 3}});
    for (uint32_t node = 0; node < 4; ++node) at(node, float(node), 0);
    const FIT::TIMING timing = FIT::timing_run(*FIT::KI::create_kormund_engine(state, true, false));
    EXPECT_EQ(timing.slack.size(), 4u);
    EXPECT_GT(timing.period, 0.0f);
    for (const auto& entry : timing.slack_ratio) {
        EXPECT_GE(entry.value, 0.0f);
        EXPECT_LE(entry.value, 1.0f);
    }
}

TEST_F(FitTiming, NoConnectionsGiveAZeroPeriodAndRatio) {
    nodes({1});
    connect({});
    const FIT::TIMING timing = FIT::timing_run(*FIT::KI::create_kormund_engine(state, true, false));
    EXPECT_EQ(timing.period, 0.0f);
    EXPECT_TRUE(timing.slack.empty());
}

}  // namespace
