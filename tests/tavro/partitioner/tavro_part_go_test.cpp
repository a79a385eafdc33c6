// Whole runs of the partitioner on small states: a solve with its write-back and hierarchy, a
// state with nothing to partition, a state over capacity, the exit switch, repeated runs.
#include "ccl/ccl_cfg_ini.h"
#include "fitter/fit/fit_trace.h"
#include "partitioner/tavro_part_options.h"
#include "tavro_part_fixture.h"
#include "test_support.h"

#include <cfloat>
#include <climits>
#include <variant>
#include <set>

namespace {


struct TavroPartGo : PART_TEST {
    void SetUp() override {
        PART_TEST::SetUp();
        cfg_set_value("tavro_part_load_spine_regions", "0");
        cfg_set_value("tavro_part_use_timing", "0");
    }
};

// Two LUT-register pairs on a 2 x 2 device whose cells each take one pair (with its bloat).
PART_STATE two_pairs() {
    PART_STATE s(2, 2);
    s.fill_cells({LCELL, LCELL, LCELL, LCELL, FF_LAB, FF_LAB, FF_LAB, FF_LAB});
    const uint32_t a = s.add_node(LCELL, "a"), ra = s.add_node(FF_LAB, "ra");
    const uint32_t b = s.add_node(LCELL, "b"), rb = s.add_node(FF_LAB, "rb");
    s.connect(a, COMBOUT, ra, DATAA);
    s.connect(b, COMBOUT, rb, DATAA);
    s.finish();
    return s;
}

FIT::FLOAT_LOC float_location(const FIT::STATE& state, uint32_t node) {
    const auto& locations = state.float_placement.locations;
    return node < locations.size() ? locations[node] : FIT::FLOAT_LOC{FLT_MAX, FLT_MAX, 0};
}

// Every node sits in the one-cell box of the leaf that holds it, and the leaves hold every node.
TEST_F(TavroPartGo, AClusteredStateSolvesAndItsNodesSitAtTheirLeaves) {
    PART_STATE s = two_pairs();
    PART_PROBE part(s.state);
    const size_t mark = debug_text().size();
    ASSERT_TRUE(part.go({}));
    const PARTITIONER::SOLVE::HIERARCHY* hierarchy = part.get_hierarchy();
    ASSERT_NE(hierarchy, nullptr);
    std::vector<int32_t> leaves;
    hierarchy->gather_leaf_buckets(leaves);
    std::multiset<int32_t> seen;
    for (int32_t leaf : leaves) {
        const auto& bucket = hierarchy->get_bucket(leaf);
        const auto [xl, xh, yl, yh] = bucket.get_bbox();
        EXPECT_EQ(xh - xl, 1);
        EXPECT_EQ(yh - yl, 1);
        for (int32_t node : bucket.get_nodes()) {
            seen.insert(node);
            EXPECT_EQ(float_location(s.state, uint32_t(node)), (FIT::FLOAT_LOC{float(xl), float(yl), 0})) << node;
        }
    }
    EXPECT_EQ(seen, (std::multiset<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(float_location(s.state, 0).x + float_location(s.state, 0).y * 2, float_location(s.state, 1).x + float_location(s.state, 1).y * 2);
    EXPECT_NE(debug_text().find("FIT <=> Partitioner integration: SUCCESS", mark), std::string::npos);
}

// What a successful run prints at each debug level: nothing at 0, the summary lines and the
// statistics at 1, every cell (one without resources too) and the port tables at 6.
TEST_F(TavroPartGo, TheDebugLevelGatesTheRunsTexts) {
    const struct {
        const char* level;
        std::vector<std::string> shown, hidden;
    } cases[] = {
        {"0",
         {},
         {"Beginning FIT <=> Partitioner integration", "FIT netlist ... #nodes:", "TAVRO_PART_PartPlaceRate:",
          "FIT <=> Partitioner integration: SUCCESS"}},
        {"1",
         {"Beginning FIT <=> Partitioner integration\n", "FIT netlist ... #nodes: 4, #nets: 2\n",
          "FIT device  ... max x,y: 2,2, #node types: 1\n", "FIT <=> Partitioner integration: SUCCESS\n",
          "TAVRO_PART_PartPlaceRate:        4/       4 placed in grid = 1.00\n"},
         {"    (0,0) ... ", "FIT iport types ..."}},
        {"6",
         {"    (0,0) ... #Resource[LCELL_COMB]: 4, #Resource[FF:LAB]: 4\n", "    (1,1) ... \n",
          "FIT iport types ...\n  Iport value: DATAA\n", "FIT oport types ...\n"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        cfg_set_value("tavro_part_debug", c.level);
        PART_STATE s = two_pairs();
        s.set_cell(1, 1, {});
        PART_PROBE part(s.state);
        const size_t mark = debug_text().size();
        ASSERT_TRUE(part.go({}));
        const std::string printed = debug_text().substr(mark);
        for (const std::string& text : c.shown) EXPECT_NE(printed.find(text), std::string::npos) << text << "\n" << printed;
        for (const std::string& text : c.hidden) EXPECT_EQ(printed.find(text), std::string::npos) << text;
    }
}

// No node at all, or only nodes of a type whose resource the partitioner does not balance (as
// registers in I/O cells): the run succeeds without a solve.
TEST_F(TavroPartGo, NothingToPartitionGivesOneBucketAndNoPlacement) {
    const struct {
        const char* what;
        std::vector<PART_FIXTURE_TYPE> nodes;
    } cases[] = {{"no node", {}}, {"nodes without a balanced resource", {FF_ZIPI, FF_ZIPI}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PART_STATE s(2, 2);
        s.fill_cells({LCELL, FF_ZIPI});
        for (PART_FIXTURE_TYPE type : c.nodes) s.add_node(type);
        if (c.nodes.size() == 2) s.connect(0, Q, 1, DATAA);
        s.finish();
        PART_PROBE part(s.state);
        EXPECT_TRUE(part.go({}));
        ASSERT_NE(part.get_hierarchy(), nullptr);
        EXPECT_EQ(part.get_hierarchy()->get_num_buckets(), 1);
        EXPECT_TRUE(part.get_hierarchy()->get_bucket(0).get_nodes().empty());
        EXPECT_TRUE(s.state.float_placement.locations.empty());
    }
}

// A sector divisor that gives no grid fails the run, which still hands back every node in one
// bucket.
TEST_F(TavroPartGo, AGridThatCannotBeMadeFailsWithEveryNodeInOneBucket) {
    cfg_set_value("tavro_part_sector_x_divisor", "0");
    PART_STATE s = two_pairs();
    PART_PROBE part(s.state);
    const size_t mark = debug_text().size();
    EXPECT_FALSE(part.go({}));
    EXPECT_NE(debug_text().find("FIT DEVICE cannot be divided in", mark), std::string::npos);
    ASSERT_NE(part.get_hierarchy(), nullptr);
    ASSERT_EQ(part.get_hierarchy()->get_num_buckets(), 1);
    EXPECT_EQ(part.get_hierarchy()->get_bucket(0).get_nodes(), (std::vector<int32_t>{0, 1, 2, 3}));
}

// The failed run comes back to the caller; the started trace has been flushed to its file.
TEST_F(TavroPartGo, AStateOverCapacityReturnsFalseAndFlushesTheTrace) {
    const std::string file = (test_temp_folder() / "over_capacity.trace").string();
    cfg_set_value("fit_trace_file", file);
    cfg_set_value("tavro_part_target_util_lut", "0.001");
    FIT::TRACE* trace = FIT::get_trace_singleton();
    trace->start();
    trace->phase("Before");
    PART_STATE s = two_pairs();
    PART_PROBE part(s.state);
    const size_t mark = debug_text().size();
    EXPECT_FALSE(part.go({}));
    trace->stop();
    EXPECT_TRUE(trace->buffered().empty());
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_NE(debug_text().find("FIT <=> Partitioner integration: FAIL", mark), std::string::npos);
    EXPECT_EQ(debug_text().find("Purposefully exiting", mark), std::string::npos);
    ASSERT_NE(part.get_hierarchy(), nullptr);
    EXPECT_EQ(part.get_hierarchy()->get_num_buckets(), 1);
}

// A failed run posts why it found no placement as an error.
TEST_F(TavroPartGo, AFailedRunPostsItsReasonAsAnError) {
    const struct {
        const char* option;
        const char* value;
        const char* reason;
    } cases[] = {
        {"tavro_part_sector_x_divisor", "0", "no partitioning problem could be built over the device's sectors"},
        {"tavro_part_target_util_lut", "0.001", "the solver found no partition within the parts' capacities"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        cfg_clear_values();
        cfg_set_value(c.option, c.value);
        msg_get_default_report()->clear();
        PART_STATE s = two_pairs();
        PART_PROBE part(s.state);
        EXPECT_FALSE(part.go({}));
        const std::vector<MSG_RECORD> records = msg_get_default_report()->records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].severity, MSG_SEVERITY::ERROR);
        EXPECT_EQ(records[0].text, std::string("The FIT partitioner found no placement: ") + c.reason);
    }
}

TEST_F(TavroPartGo, TheExitSwitchEndsTheProcessAfterASuccess) {
    cfg_set_value("tavro_part_exit_at_end", "1");
    PART_STATE s = two_pairs();
    EXPECT_EXIT(
        {
            msg_set_debug_listener([](const MSG_DEBUG_LINE& line) { std::fprintf(stderr, "%s\n", line.text.c_str()); });
            PART_PROBE(s.state).go({});
        },
        ::testing::ExitedWithCode(1), "Purposefully exiting \\(result: 1\\) \\.\\.\\.");
}

// A second run replaces the hierarchy and keeps the timing-netlist hold; what a coarsened run
// set in the INI store is given back.
TEST_F(TavroPartGo, ASecondRunReplacesTheHierarchyAndGivesBackTheIniStore) {
    cfg_set_value("tavro_part_use_timing", "1");
    cfg_set_value("tavro_part_chunk_by_cut_priority", "1");
    cfg_set_value("part_solve_drop_cut_prio_below", "7");
    PART_STATE s = two_pairs();
    PART_PROBE part(s.state);
    const TAVRO_PART::CUT_LIST cuts{{PARTITIONER::PROBLEM::CUT{1, 2}, PARTITIONER::PROBLEM::CUT_DETAILS{-1, 0, 0.0, 2, true}}};
    ASSERT_TRUE(part.go(cuts));
    EXPECT_EQ(cfg_get_value("part_solve_drop_cut_prio_below"), "7");
    ASSERT_TRUE(part.go({}));
    EXPECT_NE(part.get_hierarchy(), nullptr);
    EXPECT_NE(part.m_fti_hold, nullptr);
    EXPECT_EQ(cfg_get_value("part_solve_drop_cut_prio_below"), "7");
}

// Every numeric option at the edges of its type, on a run that times its edges and has a region
// constraint: it returns, or stops at one of the partitioner's own internal errors (the exit
// switch has its own test).
TEST_F(TavroPartGo, OptionSweepEndsEveryRunCleanly) {
    struct OPTION {
        std::string name;
        std::string fallback;
        bool is_double;
    };
    std::vector<OPTION> options{{"tavro_part_cb_debug", "0", false}, {"tavro_part_cb_est_vpins", "100", false},
                                {"tavro_part_cb_min_cost", "0", true}, {"tavro_part_cb_y_scale", "1.65", true}};
    for (const TAVRO_PART_OPTION& option : TAVRO_PART_OPTION_TABLE) {
        if (std::holds_alternative<std::string TAVRO_PART_OPTIONS::*>(option.field)) continue;
        if (std::string(option.name) == "tavro_part_exit_at_end") continue;
        options.push_back({option.name, std::to_string(option.default_value),
                           std::holds_alternative<double TAVRO_PART_OPTIONS::*>(option.field)});
    }
    for (const TAVRO_PART_EDGE_CLASS& edge : TAVRO_PART_EDGE_CLASSES)
        options.push_back({std::string("tavro_part_net_wt_") + edge.key, std::to_string(edge.default_weight), false});
    const std::vector<std::string> ints{std::to_string(INT_MIN), "-1", "0", "1", std::to_string(INT_MAX)};
    for (const OPTION& option : options) {
        std::vector<std::string> values = ints;
        values.push_back(option.fallback);
        if (option.is_double) values.insert(values.end(), {"nan", "inf", "-inf"});
        for (const std::string& value : values) {
            SCOPED_TRACE(option.name + "=" + value);
            cfg_set_value("tavro_part_use_timing", "1");
            cfg_set_value(option.name, value);
            PART_STATE s = two_pairs();
            s.constrain({0, 1}, true, 0, 0);
            try {
                PART_PROBE(s.state).go({});
            } catch (const MSG_INTERNAL_ERROR_ABORT& stop) {
                EXPECT_EQ(stop.file.rfind("fitter/tavro/tavro_part", 0), 0u) << stop.file << ": " << stop.condition;
            }
            cfg_set_value(option.name, "");
        }
    }
}

}  // namespace
