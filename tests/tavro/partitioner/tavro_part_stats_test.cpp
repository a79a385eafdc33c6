// The checks and reports of a run: the netlist check and the one-dimension-per-class check, the
// leaf summary, and the per-part statistics of two parts.
#include "ccl/ccl_cfg_ini.h"
#include "tavro_part_fixture.h"
#include "test_support.h"

#include <algorithm>

namespace {

using KEY = TAVRO_PART::NODE_TYPE_DETAILS;

// A LUT and a register in each of the two cells of a 2 x 1 device; the first register feeds the
// second LUT; every node at its cell unless the test leaves it unplaced.
struct TavroPartStats : PART_TEST {
    PART_STATE s{2, 1};
    uint32_t a = 0, ra = 0, b = 0, rb = 0;
    std::unique_ptr<PART_PROBE> part;
    std::unique_ptr<PARTITIONER::PROBLEM> problem;
    std::unique_ptr<PARTITIONER::NETLIST> netlist;

    void SetUp() override {
        PART_TEST::SetUp();
        cfg_set_value("tavro_part_load_spine_regions", "0");
        cfg_set_value("tavro_part_use_timing", "0");
        s.fill_cells({LCELL, LCELL, FF_LAB, FF_LAB});
        a = s.add_node(LCELL, "a");
        ra = s.add_node(FF_LAB, "ra");
        b = s.add_node(LCELL, "b");
        rb = s.add_node(FF_LAB, "rb");
        s.connect(a, COMBOUT, ra, DATAA);
        s.connect(ra, Q, b, DATAA);
        s.connect(b, COMBOUT, rb, DATAA);
    }
    void build(bool constraints = true) {
        s.finish();
        part = std::make_unique<PART_PROBE>(s.state);
        problem = part->build_problem_initial({});
        part->build_netlist_nodes(*problem);
        part->build_netlist_edges();
        const std::unique_ptr<PARTITIONER::NBUILDER> helper(part->build_netlist_helper(true));
        netlist = helper->create_netlist(true);
        if (constraints) part->build_constraints(*netlist, *problem);
    }
    void place_all() {
        for (auto [node, x] : {std::pair{a, 0}, {ra, 0}, {b, 1}, {rb, 1}})
            ASSERT_TRUE(s.state.float_placement.place(FIT::NODE_ID(node), {float(x), 0, 0}));
    }
    static std::string since(size_t mark) { return debug_text().substr(mark); }
};

TEST_F(TavroPartStats, TwoPartsGiveTheStatisticsBlock) {
    build();
    place_all();
    const size_t mark = debug_text().size();
    part->print_stats(*problem);
    const std::string rule(80, '~');
    const std::vector<std::string> lines{
        "TAVRO_PART_PartPlaceRate:        4/       4 placed in grid = 1.00",
        rule,
        "TAVRO_PART_PartStats: OccupiedUtil_FF Max/Avg:         0.50 / 0.50",
        "TAVRO_PART_PartStats: OccupiedUtil_LUT Max/Avg:        0.50 / 0.50",
        "TAVRO_PART_PartStats: OccupiedUtil_RAM Max/Avg:        0.00 / 0.00",
        "TAVRO_PART_PartStats: OccupiedUtil_DSP Max/Avg:        0.00 / 0.00",
        rule,
        "TAVRO_PART_PartStats: #Num_Buckets/ClusEst = val:         2 / 0 = 0.00",
        "TAVRO_PART_PartStats: #Num_FF_Tot/Avg:                    2 / 1.00",
        "TAVRO_PART_PartStats: #Num_LUT_Tot/Avg:                   2 / 1.00",
        "TAVRO_PART_PartStats: #Num_RAM_Tot/Avg:                   0 / 0.00",
        "TAVRO_PART_PartStats: #Num_DSP_Tot/Avg:                   0 / 0.00",
        "TAVRO_PART_PartStats: #Num_Other_Tot/Avg:                 0 / 0.00",
        rule,
        "TAVRO_PART_PartStats: #ExtOutput_Tot/Avg:                 1 / 0.50",
        "TAVRO_PART_PartStats: #ExtInput_All_Tot/Avg:              1 / 0.50",
        "TAVRO_PART_PartStats: #ExtInput_Data_Tot/Avg:             1 / 0.50",
        "TAVRO_PART_PartStats: #ExtInput_Ctrl_Clk_Tot/Avg:         0 / 0.00",
        "TAVRO_PART_PartStats: #ExtInput_Ctrl_Clr_Tot/Avg:         0 / 0.00",
        "TAVRO_PART_PartStats: #ExtInput_Ctrl_En_Tot/Avg:          0 / 0.00"};
    std::string expected;
    for (const std::string& line : lines) expected += line + "\n";
    EXPECT_EQ(since(mark), expected);
}

TEST_F(TavroPartStats, NothingPlacedPrintsOnlyThePlaceRate) {
    build();
    const size_t mark = debug_text().size();
    part->print_stats(*problem);
    EXPECT_EQ(since(mark), "TAVRO_PART_PartPlaceRate:        0/       4 placed in grid = 0.00\n");
}

// Both registers of the second part are clocked by the first LUT, and the second LUT's input
// is tied off: the clock source counts once, the tied-off input never.
TEST_F(TavroPartStats, ExternalInputsCountEachSourceOnceAndSkipTiedOffInputs) {
    s.connect(a, COMBOUT, rb, CLK);
    const uint32_t rc = s.add_node(FF_LAB, "rc");
    s.connect(a, COMBOUT, rc, CLK);
    s.state.netlist.iterm_data.insert(FIT::ITERM{FIT::NODE_ID(b), FIT::IPORT{FIT::IPORT_TYPE_ID(DATAA), 0}},
                                      FIT::ITERM_DATA{false, true});
    build();
    part->m_lab_clock_ports.insert(CLK);  // the fixture's port names name no class
    TAVRO_PART::FIT_PRINT_STATS stats;
    EXPECT_FALSE(part->print_stats(std::vector<uint32_t>{}, stats));
    ASSERT_TRUE(part->print_stats(std::vector<uint32_t>{b, rb, rc}, stats));
    EXPECT_EQ(stats.ext_input_all, 1);
    EXPECT_EQ(stats.ext_input_clk, 1);
    EXPECT_EQ(stats.ext_input_data, 0);
    EXPECT_EQ(stats.num_ff, 2);
    EXPECT_EQ(stats.num_lut, 1);
    EXPECT_EQ(stats.num_parts, 1);
}

TEST_F(TavroPartStats, TwoClassesOnOneDimensionStop) {
    build();
    part->m_node_type_map.clear();
    part->m_node_type_map[KEY{LCELL, -1, TAVRO_PART::DETAIL_FIT_TYPE}] = 0;
    part->m_node_type_map[KEY{FF_LAB, -1, TAVRO_PART::DETAIL_FIT_TYPE}] = 0;
    cfg_set_value("tavro_part_debug", "0");
    const size_t mark = debug_text().size();
    EXPECT_INTERNAL_ERROR(part->sanity(*netlist, *problem), "false");
    const std::string text = since(mark);
    EXPECT_NE(text.find("has repeated map value, 0\nFailing print-out ...\nType '"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
}

// Without constraints the parts have no capacities: the netlist fails its own check, which is
// reported, and the dimension check still runs (and passes).
TEST_F(TavroPartStats, ANetlistFailingItsOwnCheckIsReportedAndTheRunGoesOn) {
    build(false);
    const size_t mark = debug_text().size();
    MSG_INTERNAL_ERROR::clear_reports();
    part->sanity(*netlist, *problem);
    EXPECT_NE(debug_text().find("ERROR while constructing netlist", mark), std::string::npos);
    const auto reports = MSG_INTERNAL_ERROR::reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].condition, "false");
    MSG_INTERNAL_ERROR::clear_reports();
}

// Two leaves of one cell each: at debug 2 each leaf with nodes prints its five lines (no DSP or
// RAM sites: -1.0 without a warning, as the counts are 0), then the totals over both leaves.
TEST_F(TavroPartStats, LeavesPrintTheirLinesAndTheTotalsAtDebugTwo) {
    cfg_set_value("tavro_part_debug", "2");
    cfg_set_value("tavro_part_print_hier", "1");
    s.fill_cells({LCELL, LCELL, LCELL, LCELL, FF_LAB, FF_LAB, FF_LAB, FF_LAB});  // room for the bloat
    s.finish();
    PART_PROBE probe(s.state);
    const size_t mark = debug_text().size();
    ASSERT_TRUE(probe.go({}));
    const std::string printed = since(mark);
    const std::string blanks(50, ' ');
    int leaves_printed = 0, luts = 0, ffs = 0;
    for (int x : {0, 1}) {
        SCOPED_TRACE(x);
        const std::string first = "(  " + std::to_string(x) + ",  0) --> (  " + std::to_string(x + 1) +
                                  ",  1), # LABs/total =      0 /      1 = 0.0%\n";
        const size_t leaf = printed.find(first);
        if (leaf == std::string::npos) continue;
        ++leaves_printed;
        const std::string no_sites = blanks + "# DSPs/total =      0 /      0 = -1.0%\n" + blanks +
                                     "# RAMs/total =      0 /      0 = -1.0%\n" + blanks + "# LUTs/total = ";
        EXPECT_EQ(printed.compare(leaf + first.size(), no_sites.size(), no_sites), 0) << printed.substr(leaf);
        const size_t lut_line = leaf + first.size() + no_sites.size();
        luts += std::stoi(printed.substr(lut_line, 6));
        EXPECT_EQ(printed.substr(lut_line + 6, 11), " /      4 =");
        const size_t ff_line = printed.find(blanks + "#  FFs/total = ", lut_line);
        ASSERT_NE(ff_line, std::string::npos);
        ffs += std::stoi(printed.substr(ff_line + 65, 6));
    }
    EXPECT_GE(leaves_printed, 1) << printed;
    EXPECT_EQ(luts, 2);
    EXPECT_EQ(ffs, 2);
    EXPECT_NE(printed.find("Total #LABs/total: 0 / 2 = 0.0%\n#Oversubscribed Buckets = 0 / 2 = 0.0%\n"), std::string::npos)
        << printed;
}

// A run without partitionable nodes leaves one bucket: only the two summary lines, even at
// debug 2.
TEST_F(TavroPartStats, OneLeafPrintsOnlyTheSummary) {
    cfg_set_value("tavro_part_debug", "2");
    PART_STATE empty(2, 1);
    empty.fill_cells({LCELL});
    PART_PROBE probe(empty.state);
    ASSERT_TRUE(probe.go({}));
    const size_t mark = debug_text().size();
    probe.print_hierarchy();
    EXPECT_EQ(since(mark), "FIT Hierarchy tree leaf bucket statistics:\n"
                           "     1 leaf buckets, min/max depth:  0/ 0, min/max #nodes:      0/     0, "
                           "sum #nodes across leafs:      0\n");
}

}  // namespace
