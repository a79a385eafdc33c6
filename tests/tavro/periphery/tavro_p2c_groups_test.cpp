// The groups of transfers: which transfers share a group, the order of the groups and of their
// ports, and the caller's matrices that must hold nothing but the run's groups.
#include "ccl/ccl_msg.h"
#include "periphery/tavro_periphery_to_core_placement_groups.h"
#include "tavro_p2c_run.h"
#include "tavro_run_reset.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace p2c_groups_test {
namespace {

// Matrices by name: U<k> delay windows, L<k> exact locations, R<k> regions of width k.
TAVRO_P2C_MATRIX matrix(const std::string& name) {
    // The letter picks the kind and the digits give k, so a name without digits makes std::stoi
    // throw.
    TAVRO_P2C_MATRIX m;
    const int k = std::stoi(name.substr(1));
    if (name[0] == 'U') {
        // U2 gives a window of 200 to 700 ps: the width stays 500 ps, so windows differ by their
        // position.
        m.m_min_delay = BIG_TIME(100 * k, BIG_TIME::UNIT_PS);
        m.m_max_delay = BIG_TIME(100 * k + 500, BIG_TIME::UNIT_PS);
    } else if (name[0] == 'L') {
        m.m_location = {k, 1, 0};
    } else {
        // Each call makes a new constraint object, so two R2 matrices can share a group only if
        // the boxes are compared rather than the pointers.
        m.region_constraint = std::make_shared<FMAIN_LOCKED_CONSTRAINT>(0, 0, k, 1);
    }
    return m;
}

struct TRANSFER {
    int clock;
    const char* matrix;
    int destination;
};
struct GROUP {
    const char* matrix;
    std::vector<int> ports;
};

struct TavroP2cGroups : testing::Test {
    void SetUp() override {
        run = std::make_unique<TAVRO_P2C_RUN>(TAVRO_TEST_DIE{});
        for (const char* name : {"clk0", "clk1"})
            clocks.push_back(run->add(CDB_ATOM_TYPE_CLKBUF, name)->get_output_term_by_type(DB_OPORT_COMBOUT));
        MSG_INTERNAL_ERROR::clear_reports();
    }
    void TearDown() override {
        run.reset();
        tavro_close_run_and_reset_state();
        MSG_INTERNAL_ERROR::clear_reports();
    }
    // Each call adds a new register, so transfers that share a group have the clock in common and
    // not the register.
    CDB_ATOM_NODE* reg(int clock) {
        CDB_ATOM_NODE* r = run->add(CDB_ATOM_TYPE_FF, "r" + std::to_string(++registers));
        run->fixture.netlist().connect(r->get_input_term_by_type(DB_PORT_CLK), clocks[static_cast<size_t>(clock)]);
        return r;
    }

