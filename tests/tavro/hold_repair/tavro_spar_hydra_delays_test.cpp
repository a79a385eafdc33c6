// Router delays and the arc records: the present delays before a re-route and the achieved ones
// after it, with delay lists handed in through the test seams.
#include "tavro_spar_fixture.h"

#include "ccl/ccl_cfg_ini.h"
#include "fitter/hydra/fitter_hydra_incremental_router.h"
#include "project/project_netlist_builder.h"
#include "test_support.h"

#include <climits>
#include <string>
#include <vector>

namespace {

using DELAYS = std::vector<HYDRA::DELAY_BUDGET>;

// Four sinks of one driver form a tree of three levels in which both leaves share the path through
// middle and root. Each record starts with the present delays 1 and 2, so finding that pair later
// means that the record was not written.
class TavroSparHydraDelays : public TAVRO_SCRIPTED_SPAR_FIXTURE {
protected:
    void SetUp() override {
        open_scripted(false);
        CDB_ATOM_OTERM* driver = out(b.lut("driver", std::span<CDB_ATOM_OTERM* const>(), 0x1));
        root = input_of(b.lut("root", std::span<CDB_ATOM_OTERM* const>(&driver, 1), 0x2));
        middle = input_of(b.lut("middle", std::span<CDB_ATOM_OTERM* const>(&driver, 1), 0x2));
        left = input_of(b.lut("left", std::span<CDB_ATOM_OTERM* const>(&driver, 1), 0x2));
        right = input_of(b.lut("right", std::span<CDB_ATOM_OTERM* const>(&driver, 1), 0x2));
        // root -> middle -> (left, right)
        SPAR_ITERM_FOREST& forest = spar->m_reroute_forest;
        const int top = forest.first_root = forest.last_root = forest.allocate_node(root);
        const int mid = forest.append_child(top, middle);
        // The order of the siblings matters: left is appended before right, and the test of
        // achieved delays expects right to be handled last.
        forest.append_child(mid, left);
        forest.append_child(mid, right);
        for (CDB_ATOM_ITERM* iterm : {root, middle, left, right}) {
            ARC_INFO& arc = spar->m_affected_arcs[iterm];
            arc.min_delay = 1;
            arc.max_delay = 2;
        }
    }

    static CDB_ATOM_ITERM* input_of(CDB_ATOM_NODE* atom) { return atom->get_input_term_by_type(DB_PORT_DATAA); }
    const ARC_INFO& arc(CDB_ATOM_ITERM* iterm) { return spar->m_affected_arcs[iterm]; }
    std::pair<int32_t, int32_t> present(CDB_ATOM_ITERM* iterm) { return {arc(iterm).min_delay, arc(iterm).max_delay}; }
    std::pair<int32_t, int32_t> achieved(CDB_ATOM_ITERM* iterm) {
        return {arc(iterm).achieved_min_delay, arc(iterm).achieved_max_delay};
    }

