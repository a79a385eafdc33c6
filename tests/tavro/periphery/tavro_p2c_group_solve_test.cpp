// The group solve: the solver calls of the first solve and the tough-set passes, their
// arguments, the one chain per served destination of the group's solution, and the routing the
// group holds afterwards.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_p2c_run.h"
#include "tavro_run_reset.h"
#include "test_support.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace p2c_group_solve_test {
namespace {

constexpr const char* SOLVER = "fitcc_solve_c2p_routing_problem";

TAVRO_TEST_DIE small_die() {
    TAVRO_TEST_DIE die;
    die.elements.assign(4, DEV_ELEMENT_LAB_RE);
    die.described = {DEV_ELEMENT_LAB_RE};
    return die;
}

// The node values of the forest.
std::set<int> values_of(const TAVRO_P2C_FOREST& forest) {
    // The walk goes down through first_child alone, so a second branch below a root would be
    // missed. chains() is what checks that there is none.
    std::set<int> values;
    for (int32_t root = forest.first_root; root != -1; root = forest.nodes[root].next_sibling)
        for (int32_t node = root; node != -1; node = forest.nodes[node].first_child) values.insert(forest.nodes[node].value);
    return values;
}

std::set<int> as_set(const KTL_HASH_SET_LITE<int>& nodes) { return {nodes.begin(), nodes.end()}; }

// Each chain as "root>child>...", roots in order.
std::string chains(const TAVRO_P2C_FOREST& forest) {
    std::string text;
    for (int32_t root = forest.first_root; root != -1; root = forest.nodes[root].next_sibling) {
        if (!text.empty()) text += ' ';
        for (int32_t node = root; node != -1; node = forest.nodes[node].first_child) {
            // First and last child are equal on a node with one child and on a leaf. EXPECT does
            // not stop the walk, so the text is still built along the first children when a node
            // branches.
            EXPECT_EQ(forest.nodes[node].first_child, forest.nodes[node].last_child) << "not a chain";
            text += (node == root ? "" : ">") + std::to_string(forest.nodes[node].value);
        }
    }
    return text;
}

struct TavroP2cGroupSolve : testing::Test {
    // Scripts and settings left by an earlier test would steer the solver here, so both are
    // cleared before the run is made.
    void SetUp() override {
        cfg_clear_values();
        journal_clear();
        run = std::make_unique<TAVRO_P2C_RUN>(small_die());
        for (int d = 1; d <= 4; ++d) registers.push_back(run->add(CDB_ATOM_TYPE_FF, "r" + std::to_string(d)));
        fresh_context();
    }
    // A context that has occupied nothing yet.
    void fresh_context() {
        context = run->context();
        for (int d = 1; d <= 4; ++d) context->port_to_core_ff().insert(d, registers[size_t(d - 1)]);
    }
    void TearDown() override {
        // The context was made from the run, so it goes first, and the shared state is reset once
        // both are gone.
        context.reset();
        run.reset();
        tavro_close_run_and_reset_state();
    }
    // The destinations and tough flag of each solver call.
    static std::vector<std::string> calls() {
        std::vector<std::string> list;
        for (const JOURNAL_ENTRY& entry : journal_entries_starting_with(SOLVER)) {
            const std::string& a = entry.arguments;
            const size_t dests = a.find("dests=");
            // In "C2P dests=1,2 wires=..." dests= starts at 4 and the next blank is at 13, so 13 -
            // 4 - 6 = 3 characters, "1,2", are taken.
            list.push_back(a.substr(dests + 6, a.find(' ', dests) - dests - 6) + (a.find("tough=1") != std::string::npos ? " tough" : ""));
        }
        return list;
    }

