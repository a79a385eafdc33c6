// Part capacities cell by cell on a 4 x 4 device: region dimensions, the clock, LAB and ALE
// dimensions, relaxation, boxes reaching outside the device, area handling and fixed nodes.
#include "ccl/ccl_cfg_ini.h"
#include "tavro_part_fixture.h"
#include "test_support.h"

#include <functional>

namespace {

using P = TAVRO_PART;
using KEY = P::NODE_TYPE_DETAILS;
using MACROS = FIT::MACROS;

void set_box(PART_STATE& s, int32_t constraint, short x0, short y0, short x1, short y1) {
    auto& region = std::get<FIT::REGION_CONSTRAINT_DATA>(s.state.constraints.constraints[size_t(constraint)].constraint);
    FIT::BOX_LIST boxes;
    const FIT::BOX box{{x0, y0}, {x1, y1}};
    boxes.append_range(&box, &box + 1);
    region.bboxes = boxes;
}

void add_flat_macro(PART_STATE& s, MACROS::TYPE type, std::vector<uint32_t> nodes) {
    MACROS::MACRO_DATA macro;
    macro.type = type;
    for (uint32_t node : nodes) {
        macro.nodes.emplace_back(node);
        macro.offsets.push_back({0, 0, -1});
    }
    s.state.macros.macros.push_back(macro);
}

struct TavroPartConstraints : PART_TEST {
    PART_STATE s{4, 4};
    std::unique_ptr<PART_PROBE> part;
    std::unique_ptr<PARTITIONER::PROBLEM> problem;
    std::unique_ptr<PARTITIONER::NETLIST> netlist;