    CDB_ATOM_NETLIST netlist{"delays"};
    PROJECT_NETLIST_BUILDER b{&netlist};
    CDB_ATOM_ITERM *root = nullptr, *middle = nullptr, *left = nullptr, *right = nullptr;
};

TEST_F(TavroSparHydraDelays, PresentDelaysFillThePathTheListCovers) {
    struct CASE {
        const char* what;
        DELAYS left_list;
        std::pair<int32_t, int32_t> root, middle, left;
    };
    // Present lists are laid along the path from the root down: entry 0 goes to root, entry 1 to
    // middle, entry 2 to left. Entries beyond the leaf are dropped, and records that a short list
    // does not reach keep 1 and 2.
    const CASE cases[] = {
        {"one pair per level", {{10, 11}, {20, 21}, {30, 31}}, {10, 11}, {20, 21}, {30, 31}},
        {"a list longer than the path", {{10, 11}, {20, 21}, {30, 31}, {40, 41}, {50, 51}}, {10, 11}, {20, 21}, {30, 31}},
        {"a list of one entry: the root only", {{10, 11}}, {10, 11}, {1, 2}, {1, 2}},
    };
    cfg_set_on("tavro_spar_use_hydra_delays");
    for (const CASE& c : cases) {
        // The records outlive a case, so they go back to 1 and 2 here; otherwise the short list of
        // the last case would find the second case's values in middle and left. The record of
        // right needs no reset, as no case writes it.
        for (CDB_ATOM_ITERM* iterm : {root, middle, left}) spar->m_affected_arcs[iterm].min_delay = 1;
        for (CDB_ATOM_ITERM* iterm : {root, middle, left}) spar->m_affected_arcs[iterm].max_delay = 2;
        spar->present = [&](SPAR_DELAY_TABLE& table) { table.insert(left, c.left_list); };
        spar->get_existing_hydra_delays();
        EXPECT_EQ(present(root), c.root) << c.what;
        EXPECT_EQ(present(middle), c.middle) << c.what;
        EXPECT_EQ(present(left), c.left) << c.what;
        EXPECT_EQ(present(right), std::make_pair(1, 2)) << c.what << ": a leaf without delays";
    }
}

TEST_F(TavroSparHydraDelays, PresentDelaysChangeNothingWithoutTheOption) {
    // With tavro_spar_use_hydra_delays left off, the records stay as they are, but the correlation
    // dump still reads the table. Its line sets the record's 1 and 2 beside 30 and 31, the last
    // entry of the list, which belongs to the leaf.
    cfg_set_on("tavro_spar_dump_delay_correlation");
    cfg_set_on("tavro_spar_debug");
    spar->present = [&](SPAR_DELAY_TABLE& table) { table.insert(left, DELAYS{{10, 11}, {20, 21}, {30, 31}}); };
    spar->get_existing_hydra_delays();
    EXPECT_EQ(present(left), std::make_pair(1, 2));
    EXPECT_NE(debug_text().find("IRSPAR: iterm " + TAVRO_IR_UTILS::iterm_to_string(left) + " sta 1 2 hydra 30 31"),
              std::string::npos);

    // An empty list in the table is an internal error, whereas a leaf that is absent from the
    // table, as right is throughout these tests, is passed over.
    spar->present = [&](SPAR_DELAY_TABLE& table) { table.insert(left, DELAYS{}); };
    EXPECT_INTERNAL_ERROR(spar->get_existing_hydra_delays(), "!db_vec.empty()");
}

TEST_F(TavroSparHydraDelays, AchievedDelaysGoUpEachLeafsPath) {
    cfg_set_on("tavro_spar_debug");
    // Both leaves write to middle and root, so their lists share no value and the final records
    // tell which leaf wrote last.
    spar->achieved = [&](const CDB_ATOM_ITERM* sink) {
        HYDRA::CONNECTION_RESULT result;
        if (sink == left) result.delays = {{1, 2}, {3, 4}, {5, 6}};
        if (sink == right) {
            // INT_MAX as the minimum stands for "none" and must survive the addition of the cell
            // delay 20, which would overflow it. The maximum becomes 500 + 30 = 530. The cell
            // delay touches the leaf's pair alone: middle and root take 13, 14 and 11, 12 as
            // listed.
            result.delays = {{11, 12}, {13, 14}, {INT_MAX, 500}};
            result.cell_delay = {20, 30};
        }
        return result;
    };
    spar->record_achieved_hydra_delays(HYDRA::IR_RESULT());
    EXPECT_EQ(achieved(left), std::make_pair(5, 6));
    EXPECT_EQ(achieved(right), std::make_pair(INT_MAX, 530)) << "the cell delay joins the last pair, none stays none";
    EXPECT_EQ(achieved(middle), std::make_pair(13, 14)) << "the right-hand leaf comes last";
    EXPECT_EQ(achieved(root), std::make_pair(11, 12));
    const std::string debug = debug_text();
    const std::string middle_line = "IRSPAR iterm " + TAVRO_IR_UTILS::iterm_to_string(middle) + " achieved hydra delays ";
    // A node shared by several leaves is printed on the first visit, before right overwrites it,
    // so the log shows 3:4 while the record ends with 13 and 14. The debug line is therefore no
    // source for the final values of shared nodes.
    EXPECT_EQ(count_of(debug, middle_line), 1);
    EXPECT_NE(debug.find(middle_line + "3:4"), std::string::npos) << "printed once, with the left-hand values";
}

TEST_F(TavroSparHydraDelays, AchievedListsLongerOrShorterThanThePath) {
    struct CASE {
        const char* what;
        DELAYS list;
        std::pair<int32_t, int32_t> root, middle, left;
    };
    // Achieved lists are lined up at the leaf, unlike the present ones, which start at the root.
    // Of five entries left takes the fifth, middle the fourth and root the third, and the first
    // two go unused. A single entry reaches the leaf and leaves the nodes above it alone.
    const CASE cases[] = {
        {"longer: the walk stops at the root", {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}, {3, 3}, {4, 4}, {5, 5}},
        {"one entry: the leaf only", {{7, 8}}, {INT_MAX, INT_MAX}, {INT_MAX, INT_MAX}, {7, 8}},
    };
    for (const CASE& c : cases) {
        // INT_MAX marks an achieved delay as not set. Without this reset, root and middle would
        // still hold 3 and 4 from the first case, and the case of one entry could not show that
        // they are left alone.
        for (CDB_ATOM_ITERM* iterm : {root, middle, left}) {
            spar->m_affected_arcs[iterm].achieved_min_delay = INT_MAX;
            spar->m_affected_arcs[iterm].achieved_max_delay = INT_MAX;
        }
        spar->achieved = [&](const CDB_ATOM_ITERM* sink) {
            HYDRA::CONNECTION_RESULT result;
            // Right answers with an empty list and so writes nothing; as the later leaf it would
            // otherwise replace what left put into middle and root.
            if (sink == left) result.delays = c.list;
            return result;
        };
        spar->record_achieved_hydra_delays(HYDRA::IR_RESULT());
        EXPECT_EQ(achieved(root), c.root) << c.what;
        EXPECT_EQ(achieved(middle), c.middle) << c.what;
        EXPECT_EQ(achieved(left), c.left) << c.what;
    }
}

TEST_F(TavroSparHydraDelays, ATreeOfOneNodeTakesOnePair) {
    CDB_ATOM_OTERM* driver = out(b.lut("alone_driver", std::span<CDB_ATOM_OTERM* const>(), 0x1));
    CDB_ATOM_ITERM* alone = input_of(b.lut("alone", std::span<CDB_ATOM_OTERM* const>(&driver, 1), 0x2));
    SPAR_ITERM_FOREST& forest = spar->m_reroute_forest;
    // The new node is linked beside the existing root and not below it, so it is root and leaf at
    // once and its path has a single level.
    forest.link_after(forest.first_root, forest.allocate_node(alone));
    spar->m_affected_arcs[alone];
    cfg_set_on("tavro_spar_use_hydra_delays");
    spar->present = [&](SPAR_DELAY_TABLE& table) { table.insert(alone, DELAYS{{5, 6}}); };
    spar->get_existing_hydra_delays();
    EXPECT_EQ(present(alone), std::make_pair(5, 6));
    spar->achieved = [&](const CDB_ATOM_ITERM* sink) {
        HYDRA::CONNECTION_RESULT result;
        if (sink == alone) {
            result.delays = {{7, 8}};
            result.cell_delay = {1, 2};
        }
        return result;
    };
    spar->record_achieved_hydra_delays(HYDRA::IR_RESULT());
    // The single pair takes the cell delay as well, since the root is also the leaf: 7 + 1 = 8 and
    // 8 + 2 = 10.
    EXPECT_EQ(achieved(alone), std::make_pair(8, 10));
    EXPECT_EQ(achieved(root), std::make_pair(INT_MAX, INT_MAX)) << "the other tree has no delays";
}

TEST_F(TavroSparHydraDelays, ARippedUpConnectionFillsOneSegmentPerZipiRegister) {
    // Registers with this setting count as stations on the way and not as its end, so the
    // connection from driver to far falls into three segments, ending at the inputs of first,
    // second and far.
    auto zipi = [this](const std::string& name, CDB_ATOM_OTERM* data) {
        CDB_ATOM_NODE* reg = b.reg(name, data, nullptr);
        reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
        return reg;
    };
    CDB_ATOM_OTERM* driver = out(b.lut("net_driver", std::span<CDB_ATOM_OTERM* const>(), 0x1));
    CDB_ATOM_NODE* first = zipi("first", driver);
    CDB_ATOM_NODE* second = zipi("second", out(first));
    CDB_ATOM_OTERM* last = out(second);
    CDB_ATOM_ITERM* far = input_of(b.lut("far", std::span<CDB_ATOM_OTERM* const>(&last, 1), 0x2));
    CDB_ATOM_ITERM* first_input = first->get_input_term_by_type(DB_PORT_D);
    CDB_ATOM_ITERM* second_input = second->get_input_term_by_type(DB_PORT_D);
    // Indexing is enough to create a record. Each segment sink needs one before the call, because
    // a sink without a record is an internal error, as the last check of this test shows.
    for (CDB_ATOM_ITERM* iterm : {far, first_input, second_input}) spar->m_affected_arcs[iterm];
    // The list runs from the driver towards the far sink, so its three pairs belong to
    // first_input, second_input and far in that order.
    spar->achieved = [](const CDB_ATOM_ITERM*) {
        HYDRA::CONNECTION_RESULT result;
        result.delays = {{1, 2}, {3, 4}, {5, 6}};
        return result;
    };
    const size_t nodes_before = spar->m_reroute_forest.live_node_count();
    spar->record_ripped_up_connection(HYDRA::IR_RESULT(), driver, far);
    EXPECT_EQ(achieved(far), std::make_pair(5, 6));
    EXPECT_EQ(achieved(second_input), std::make_pair(3, 4));
    EXPECT_EQ(achieved(first_input), std::make_pair(1, 2));
    for (CDB_ATOM_ITERM* iterm : {far, first_input, second_input}) EXPECT_EQ(arc(iterm).selected, ARC_INFO::SELECTED);
    const size_t nodes_after = spar->m_reroute_forest.live_node_count();
    EXPECT_EQ(nodes_after, nodes_before + 3) << "the change manager's forest joins: the three segment sinks";
    spar->record_ripped_up_connection(HYDRA::IR_RESULT(), driver, far);
    EXPECT_EQ(spar->m_reroute_forest.live_node_count(), nodes_after) << "a forest already there changes nothing";

    // An answer without delays is merely logged, while a missing record is an internal error. The
    // single pair used below fits the direct connection to the unrecorded sink, which has one
    // segment, so the record is the one thing that is lacking.
    spar->achieved = [](const CDB_ATOM_ITERM*) { return HYDRA::CONNECTION_RESULT{}; };
    spar->record_ripped_up_connection(HYDRA::IR_RESULT(), driver, far);
    EXPECT_NE(debug_text().find("Delays empty for oterm"), std::string::npos);
    spar->achieved = [](const CDB_ATOM_ITERM*) {
        HYDRA::CONNECTION_RESULT result;
        result.delays = {{1, 2}};
        return result;
    };
    CDB_ATOM_ITERM* unrecorded = input_of(b.lut("unrecorded", std::span<CDB_ATOM_OTERM* const>(&driver, 1), 0x2));
    EXPECT_INTERNAL_ERROR(spar->record_ripped_up_connection(HYDRA::IR_RESULT(), driver, unrecorded), "arc != nullptr");
}

TEST_F(TavroSparHydraDelays, ATornUpNetIsFollowedThroughItsZipiRegistersOnce) {
    // driver -> r1 -> r2 -> r3 -> r1 (a ring); r2 also drives the sink.
    auto zipi = [this](const std::string& name, CDB_ATOM_OTERM* data) {
        CDB_ATOM_NODE* reg = b.reg(name, data, nullptr);
        reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
        return reg;
    };
    CDB_ATOM_OTERM* driver = out(b.lut("ring_driver", std::span<CDB_ATOM_OTERM* const>(), 0x1));
    CDB_ATOM_NODE* r1 = zipi("r1", driver);
    CDB_ATOM_NODE* r2 = zipi("r2", out(r1));
    CDB_ATOM_NODE* r3 = zipi("r3", out(r2));
    b.connect(r1, DB_PORT_CLK, out(r3));  // any input of r1 will do: r1 is entered once
    CDB_ATOM_OTERM* through = out(r2);
    CDB_ATOM_ITERM* end = input_of(b.lut("ring_sink", std::span<CDB_ATOM_OTERM* const>(&through, 1), 0x2));
    // From the driver the walk enters r1 and then r2, which leads to the sink and to r3; r3 leads
    // back to r1, already entered. Without that memory the ring would keep the walk going for
    // ever. The registers themselves are not part of the answer.
    EXPECT_EQ(spar_sinks_through_zipi_registers(driver), std::vector<CDB_ATOM_ITERM*>{end});
}

}  // namespace
