// The result hierarchy: the solver's grid boxes as device boxes, the FIT nodes each bucket takes,
// the one-bucket hierarchy of a run without a solve, and the cluster estimate's cases without LABs.
#include "ccl/ccl_cfg_ini.h"
#include "tavro_part_fixture.h"
#include "test_support.h"

namespace {

using HIERARCHY = PARTITIONER::SOLVE::HIERARCHY;
using PART_BBOX = HIERARCHY::BBOX;

struct TavroPartHierarchy : PART_TEST {
    PART_STATE s{16, 1};
    std::unique_ptr<PART_PROBE> part;
    std::unique_ptr<PARTITIONER::PROBLEM> problem;
    PARTITIONER::NETLIST unused;

    void SetUp() override {
        PART_TEST::SetUp();
        cfg_set_value("tavro_part_load_spine_regions", "0");
        cfg_set_value("tavro_part_use_timing", "0");
        s.fill_cells({LCELL, LOGIC_MODULE});
    }
    void build() {
        part = std::make_unique<PART_PROBE>(s.state);
        problem = part->build_problem_initial({});
        ASSERT_NE(problem, nullptr);
        part->build_netlist_nodes(*problem);
    }
    // A root over the whole grid holding every part node, and one child with the box and nodes.
    HIERARCHY solved(const PART_BBOX& child_box, const std::vector<int32_t>& child_nodes) const {
        HIERARCHY h;
        h.init(int32_t(part->m_nodes.size()), 0);
        const int32_t root = h.add_bucket(-1);
        h.get_bucket(root).set_bbox({0, problem->get_max_x(), 0, problem->get_max_y()});
        for (size_t i = 0; i < part->m_nodes.size(); ++i) h.add_node(root, int32_t(i));
        const int32_t child = h.add_bucket(root);
        h.get_bucket(child).set_bbox(child_box);
        for (int32_t node : child_nodes) h.add_node(child, node);
        return h;
    }
};

TEST_F(TavroPartHierarchy, GridBoxesBecomeDeviceBoxes) {
    const struct {
        const char* name;
        const char* x_divisor;
        PART_BBOX grid, device;
    } cases[] = {
        {"one-cell parts", "1", {2, 4, 0, 1}, {2, 4, 0, 1}},
        {"four-column sectors", "4", {2, 4, 0, 1}, {8, 16, 0, 1}},
        {"box off the grid is kept", "4", {3, 9, 0, 1}, {3, 9, 0, 1}},
        {"empty box is kept", "4", {2, 2, 0, 1}, {2, 2, 0, 1}},
    };
    s.add_node(LCELL);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cfg_set_value("tavro_part_sector_x_divisor", c.x_divisor);
        build();
        const HIERARCHY h = solved(c.grid, {});
        const auto converted = part->convert_hierarchy(unused, *problem, &h);
        ASSERT_NE(converted, nullptr);
        EXPECT_EQ(converted->get_bucket(1).get_bbox(), c.device);
    }
}

TEST_F(TavroPartHierarchy, NoSolverHierarchyGivesNone) {
    build();
    const size_t mark = debug_text().size();
    const HIERARCHY no_buckets;
    EXPECT_EQ(part->convert_hierarchy(unused, *problem, nullptr), nullptr);
    EXPECT_EQ(part->convert_hierarchy(unused, *problem, &no_buckets), nullptr);
    EXPECT_NE(debug_text().find("FIT Hierarchy tree conversion NOT performed: no existing hierarchy", mark), std::string::npos);
    EXPECT_NE(debug_text().find("FIT Hierarchy tree conversion NOT performed: no buckets in old hierarchy", mark),
              std::string::npos);
}

// A LUT and a logic module in one part node each; with the non-zero filter only the LUT enters.
TEST_F(TavroPartHierarchy, TheNodeFilterDecidesWhichNodesEnter) {
    const uint32_t lut = s.add_node(LCELL), module = s.add_node(LOGIC_MODULE);
    for (const auto& [filter, expected] :
         {std::pair{"1", std::vector<int32_t>{int32_t(lut)}}, std::pair{"0", std::vector<int32_t>{int32_t(lut), int32_t(module)}}}) {
        SCOPED_TRACE(filter);
        cfg_set_value("tavro_part_use_nzero_occ", filter);
        build();
        const HIERARCHY h = solved({0, 1, 0, 1}, {part->m_node_map[lut], part->m_node_map[module]});
        const auto converted = part->convert_hierarchy(unused, *problem, &h);
        ASSERT_NE(converted, nullptr);
        EXPECT_EQ(converted->get_bucket(0).get_nodes(), expected);
        EXPECT_EQ(converted->get_bucket(1).get_nodes(), expected);
        EXPECT_EQ(part->create_empty_hierarchy()->get_bucket(0).get_nodes(), expected);
    }
}

// A node that a global-net part node also holds enters once, through its own part node.
TEST_F(TavroPartHierarchy, AGlobalNetMemberEntersOnce) {
    const uint32_t lut = s.add_node(LCELL);
    build();
    auto global = std::make_unique<TAVRO_PART::PART_NODE>();
    global->kind = TAVRO_PART::PART_NODE_GLOBAL_NET;
    global->nodes = {lut};
    global->id = int(part->m_nodes.size());
    part->m_nodes.push_back(std::move(global));
    const HIERARCHY h = solved({0, 1, 0, 1}, {0, 1});
    const auto converted = part->convert_hierarchy(unused, *problem, &h);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->get_bucket(1).get_nodes(), (std::vector<int32_t>{int32_t(lut)}));
}

// A child whose nodes are not its parent's fails the check: reported, and the hierarchy returned.
TEST_F(TavroPartHierarchy, AFailedCheckIsReportedAndTheHierarchyReturned) {
    const uint32_t lut = s.add_node(LCELL);
    build();
    HIERARCHY h;
    h.init(1, 0);
    h.get_bucket(h.add_bucket(-1)).set_bbox({0, 16, 0, 1});
    const int32_t child = h.add_bucket(0);
    h.get_bucket(child).set_bbox({0, 1, 0, 1});
    h.add_node(child, part->m_node_map[lut]);
    MSG_INTERNAL_ERROR::clear_reports();
    const auto converted = part->convert_hierarchy(unused, *problem, &h);
    ASSERT_NE(converted, nullptr);
    const auto reports = MSG_INTERNAL_ERROR::reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].condition, "fit_hier->sanity( fit_nodes )");
    MSG_INTERNAL_ERROR::clear_reports();
}

TEST_F(TavroPartHierarchy, ClusterEstimateWithoutLogicCellsIsZero) {
    const uint32_t ram = s.add_node(RAM), mac = s.add_node(MAC), module = s.add_node(LOGIC_MODULE);
    const uint32_t lut = s.add_node(LCELL);
    build();
    part->m_atoms = nullptr;
    EXPECT_EQ(part->estimate_num_clusters(std::vector<uint32_t>{ram, mac, module}), 0);
    EXPECT_EQ(part->estimate_num_clusters(std::vector<uint32_t>{lut}), 0);  // no atom behind the LUT
}

}  // namespace