    std::unique_ptr<TAVRO_P2C_RUN> run;
    std::vector<CDB_ATOM_NODE*> registers;
    std::unique_ptr<TAVRO_PERIPHERY_TO_CORE_PLACEMENT> context;
};

TEST_F(TavroP2cGroupSolve, PassesRetryTheLeftoversAndKeepOneChainPerDestination) {
    // An answer reads "chains|leftovers", with the chains split by ';' and their nodes by ','. A
    // P2C chain starts at the destination, as in 1,10, and a C2P chain ends there, as in 10,1. For
    // the C2P rebuild with effort 1, the first answer leaves 3, the tough call serves it through
    // 30, and 1 and 2 are solved again through 11 and 21, which replace 10 and 20.
    const struct {
        const char* name;
        bool p2c;
        std::vector<int> destinations;
        int effort;
        std::vector<std::string> answers;  // scripted, one per call
        std::vector<std::string> calls;
        std::string solution;
    } cases[] = {
        {"a full first solve", true, {1, 2}, 5, {"1,10;2,20|"}, {"1,2"}, "1>10 2>20"},
        {"a P2C group of one not served", true, {3}, 5, {"|3"}, {"3"}, ""},
        {"a C2P group of one not served", false, {3}, 5, {"|3"}, {"3"}, ""},
        {"nothing served", true, {1, 2, 3}, 5, {"|1,2,3"}, {"1,2,3"}, ""},
        {"effort 0 keeps the P2C answer", true, {1, 2, 3}, 0, {"1,10;2,20|3"}, {"1,2,3"}, "1>10 2>20"},
        {"effort 0 empties the C2P answer", false, {1, 2, 3}, 0, {"10,1;20,2|3"}, {"1,2,3"}, ""},
        {"a pass without progress ends the passes", true, {1, 2, 3}, 5, {"1,10;2,20|3", "|3", "1,11;2,21|3"},
         {"1,2,3", "3 tough", "1,2,3"}, "1>11 2>21"},
        // The first answer's chains go; the re-solved destinations have one chain each.
        {"P2C: the last pass's working solve is tough", true, {3, 1, 2}, 1, {"1,10;2,20|3", "3,30|", "1,11;2,21|"},
         {"3,1,2", "3 tough", "1,2 tough"}, "1>11 2>21 3>30"},
        {"C2P: passes rebuild the answer", false, {1, 2, 3}, 1, {"10,1;20,2|3", "30,3|", "11,1;21,2|"},
         {"1,2,3", "3 tough", "1,2 tough"}, "11>1 21>2 30>3"},
        {"at most 1 + 2 x effort calls", true, {1, 2, 3, 4}, 2, {"1,10|2,3,4", "2,20|3,4", "1,10;3,30|4", "|4", "1,11;3,31|4"},
         {"1,2,3,4", "2,3,4 tough", "1,3,4", "4 tough", "1,3,4 tough"}, "1>11 2>20 3>31"},
        // Passes that serve fewer destinations than the first solve give the first answer back.
        {"P2C: worse passes keep the first answer", true, {1, 2, 3}, 1, {"1,10;2,20|3", "|3", "1,11|2,3"},
         {"1,2,3", "3 tough", "1,2,3 tough"}, "1>10 2>20"},
    };
    for (const auto& c : cases) {
        journal_clear();
        fresh_context();
        for (size_t k = 0; k < c.answers.size(); ++k) journal_script_value(SOLVER, c.answers[k], int(k) + 1);
        TAVRO_P2C_MATRIX matrix;
        matrix.m_max_wire = 3;
        // Taken before the solve so that nodes the context already held can be told apart from
        // those the group adds.
        const std::set<int> occupied_before = as_set(context->occupied_route_nodes());
        const TAVRO_P2C_FOREST solution = context->solve_group(c.p2c, c.destinations, matrix, c.effort);
        // Comparing the whole list also catches a call too many or too few, such as a sixth call
        // at effort 2.
        EXPECT_EQ(calls(), c.calls) << c.name;
        EXPECT_EQ(chains(solution), c.solution) << c.name;
        // The routing of the answers that were dropped or replaced is free again: what the group
        // occupies is what its solution holds.
        std::set<int> occupied = as_set(context->occupied_route_nodes());
        // erase returns 1 when the node is still occupied, so this both proves that the solve
        // released none of the earlier nodes and leaves the group's own nodes for the next check.
        for (const int node : occupied_before) EXPECT_EQ(occupied.erase(node), 1u) << c.name;
        EXPECT_EQ(occupied, values_of(solution)) << c.name;
    }
}

TEST_F(TavroP2cGroupSolve, TheSolverGetsTheGroupsLimitsAndTheC2pLeftoversArePrinted) {
    cfg_set_value("debug_msg", "on");
    TAVRO_P2C_MATRIX matrix;
    // The journal prints delays in seconds: 100 ps and 800 ps come out as 1e-10..8e-10. The wire
    // limits are not set here and show as -1..-1.
    matrix.m_max_delay = BIG_TIME(800, BIG_TIME::UNIT_PS);
    matrix.m_min_delay = BIG_TIME(100, BIG_TIME::UNIT_PS);
    matrix.m_location = {2, 3, 4};
    journal_script_value(SOLVER, "10,1|2");
    msg_clear_debug_lines();
    context->solve_group(false, {1, 2}, matrix, 0);
    const std::vector<JOURNAL_ENTRY> entries = journal_entries_starting_with(SOLVER);
    // Effort 0 allows 1 + 2 x 0 = 1 call. The assertion stops the test before entries[0] is read
    // from an empty list.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].arguments, "C2P dests=1,2 wires=-1..-1 delays=1e-10..8e-10 location=2,3,4 region=none wire_based=0 tough=0");
    EXPECT_NE(debug_text().find(" leftovers are: \n    r2\n"), std::string::npos) << debug_text();

    EXPECT_FLOAT_EQ(tsm_delay_to_seconds(1500), 1.5e-9f);
    EXPECT_FLOAT_EQ(tsm_delay_to_seconds(-1), -1e-12f);
    // Scaled like the two values above, this would be about -2.1e-3 s; the function must give
    // -3.0e38 for it instead.
    EXPECT_FLOAT_EQ(tsm_delay_to_seconds(-2147483647), -3.0e38f);
}

}  // namespace
}  // namespace p2c_group_solve_test