    std::unique_ptr<TAVRO_P2C_RUN> run;
    std::vector<CDB_ATOM_OTERM*> clocks;
    int registers = 0;
};

TEST_F(TavroP2cGroups, TransfersJoinTheirGroupsInGroupOrder) {
    // In the mixed case, the constrained groups open as L1, L2, R2 and come out as R2, L2, L1,
    // while U1 and U2 keep their opening order behind them. A later transfer joins its group
    // without moving it, as port 5 does with L1.
    const struct {
        const char* label;
        std::vector<TRANSFER> transfers;
        std::vector<GROUP> groups;
    } cases[] = {
        {"equal matrices share a group, its ports ascending without repeats",
         {{0, "U1", 9}, {0, "U1", 3}, {0, "U1", 9}},
         {{"U1", {3, 9}}}},
        {"another clock opens another group",
         {{0, "U1", 1}, {1, "U1", 2}, {0, "U1", 3}},
         {{"U1", {1, 3}}, {"U1", {2}}}},
        {"constrained groups first, latest opened first; the others in opening order",
         {{0, "U1", 1}, {0, "L1", 2}, {0, "U2", 3}, {0, "L2", 4}, {0, "L1", 5}, {0, "R2", 6}, {0, "U1", 7}},
         {{"R2", {6}}, {"L2", {4}}, {"L1", {2, 5}}, {"U1", {1, 7}}, {"U2", {3}}}},
        {"equal constrained matrices on two clocks",
         {{0, "L1", 1}, {1, "L1", 2}, {1, "L1", 3}, {0, "L1", 4}},
         {{"L1", {2, 3}}, {"L1", {1, 4}}}},
        {"regions differ by their box",
         {{0, "R2", 1}, {0, "R3", 2}, {0, "R2", 3}},
         {{"R3", {2}}, {"R2", {1, 3}}}},
        {"negative ports come first", {{0, "U1", 5}, {0, "U1", -2}}, {{"U1", {-2, 5}}}},
    };
    for (const auto& c : cases) {
        // The groups write into this vector when the port lists are written, so it has to outlive
        // them.
        std::vector<TAVRO_P2C_MATRIX> matrices;
        TAVRO_P2C_GROUPS groups(matrices, true);
        for (const TRANSFER& t : c.transfers) EXPECT_TRUE(groups.add(reg(t.clock), matrix(t.matrix), t.destination)) << c.label;
        EXPECT_TRUE(matrices.empty()) << c.label << ": the matrices are written with the port lists";
        std::vector<std::vector<int>> ports;
        int paths = 0;
        // The count is of distinct ports: the first case has three transfers but 2 paths, because
        // port 9 comes twice.
        for (const GROUP& g : c.groups) paths += static_cast<int>(g.ports.size());
        EXPECT_EQ(groups.write_port_lists(ports), paths) << c.label;
        // These stop the test because the loop below indexes both vectors by the expected groups.
        ASSERT_EQ(ports.size(), c.groups.size()) << c.label;
        ASSERT_EQ(matrices.size(), c.groups.size()) << c.label;
        for (size_t i = 0; i < c.groups.size(); ++i) {
            EXPECT_EQ(ports[i], c.groups[i].ports) << c.label << ", group " << i;
            EXPECT_FALSE(matrices[i] != matrix(c.groups[i].matrix)) << c.label << ", group " << i;
        }
    }
}

TEST_F(TavroP2cGroups, MatricesTheRunDidNotMakeEndTheP2cWalkOnly) {
    for (const bool p2c : {true, false}) {
        // Reports are kept outside the run, so those of the P2C round would be counted in the C2P
        // round.
        MSG_INTERNAL_ERROR::clear_reports();
        // U9 is already there while no port list is, so the two vectors disagree in size before
        // the first transfer.
        std::vector<TAVRO_P2C_MATRIX> matrices{matrix("U9")};
        TAVRO_P2C_GROUPS groups(matrices, p2c);
        EXPECT_EQ(groups.add(reg(0), matrix("U1"), 1), !p2c) << p2c;
        std::vector<std::vector<int>> ports;
        groups.write_port_lists(ports);
        // The refused P2C transfer leaves both vectors as they were, and one report covers the add
        // and the write together.
        if (p2c) {
            ASSERT_EQ(MSG_INTERNAL_ERROR::reports().size(), 1u);
            EXPECT_EQ(MSG_INTERNAL_ERROR::reports().front().condition,
                      "p2c_matrix_vec.size() == p2c_ff_with_same_control_signals_2d_vec.size()");
            EXPECT_TRUE(ports.empty());
            EXPECT_EQ(matrices.size(), 1u);
        } else {
            EXPECT_TRUE(MSG_INTERNAL_ERROR::reports().empty());
            // The port list covers the run's group alone, so ports[0] goes with matrices[1] here.
            EXPECT_EQ(ports, (std::vector<std::vector<int>>{{1}}));
            ASSERT_EQ(matrices.size(), 2u) << "the run's group follows what the caller held";
            EXPECT_FALSE(matrices[1] != matrix("U1"));
        }
    }
}

}  // namespace
}  // namespace p2c_groups_test