    // The problem, part nodes and netlist of the state; `before` runs just before the constraints.
    bool build(const std::function<void(PART_PROBE&)>& before = {}) {
        cfg_set_value("tavro_part_use_timing", "0");
        part = std::make_unique<PART_PROBE>(s.state);
        problem = part->build_problem_initial({});
        part->build_netlist_nodes(*problem);
        const std::unique_ptr<PARTITIONER::NBUILDER> helper(part->build_netlist_helper(true));
        netlist = helper->create_netlist(true);
        if (before) before(*part);
        return part->build_constraints(*netlist, *problem);
    }
    // The capacity of the dimension in each part, by part id.
    std::vector<int64_t> capacities(const KEY& key) const {
        const int k = part->m_node_type_map.at(key);
        std::vector<int64_t> result;
        for (int32_t i = 0; i < problem->get_num_parts(); ++i) result.push_back(problem->get_part_const(i).get_cap(k));
        return result;
    }
};

// Each row: the region's box and whether constraints load; the capacity of the region's register
// dimension per cell, row by row.
TEST_F(TavroPartConstraints, RegionDimensionsCountTheirBoxes) {
    const struct {
        const char* name;
        short x0, y0, x1, y1;
        bool load;
        std::vector<int64_t> expected;
    } cases[] = {
        {"inside", 1, 1, 2, 2, true, {0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0}},
        {"reaching out below", -2, -2, 1, 1, true, {1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"covering more than the device", -2, -2, 5, 5, true, std::vector<int64_t>(16, 1)},
        {"wholly outside", 5, 5, 7, 7, true, std::vector<int64_t>(16, 0)},
        {"constraints not loaded", 1, 1, 2, 2, false, std::vector<int64_t>(16, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s = PART_STATE(4, 4);
        s.fill_cells({FF_LAB, LCELL});
        const uint32_t reg = s.add_node(FF_LAB);
        const int32_t region = s.constrain({reg}, true);
        set_box(s, region, c.x0, c.y0, c.x1, c.y1);
        s.finish();
        ASSERT_TRUE(build([&](PART_PROBE& p) { p.m_opts.load_constraints = c.load ? 1 : 0; }));
        EXPECT_EQ(capacities({FF_LAB, region, P::DETAIL_FIT_TYPE}), c.expected);
        EXPECT_EQ(capacities({FF_LAB, -1, P::DETAIL_FIT_TYPE}), std::vector<int64_t>(16, 1));
    }
}

// A constraint that only a locked node carries is no region: no box is read for it.
TEST_F(TavroPartConstraints, LockedNodesMakeNoRegion) {
    for (short z : {short(-1), short(0)}) {
        SCOPED_TRACE(z);
        s = PART_STATE(4, 4);
        s.fill_cells({FF_LAB});
        const uint32_t locked = s.add_node(FF_LAB);
        s.constrain({locked}, false, 2, 1, z);
        s.finish();
        cfg_set_value("tavro_part_debug", "2");
        const size_t mark = debug_text().size();
        ASSERT_TRUE(build());
        EXPECT_EQ(debug_text().find("Constraint (", mark), std::string::npos);
        EXPECT_EQ(part->m_node_type_map.size(), 1u);
        EXPECT_TRUE(netlist->get_node(0).is_fixed());
        EXPECT_EQ(netlist->get_node(0).get_part(), 2 + 1 * 4);
    }
}

TEST_F(TavroPartConstraints, ClockLabAndAleDimensions) {
    cfg_set_value("tavro_part_sector_x_divisor", "2");
    cfg_set_value("tavro_part_num_ale_per_lab", "10");
    cfg_set_value("tavro_part_net_wt_clklog", "1");
    s.set_cell(0, 0, {LCELL, FF_LAB});
    s.set_cell(2, 0, {LCELL});
    s.set_cell(0, 1, {FF_LAB});
    // A global net, a LUTRAM macro (a full LAB) and an ALM macro (ALEs).
    const uint32_t driver = s.add_node(LCELL);
    for (int i = 0; i < 2; ++i) {
        const uint32_t r = s.add_node(FF_LAB);
        s.connect(driver, COMBOUT, r, CLK);
        s.state.netlist.global_edges.insert(FIT::ITERM{FIT::NODE_ID(r), FIT::IPORT{FIT::IPORT_TYPE_ID(CLK), 0}},
                                            FIT::GLOBAL_EDGE_STATE::On);
    }
    add_flat_macro(s, MACROS::TYPE::LUTRAM, {s.add_node(LUTRAM)});
    add_flat_macro(s, MACROS::TYPE::ALM, {s.add_node(LCELL), s.add_node(FF_LAB)});
    s.finish();
    ASSERT_TRUE(build());
    // Parts of two cells, 2 x 4 of them: (0,0)+(1,0) holds a LAB cell, (2,0)+(3,0) one, (0,1)+(1,1) one.
    ASSERT_EQ(problem->get_num_parts(), 8);
    EXPECT_EQ(capacities({0xffff, -1, P::DETAIL_CLK_TYPE}), std::vector<int64_t>(8, 99));
    EXPECT_EQ(capacities({0xffff, -1, P::DETAIL_LAB_TYPE}), (std::vector<int64_t>{1, 1, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(capacities({0xffff, -1, P::DETAIL_ALE_TYPE}), (std::vector<int64_t>{10, 10, 10, 0, 0, 0, 0, 0}));
    const std::vector<PARTITIONER::PROBLEM::AREA_HANDLING_TYPE>& area_handling = problem->get_ah();
    ASSERT_EQ(int(area_handling.size()), netlist->get_node_occ_dim());
    for (const auto& [key, k] : part->m_node_type_map)
        EXPECT_EQ(area_handling[size_t(k)], key.kind == P::DETAIL_CLK_TYPE ? PARTITIONER::PROBLEM::AH_MAX
                                                                            : PARTITIONER::PROBLEM::AH_SUM);
}

// A part of two cells of 4 registers each and a part capacity of 10: the first cell is raised to
// 10, the second adds its 4.
TEST_F(TavroPartConstraints, RelaxationAfterEveryCell) {
    cfg_set_value("tavro_part_sector_x_divisor", "2");
    cfg_set_value("tavro_part_relax_capacities", "1");
    s = PART_STATE(2, 1);
    s.set_cell(0, 0, {FF_LAB, FF_LAB, FF_LAB, FF_LAB});
    s.set_cell(1, 0, {FF_LAB, FF_LAB, FF_LAB, FF_LAB});
    s.add_node(FF_LAB);
    s.finish();
    ASSERT_TRUE(build([](PART_PROBE& p) { p.m_part_capacity[{FF_LAB, -1, P::DETAIL_FIT_TYPE}] = 10; }));
    EXPECT_EQ(capacities({FF_LAB, -1, P::DETAIL_FIT_TYPE}), std::vector<int64_t>{14});
}

TEST_F(TavroPartConstraints, FixedNodes) {
    cfg_set_value("tavro_part_sector_x_divisor", "2");
    s.fill_cells({LCELL});
    const uint32_t a = s.add_node(LCELL), b = s.add_node(LCELL), c = s.add_node(LCELL), d = s.add_node(LCELL);
    add_flat_macro(s, MACROS::TYPE::Default, {a, b});
    s.constrain({a}, false, 0, 2);
    s.constrain({b}, false, 1, 2);
    // A macro piece of another kind is never fixed.
    add_flat_macro(s, MACROS::TYPE::TRP, {c});
    s.constrain({c}, false, 3, 3);
    s.constrain({d}, false, 3, 0);
    s.finish();
    const size_t mark = debug_text().size();
    ASSERT_TRUE(build());
    EXPECT_NE(debug_text().find("#Fixed cells: 2 / 3", mark), std::string::npos) << debug_text().substr(mark);
    EXPECT_TRUE(netlist->get_node(0).is_fixed());
    EXPECT_EQ(netlist->get_node(0).get_part(), 0 + 2 * 2);
    EXPECT_FALSE(netlist->get_node(1).is_fixed());
    EXPECT_TRUE(netlist->get_node(2).is_fixed());
    EXPECT_EQ(netlist->get_node(2).get_part(), 1);

    // Locked in two parts, the part node stops the run.
    s.state.constraints.constraints[1].constraint = FIT::EXACT_CONSTRAINT_DATA{{2, 2, -1}};
    EXPECT_INTERNAL_ERROR(build(), "false");
}

}  // namespace
