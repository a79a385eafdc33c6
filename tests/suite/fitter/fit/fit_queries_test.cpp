// The read-only queries of the fitter-API state on a small hand-made state.
#include "fitter/fit/fit_queries.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using FIT::BOX;
using FIT::CONSTRAINT_ID;
using FIT::NODE_ID;
using FIT::TYPE_ID;

FIT::BOX_LIST box_list(std::initializer_list<BOX> boxes) {
    return FIT::BOX_LIST().assign_from_vector(std::vector<BOX>(boxes));
}

std::vector<BOX> to_vector(const FIT::BOX_LIST& boxes) { return {boxes.begin(), boxes.end()}; }

// A 3 × 2 device with two resource types: cell (0, 0) holds two sites of type 0, cell (2, 1) one
// of each; three constraints (exact with z -1, exact with z 2, a region) on nodes 0 to 2; macro
// id 1 unused.
class FitQueries : public ::testing::Test {
protected:
    FIT::STATE state;
    const TYPE_ID lab{0}, ram{1};

    void SetUp() override {
        FIT::DEVICE& device = state.device;
        device.nx = 3;
        device.ny = 2;
        device.phys_loc = {{{lab, lab}}, {{lab, ram}}};
        device.phys_loc_index = {0, -1, -1, -1, -1, 1};
        device.resource_count = {3, 1};
        device.demand = {{lab}, {ram}};
        device.regions = {{BOX{{0, 0}, {1, 1}}}, {BOX{{2, 0}, {2, 0}}, BOX{{2, 1}, {2, 1}}}};

        FIT::CONSTRAINTS& constraints = state.constraints;
        constraints.constraints = {
            {FIT::EXACT_CONSTRAINT_DATA{{1, 0, -1}}, {}},
            {FIT::EXACT_CONSTRAINT_DATA{{2, 1, 2}}, {}},
            {FIT::REGION_CONSTRAINT_DATA{box_list({BOX{{0, 0}, {1, 1}}}), FIT::ZORVEL_ID(4)}, {}},
        };
        constraints.constraint_names = {"X1_Y0", "X2_Y1_N2", "pr_region"};
        constraints.node_to_constraint = {CONSTRAINT_ID(0), CONSTRAINT_ID(1), CONSTRAINT_ID(2), CONSTRAINT_ID()};
        constraints.constraint_to_nodes.resize(3);
        for (uint32_t node = 0; node < 3; ++node) constraints.constraint_to_nodes[node].insert(NODE_ID(node));

        FIT::MACROS::MACRO_DATA chain;
        chain.nodes = {NODE_ID(0), NODE_ID(1)};
        chain.offsets = {{0, 0, 0}, {0, 0, 1}};
        state.macros.macros = {chain, std::nullopt, chain};
    }
};

TEST_F(FitQueries, ResourceCountsInsideOnTheEdgeAndOutsideTheGrid) {
    const struct {
        TYPE_ID type;
        int x, y, count;
    } cases[] = {
        {lab, 0, 0, 2}, {ram, 0, 0, 0}, {lab, 2, 1, 1}, {ram, 2, 1, 1},  // inside, on the far corner
        {lab, 1, 0, 0},                                                  // a cell without sites
        {lab, -1, -1, 0}, {lab, 3, 0, 0}, {lab, 0, 2, 0}, {lab, -1, 1, 0},  // outside
        {TYPE_ID(7), 0, 0, 0}, {TYPE_ID(), 0, 0, 0},                      // unknown types
    };
    for (const auto& c : cases)
        EXPECT_EQ(FIT::resource_count(state.device, c.type, c.x, c.y), c.count)
            << c.type.value << " at " << c.x << "," << c.y;
}

TEST_F(FitQueries, DemandAndClockRegions) {
    EXPECT_EQ(FIT::demand(state.device, ram), FIT::TYPE_ID_SET{ram});
    EXPECT_TRUE(FIT::demand(state.device, TYPE_ID(9)).empty());
    EXPECT_TRUE(FIT::demand(state.device, TYPE_ID()).empty());
    const std::vector<BOX> regions{BOX{{0, 0}, {1, 1}}, BOX{{2, 0}, {2, 0}}, BOX{{2, 1}, {2, 1}}};
    EXPECT_EQ(FIT::spine_clock_regions(state.device), regions);
}

TEST_F(FitQueries, ConstraintsByKind) {
    const FIT::CONSTRAINTS& constraints = state.constraints;
    EXPECT_EQ(FIT::constraint_ids(constraints), (std::vector{CONSTRAINT_ID(0), CONSTRAINT_ID(1), CONSTRAINT_ID(2)}));
    EXPECT_EQ(FIT::num_constraints(constraints), 3);
    const struct {
        uint32_t node;
        const char* name;
        bool xy, xyz;
        std::vector<BOX> boxes;
    } cases[] = {
        {0, "X1_Y0", true, false, {BOX{{1, 0}, {1, 0}}}},
        {1, "X2_Y1_N2", false, true, {BOX{{2, 1}, {2, 1}}}},
        {2, "pr_region", false, false, {BOX{{0, 0}, {1, 1}}}},
    };
    for (const auto& c : cases) {
        const CONSTRAINT_ID id = FIT::get_constraint(constraints, NODE_ID(c.node));
        ASSERT_TRUE(FIT::is_registered(constraints, id)) << c.name;
        EXPECT_EQ(FIT::get_name(constraints, id), c.name);
        EXPECT_TRUE(FIT::get_nodes(constraints, id).contains(NODE_ID(c.node))) << c.name;
        const FIT::CONSTRAINT_DATA& data = FIT::get_data(constraints, id);
        EXPECT_EQ(FIT::is_locked_xy(data), c.xy) << c.name;
        EXPECT_EQ(FIT::is_locked_xyz(data), c.xyz) << c.name;
        EXPECT_EQ(to_vector(FIT::bboxes(data)), c.boxes) << c.name;
    }
    const FIT::CONSTRAINT_DATA& exact_xy = FIT::get_data(constraints, CONSTRAINT_ID(0));
    EXPECT_EQ(FIT::locked_xy(exact_xy), (FIT::POINT{1, 0}));
    EXPECT_EQ(FIT::locked_xyz(FIT::get_data(constraints, CONSTRAINT_ID(1))), (FIT::LOC_BASE<short>{2, 1, 2}));
}

TEST_F(FitQueries, NodesWithoutAConstraint) {
    const FIT::CONSTRAINTS& constraints = state.constraints;
    for (NODE_ID node : {NODE_ID(3), NODE_ID(4), NODE_ID(1000), NODE_ID()})
        EXPECT_FALSE(FIT::get_constraint(constraints, node).is_valid()) << node.value;
    EXPECT_FALSE(FIT::is_registered(constraints, CONSTRAINT_ID()));
    EXPECT_FALSE(FIT::is_registered(constraints, CONSTRAINT_ID(3)));
    EXPECT_INTERNAL_ERROR(FIT::get_data(constraints, CONSTRAINT_ID(3)), "is_registered(id)");
}

TEST_F(FitQueries, MacrosSkipUnusedIds) {
    EXPECT_EQ(FIT::macro_ids(state.macros), (std::vector{FIT::MACRO_ID(0), FIT::MACRO_ID(2)}));
    EXPECT_EQ(FIT::num_macros_including_unused(state.macros), 3);
    EXPECT_EQ(FIT::macro(state.macros, FIT::MACRO_ID(2)).nodes.size(), 2u);
    EXPECT_INTERNAL_ERROR(FIT::macro(state.macros, FIT::MACRO_ID(1)), "macro id in use");
}

}  // namespace
