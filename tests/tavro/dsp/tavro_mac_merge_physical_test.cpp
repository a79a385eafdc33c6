// The physical MAC merge: its gates, the choice of the MAC left alone in a column, the order of
// pairs, chains, grouping, the search for a location, splitting, and a whole run.
#include "ccl/ccl_cfg_ini.h"
#include "dsp/tavro_mac_merge_fixture.h"
#include "dsp/tavro_mac_merge_physical.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "stand_in/stand_in_journal.h"
#include "test_support.h"

#include <bit>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// Drives the physical merge both as a whole run and step by step. A step test calls
// gather_mac_info, make_mergeable_pairs, trial_placement and, for splitting, spread_overlap_macs
// in that order, since the later steps work on what the earlier ones left in the operation. MACs
// get their analytic positions through an atom parameter, or a test writes the records and the
// grid by hand. Grid cells name MACs by record index, with -1 for an empty place, and cell_of
// turns that back into a location. Whole runs are judged by the netlist, the debug text, the
// journal and the posted messages.
int recorded(const std::string& operation) { return int(journal_entries_starting_with(operation).size()); }

// A file that cannot be opened gives an empty string, so a dump that was not written shows up as a
// text mismatch.
std::string physical_dump_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The using declarations make inherited steps and fields public, so a test can call one step alone
// or set its inputs directly.
class OPEN_PHYSICAL_OP : public TAVRO_MAC_MERGE_PHYSICAL_OP {
public:
    using TAVRO_MAC_MERGE_PHYSICAL_OP::TAVRO_MAC_MERGE_PHYSICAL_OP;
    using TAVRO_MAC_MERGE_PHYSICAL_OP::check_floorplan;
    using TAVRO_MAC_MERGE_PHYSICAL_OP::dump_debug_info_to_file;
    using TAVRO_MAC_MERGE_PHYSICAL_OP::find_closest_dsp_column;
    using TAVRO_MAC_MERGE_PHYSICAL_OP::find_index_to_skip;
    using TAVRO_MAC_MERGE_PHYSICAL_OP::find_placement_for_given_mac;
    using TAVRO_MAC_MERGE_PHYSICAL_OP::find_placement_for_given_pair;
    using TAVRO_MAC_MERGE_PHYSICAL_OP::gather_mac_info;
    using TAVRO_MAC_MERGE_PHYSICAL_OP::m_debug;
    using TAVRO_MAC_MERGE_PHYSICAL_OP::m_distance_threshold;
    using TAVRO_MAC_MERGE_PHYSICAL_OP::m_dsp_floorplan;
    using TAVRO_MAC_MERGE_PHYSICAL_OP::m_grid_area;
    using TAVRO_MAC_MERGE_PHYSICAL_OP::m_mac_atom_info;
    using TAVRO_MAC_MERGE_PHYSICAL_OP::m_merging_pairs;
    using TAVRO_MAC_MERGE_PHYSICAL_OP::m_num_cols;
    using TAVRO_MAC_MERGE_PHYSICAL_OP::m_num_dsp_locations;
    using TAVRO_MAC_MERGE_PHYSICAL_OP::m_num_rows;
    using TAVRO_MAC_MERGE_PHYSICAL_OP::make_mergeable_pairs;
    using TAVRO_MAC_MERGE_PHYSICAL_OP::sort_merging_pairs_helper_get_size;
    using TAVRO_MAC_MERGE_PHYSICAL_OP::spread_overlap_macs;
    using TAVRO_MAC_MERGE_PHYSICAL_OP::trial_placement;

    // The reference points into m_mac_atom_info and holds only until that container changes. An
    // atom that was not gathered throws, which fails the test at the lookup instead of handing
    // back a wrong record.
    const TAVRO_MAC_MERGE_NODE& node_of(const CDB_ATOM_NODE* atom) const {
        for (const TAVRO_MAC_MERGE_NODE& node : m_mac_atom_info)
            if (node.atom == atom) return node;
        throw std::logic_error("no record");
    }
    // The cell holding the MAC, as (x, y); (-1, -1) when none does.
    std::pair<int, int> cell_of(const CDB_ATOM_NODE* atom) const {
        // Cells store the record's index, not the atom, so the atom is translated first. Either
        // place of a cell counts, which is why two merged MACs report the same location.
        const int index = node_of(atom).index;
        for (size_t x = 0; x < m_dsp_floorplan.size(); ++x)
            for (size_t y = 0; y < m_dsp_floorplan[x].size(); ++y)
                if (m_dsp_floorplan[x][y].first_mac == index || m_dsp_floorplan[x][y].second_mac == index) return {int(x), int(y)};
        return {-1, -1};
    }
};

struct TavroMacMergePhysical : TAVRO_MAC_MERGE_FIXTURE {
    TavroMacMergePhysical() {
        // The facade is set through a static call and so outlives this object unless it is taken
        // back.
        FMAIN_ENV::set_cmp_facade(&facade);
        // dsp_locations is ordered by column, so equal columns are neighbours and a comparison
        // with the last entry is enough to drop repeats.
        for (const auto& [x, y] : dsp_locations)
            if (dsp_columns.empty() || dsp_columns.back() != x) dsp_columns.push_back(x);
    }
    // Runs before the base class destroys the facade member, so the environment is not left with a
    // pointer to a dead object.
    ~TavroMacMergePhysical() override { FMAIN_ENV::set_cmp_facade(nullptr); }

    // Analytic placement put the MAC at (x, y).
    static void place_at(CDB_ATOM_NODE* node, float x, float y) {
        // The parameter holds the raw bits of both floats, x in the upper 32 bits and y in the
        // lower. For (1, 2) these are 0x3F800000 and 0x40000000, giving 0x3F80000040000000. The
        // widening to 64 bits must come before the shift, because shifting a 32-bit value by 32 is
        // undefined.
        node->set_parameter(CDB_EPLACE_XY_PARAMETER, uint64_t(std::bit_cast<uint32_t>(x)) << 32 | std::bit_cast<uint32_t>(y));
    }
    CDB_ATOM_NODE* placed_mac(const std::string& name, int x, int y) {
        CDB_ATOM_NODE* node = mac(name);
        place_at(node, float(x), float(y));
        return node;
    }
    std::unique_ptr<OPEN_PHYSICAL_OP> physical_op() { return std::make_unique<OPEN_PHYSICAL_OP>(env.get()); }
    // The DSP rows of column x, ascending.
    std::vector<int> rows_of(int x) const {
        // The ascending order comes from the scan order of dsp_locations; nothing is sorted here.
        std::vector<int> rows;
        for (const auto& [cx, cy] : dsp_locations)
            if (cx == x) rows.push_back(cy);
        return rows;
    }

    // Ascending and without repeats, so the first entry is the leftmost DSP column.
    std::vector<int> dsp_columns;
};

TEST_F(TavroMacMergePhysical, GatesReturnTrueWithoutTouchingTheDesign) {
    // Each case sets up one gate. The debug line tells which gate ended the run, as the return
    // value is true for all of them.
    struct CASE {
        const char* name;
        std::vector<std::pair<const char*, const char*>> options;
        const char* project_option_873;  // null: unset
        const char* debug_line;
        bool traced;  // the merge phase began
    };
    const CASE cases[] = {
        {"forced off", {{"tavro_force_disable_physical_mac_merge", "on"}}, nullptr, "Physical DSP merging disabled", false},
        {"off in the project", {}, "3", "PMERGE: DSP merging disabled with KSF", false},
        {"no location to use", {{"tavro_max_dsp_locations_to_use", "0"}}, nullptr, "Performing Physical MAC Merging.", true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The counts below run over the whole journal, so entries of the previous case must go.
        journal_clear();
        // Two MACs at one position give the merge something to work on, so an untouched design is
        // the gate's doing and not due to a lack of MACs.
        for (int i = 0; i < 2; ++i) placed_mac(std::string(c.name) + std::to_string(i), dsp_columns[0], 0);
        for (const auto& [name, value] : c.options) cfg_set_value(name, value);
        if (c.project_option_873) {
            ASSERT_TRUE(facade.project_options.set_option(873, c.project_option_873));
        }
        cfg_set_value("debug_msg", "on");
        auto op = physical_op();
        EXPECT_TRUE(op->do_transformation());
        // No records means that the run ended before any MAC was gathered.
        EXPECT_TRUE(op->m_mac_atom_info.empty());
        EXPECT_NE(debug_text().find(c.debug_line), std::string::npos);
        EXPECT_EQ(recorded("FIT::TRACE::phase"), c.traced ? 1 : 0);
        EXPECT_EQ(recorded("FITCC_MAC_LOCATION_CHECK::work"), 0);
        for (const auto& option : c.options) cfg_set_value(option.first, "");
        // Left set, this option would stop the next case before its merge phase begins, and the
        // traced count there would be 0 instead of 1.
        if (c.project_option_873) facade.project_options.remove_option(873);
    }
}

TEST_F(TavroMacMergePhysical, ADesignWithoutMacsIsSkipped) {
    atom(CDB_ATOM_TYPE_LCELL_COMB, "logic");
    cfg_set_value("debug_msg", "on");
    EXPECT_TRUE(physical_op()->do_transformation());
    EXPECT_NE(debug_text().find("No MAC atom. Skipping physical DSP merging."), std::string::npos);
}

TEST_F(TavroMacMergePhysical, TheMacLeftAloneLeavesTheClosestPairs) {
    struct CASE {
        const char* name;
        std::vector<int> rows;
        int expected;
    };
    // The cost of a choice is the sum of row distances in the pairs that remain. For rows 0, 1,
    // 10, leaving out position 2 costs 1, against 9 for position 0 and 10 for position 1. For 0,
    // 1, 5, 20, 21, leaving out position 2 costs 1 + 1 = 2. For 0, 3, 6, positions 0 and 2 both
    // cost 3, and the first wins.
    const CASE cases[] = {
        {"far last row", {0, 1, 10}, 2},
        {"one member", {4}, 0},
        {"far first row", {0, 9, 10}, 0},
        {"five members", {0, 1, 5, 20, 21}, 2},
        {"equal costs: the first position", {0, 3, 6}, 0},
    };
    auto op = physical_op();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // One operation serves all cases, and the indices below are taken from the container's
        // size, so it has to start empty.
        op->m_mac_atom_info.clear();
        std::vector<int> column;
        for (int row : c.rows) {
            TAVRO_MAC_MERGE_NODE node;
            // Set before the push, so that the index equals the record's position in the
            // container.
            node.index = int(op->m_mac_atom_info.size());
            node.apl_y = row;
            op->m_mac_atom_info.push_back(node);
            column.push_back(node.index);
        }
        // The column lists indices 0, 1, 2 and so on, so the expected number is both the position
        // in the column and the record index.
        EXPECT_EQ(op->find_index_to_skip(column), c.expected);
    }
    // Only an odd column has a MAC left over; an even one breaks the precondition and raises an
    // internal error.
    EXPECT_INTERNAL_ERROR(op->find_index_to_skip({0, 1}), "dsp_column.size() % 2 == 1");
}

TEST_F(TavroMacMergePhysical, PairSizesAreFiniteAndPutConstrainedPairsFirst) {
    struct CASE {
        const char* name;
        TAVRO_BOX first;
        TAVRO_BOX second;  // a single when second_alone
        bool second_alone;
        int expected;  // -1: the grid area
    };
    // Whole boxes are counted with both edges included: (0, 0) to (1, 2) holds 2 * 3 = 6
    // locations, and a column of rows 0 to 9 holds 10. The partial overlap works with differences
    // of edges instead, 9 - 5 = 4 and 9 - 0 = 9, and 16 / 81 * 100 = 19.75 is cut to 19.
    const CASE cases[] = {
        {"boxes overlapping in part", tavro_box(0, 0, 9, 9), tavro_box(5, 5, 14, 14), false, 19},  // 4 * 4 / (9 * 9) * 100
        {"second one column wide", tavro_box(0, 0, 3, 9), tavro_box(2, 0, 2, 9), false, 10},
        {"second an exact location", tavro_box(0, 0, 3, 9), tavro_box(2, 3, 2, 3), false, 1},
        {"disjoint, both boxed", tavro_box(0, 0, 1, 1), tavro_box(5, 5, 7, 7), false, 4},
        {"disjoint, first boxed", tavro_box(0, 0, 1, 2), TAVRO_EMPTY_BOX, false, 6},
        {"disjoint, second boxed", TAVRO_EMPTY_BOX, tavro_box(0, 0, 2, 2), false, 9},
        {"neither boxed", TAVRO_EMPTY_BOX, TAVRO_EMPTY_BOX, false, -1},
        {"single boxed", tavro_box(1, 1, 2, 2), TAVRO_EMPTY_BOX, true, 4},
        {"single unboxed", TAVRO_EMPTY_BOX, TAVRO_EMPTY_BOX, true, -1},
    };
    auto op = physical_op();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        op->m_mac_atom_info.clear();
        // Both records are made even for a single; whether the second counts is decided by the
        // pair passed below.
        for (const TAVRO_BOX& box : {c.first, c.second}) {
            TAVRO_MAC_MERGE_NODE node;
            node.index = int(op->m_mac_atom_info.size());
            node.location_constraint = box;
            node.atom = mac("sized" + std::to_string(node.index));
            op->m_mac_atom_info.push_back(node);
        }
        // A pair with -1 as its second index stands for a MAC without a partner.
        const int size = op->sort_merging_pairs_helper_get_size({0, c.second_alone ? -1 : 1});
        EXPECT_EQ(size, c.expected == -1 ? op->m_grid_area : c.expected);
        // A constrained pair must stay strictly below the grid area, the size of an unconstrained
        // one. With that gap, ordering by ascending size puts constrained pairs first.
        EXPECT_LT(size, c.expected == -1 ? op->m_grid_area + 1 : op->m_grid_area);
    }
}

TEST_F(TavroMacMergePhysical, ChainsAndGroupsFollowDriversBoxesAndTheFirstMember) {
    const int x = dsp_columns[0];
    CDB_ATOM_NODE* head = placed_mac("head", x, 0);
    CDB_ATOM_NODE* tail = placed_mac("tail", x, 1);
    // The scan output of head drives the scan input of tail, which ties the two into one chain.
    chain(head, DB_OPORT_MAC_SCANOUT, tail, DB_PORT_MAC_SCANIN);
    CDB_ATOM_NODE* lut_driven = placed_mac("lut_driven", x, 2);
    chain(atom(CDB_ATOM_TYPE_LCELL_COMB, "lut"), DB_OPORT_COMBOUT, lut_driven, DB_PORT_MAC_SCANIN);
    CDB_ATOM_NODE* wide = placed_mac("wide", x, 3);
    CDB_ATOM_NODE* left = placed_mac("left", x, 4);
    CDB_ATOM_NODE* right = placed_mac("right", x, 5);
    CDB_ATOM_NODE* far = placed_mac("far", x, 6);
    // left and right both lie within wide but not within reach of each other, as columns 0 to 3
    // and 6 to 9 do not meet. far starts at 20 and meets none of them.
    lock(wide, 0, 0, 9, 9);
    lock(left, 0, 0, 3, 9);
    lock(right, 6, 0, 9, 9);
    lock(far, 20, 20, 25, 25);
    // The block must be gathered as well, or node_of would throw for it below.
    CDB_ATOM_NODE* block = atom(CDB_ATOM_TYPE_DSP_BLOCK, "block");
    auto op = physical_op();
    ASSERT_TRUE(op->gather_mac_info());
    // Checked apart from the equality that follows, which two unnumbered MACs with -1 would also
    // satisfy.
    EXPECT_NE(op->node_of(tail).chain_id, -1);
    EXPECT_EQ(op->node_of(head).chain_id, op->node_of(tail).chain_id);
    EXPECT_NE(op->node_of(lut_driven).chain_id, -1);  // numbered, the walk ended at the LUT
    EXPECT_EQ(op->node_of(wide).compatible_group, op->node_of(left).compatible_group);
    EXPECT_EQ(op->node_of(wide).compatible_group, op->node_of(right).compatible_group);  // tested against "wide" only
    EXPECT_NE(op->node_of(far).compatible_group, op->node_of(wide).compatible_group);
    for (const CDB_ATOM_NODE* other : {head, wide, far}) EXPECT_NE(op->node_of(block).compatible_group, op->node_of(other).compatible_group);
}

TEST_F(TavroMacMergePhysical, PairsWithDisjointBoxesArePlacedApart) {
    const int x = dsp_columns[0];
    CDB_ATOM_NODE* wide = placed_mac("wide", x, 0);
    CDB_ATOM_NODE* left = placed_mac("left", x, 0);
    CDB_ATOM_NODE* right = placed_mac("right", x, 0);
    const std::vector<int> rows = rows_of(x);
    // The box of wide meets both locked locations, so left and right can end up in one group
    // although they can never share a location. Placement has to sort that out.
    lock(wide, 0, 0, 99, 99);
    lock(left, x, rows[0], x, rows[0]);
    lock(right, x, rows[1], x, rows[1]);
    auto op = physical_op();
    ASSERT_TRUE(op->gather_mac_info());
    ASSERT_TRUE(op->make_mergeable_pairs());
    ASSERT_TRUE(op->trial_placement());
    // Each lock allows exactly one location, so a shared cell would break at least one of them.
    EXPECT_EQ(op->cell_of(left), std::make_pair(x, rows[0]));
    EXPECT_EQ(op->cell_of(right), std::make_pair(x, rows[1]));
}

TEST_F(TavroMacMergePhysical, TheSearchGoesOutwardsLowerRowFirst) {
    const int x = dsp_columns[0];
    const std::vector<int> rows = rows_of(x);
    ASSERT_GE(rows.size(), 3u);
    // The second DSP row has a neighbour on each side, which lets the cases tell the two search
    // directions apart.
    const int middle = rows[1];
    struct CASE {
        const char* name;
        std::vector<int> taken;  // rows of column x already holding a lone MAC of another clock
        std::pair<int, int> expected;
    };
    // The cases fill the column step by step: with the middle row free it is taken, with it
    // occupied the search goes to rows[0], and with both occupied to rows[2].
    const CASE cases[] = {
        {"own row", {}, {x, middle}},
        {"lower row first", {middle}, {x, rows[0]}},
        {"then the upper one", {rows[0], middle}, {x, rows[2]}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CDB_ATOM_NODE*> blockers;
        for (size_t i = 0; i < c.taken.size(); ++i) {
            // A clock of its own keeps the blocker from merging with the single, so the location
            // it holds is really taken.
            CDB_ATOM_NODE* blocker = mac(std::string(c.name) + "blocker" + std::to_string(i), atom(CDB_ATOM_TYPE_LCELL_COMB, "own_clk"));
            place_at(blocker, float(x), float(c.taken[i]));
            blockers.push_back(blocker);
        }
        CDB_ATOM_NODE* single = placed_mac(std::string(c.name) + "single", x, middle);
        auto op = physical_op();
        ASSERT_TRUE(op->gather_mac_info());
        // Blockers go first because placement is first come, first served: the single has to find
        // their rows occupied. The cast is needed as node_of returns a const reference while
        // placement updates the record.
        for (CDB_ATOM_NODE* blocker : blockers) ASSERT_TRUE(op->find_placement_for_given_mac(const_cast<TAVRO_MAC_MERGE_NODE&>(op->node_of(blocker)), true));
        ASSERT_TRUE(op->find_placement_for_given_mac(const_cast<TAVRO_MAC_MERGE_NODE&>(op->node_of(single)), true));
        EXPECT_EQ(op->cell_of(single), c.expected);
        // The next case gathers from the same netlist, so leftover MACs would join its records.
        for (CDB_ATOM_NODE* blocker : blockers) facade.netlist.delete_node(blocker);
        facade.netlist.delete_node(single);
    }
}

// An analytic column maps to the nearest DSP column, the left one at equal distance, and a MAC
// without a position (-1) to the leftmost. On a hand-written grid of 7 columns, DSP columns 1 and 5.
TEST_F(TavroMacMergePhysical, AnAnalyticColumnMapsToTheNearestDspColumnLeftFirst) {
    auto op = physical_op();
    op->m_num_cols = 7;
    op->m_num_rows = 2;
    op->m_dsp_floorplan.assign(7, {});
    // Column 3 is 2 away from both DSP columns and goes left to 1; column 4 is 3 away from 1 but 1
    // away from 5 and goes to 5.
    const struct {
        int x;
        int expected;
    } cases[] = {{0, 1}, {1, 1}, {3, 1}, {4, 5}, {6, 5}, {-1, 1}};
    // Must run before the columns are filled: all seven are still without cells, so there is no
    // DSP column to find.
    EXPECT_INTERNAL_ERROR(op->find_closest_dsp_column(3), "Could not find closest dsp column");
    // A column counts as a DSP column once it has cells. The two -1 values are the empty places
    // and the flag marks a DSP location.
    for (const size_t x : {1u, 5u}) op->m_dsp_floorplan[x].assign(2, {-1, -1, true});
    for (const auto& c : cases) EXPECT_EQ(op->find_closest_dsp_column(c.x), c.expected) << c.x;
}

// A pair shares a location only when its MACs may merge and their boxes are not disjoint;
// otherwise each MAC is placed alone.
TEST_F(TavroMacMergePhysical, APairSharesALocationOnlyWhenItsMacsMayMerge) {
    const int x = dsp_columns[0];
    const std::vector<int> rows = rows_of(x);
    ASSERT_GE(rows.size(), 2u);
    struct CASE {
        const char* name;
        bool other_clock;
        bool disjoint_boxes;
        bool shared;
    };
    const CASE cases[] = {
        {"compatible", false, false, true},
        {"on other clocks", true, false, false},
        {"in disjoint boxes", false, true, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        CDB_ATOM_NODE* a = placed_mac(std::string(c.name) + "a", x, rows[0]);
        CDB_ATOM_NODE* b = mac(std::string(c.name) + "b", c.other_clock ? atom(CDB_ATOM_TYPE_LCELL_COMB, "own_clk") : nullptr);
        // Both MACs want the same location, so only the merge rules can keep them apart.
        place_at(b, float(x), float(rows[0]));
        if (c.disjoint_boxes) {
            lock(a, x, rows[0], x, rows[0]);
            lock(b, x, rows[1], x, rows[1]);
        }
        auto op = physical_op();
        ASSERT_TRUE(op->gather_mac_info());
        // The result is true even when the MACs are placed apart: it reports that both found a
        // location, not that they share one.
        EXPECT_TRUE(op->find_placement_for_given_pair({op->node_of(a).index, op->node_of(b).index}));
        // Without this check, two unplaced MACs would both report (-1, -1) and look as if they
        // shared a cell.
        EXPECT_TRUE(op->node_of(a).placed && op->node_of(b).placed);
        EXPECT_EQ(op->cell_of(a) == op->cell_of(b), c.shared);
        facade.netlist.delete_node(a);
        facade.netlist.delete_node(b);
    }
}

// A single whose own column is full falls back to the leftmost column with room, at the row there
// nearest its analytic row (the lower one first). On a 3 x 3 grid written by hand: column 2 is
// full, column 0 holds a MAC at row 1, column 1 is empty.
TEST_F(TavroMacMergePhysical, ASingleOutOfRoomInItsColumnTakesTheLeftmostColumnWithRoom) {
    auto op = physical_op();
    op->m_num_cols = 3;
    op->m_num_rows = 3;
    op->m_dsp_floorplan.assign(3, std::vector<TAVRO_PHYSICAL_DSP_CELL>(3, {-1, -1, true}));
    // Five records, with index equal to position: 0 to 2 fill column 2, 3 sits in column 0, and 4
    // is the single to place.
    for (int i = 0; i < 5; ++i) {
        TAVRO_MAC_MERGE_NODE node;
        node.index = i;
        node.atom = mac("mac" + std::to_string(i));
        op->m_mac_atom_info.push_back(node);
    }
    for (int y = 0; y < 3; ++y) op->m_dsp_floorplan[2][size_t(y)].first_mac = y;
    op->m_dsp_floorplan[0][1].first_mac = 3;
    // Taken only after the last push, as growing the container could move the records and leave
    // the reference dangling.
    TAVRO_MAC_MERGE_NODE& single = op->m_mac_atom_info[4];
    single.apl_x = 2;
    single.apl_y = 1;
    // Exclusive placement matters here, since the fixture's MACs are on one clock and the single
    // might otherwise join one that is already placed.
    ASSERT_TRUE(op->find_placement_for_given_mac(single, true));
    // Column 1 is empty and nearer to column 2, yet column 0 wins as the leftmost with room. Row 1
    // is taken there, rows 0 and 2 are equally near, and the lower one is chosen.
    EXPECT_EQ(op->m_dsp_floorplan[0][0].first_mac, 4);
    EXPECT_TRUE(single.placed);
}

TEST_F(TavroMacMergePhysical, AMacWithoutAnalyticPositionIsPlacedFromTheFirstColumnAndRow) {
    CDB_ATOM_NODE* unplaced = mac("unplaced");
    auto op = physical_op();
    ASSERT_TRUE(op->gather_mac_info());
    // Without the position parameter the analytic column stays -1, which maps to the leftmost DSP
    // column.
    EXPECT_EQ(op->node_of(unplaced).apl_x, -1);
    ASSERT_TRUE(op->make_mergeable_pairs());
    ASSERT_TRUE(op->trial_placement());
    EXPECT_EQ(op->cell_of(unplaced), dsp_locations.front());
}

TEST_F(TavroMacMergePhysical, SingleMacsShareACellOnlyWhenNotExclusive) {
    const int x = dsp_columns[0];
    CDB_ATOM_NODE* first = placed_mac("first", x, rows_of(x)[0]);
    CDB_ATOM_NODE* second = placed_mac("second", x, rows_of(x)[0]);
    for (const bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive);
        // A new operation for each pass starts with an empty grid, while the two atoms stay the
        // same.
        auto op = physical_op();
        ASSERT_TRUE(op->gather_mac_info());
        ASSERT_TRUE(op->find_placement_for_given_mac(const_cast<TAVRO_MAC_MERGE_NODE&>(op->node_of(first)), exclusive));
        ASSERT_TRUE(op->find_placement_for_given_mac(const_cast<TAVRO_MAC_MERGE_NODE&>(op->node_of(second)), exclusive));
        EXPECT_EQ(op->cell_of(first) == op->cell_of(second), !exclusive);
    }
}

// A pair splits when three things hold: its distance is above the threshold, it is not chained,
// and fewer locations are in use than may be used.
TEST_F(TavroMacMergePhysical, PairsFartherThanTheThresholdSplitWhileLocationsAreToSpare) {
    const int x = dsp_columns[0];
    const std::vector<int> rows = rows_of(x);
    ASSERT_GE(rows.size(), 2u);
    struct CASE {
        const char* name;
        int row_distance;
        bool chained;
        int locations;  // -1: the device's
        bool split;
    };
    // The threshold is set to 3 below, so distance 3 stays together and 4 splits. In the last case
    // one location is in use and one is allowed, so there is no room to split.
    const CASE cases[] = {
        {"within the threshold", 3, false, -1, false},
        {"beyond it", 4, false, -1, true},
        {"chained", 4, true, -1, false},
        {"no location to spare", 4, false, 1, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        CDB_ATOM_NODE* a = placed_mac(std::string(c.name) + "a", x, rows[0]);
        // This is an analytic row and need not be a DSP row; only the distance to the partner
        // matters.
        CDB_ATOM_NODE* b = placed_mac(std::string(c.name) + "b", x, rows[0] + c.row_distance);
        if (c.chained) chain(b, DB_OPORT_MAC_SCANOUT, a, DB_PORT_MAC_SCANIN);
        auto op = physical_op();
        op->m_distance_threshold = 3;
        if (c.locations >= 0) op->m_num_dsp_locations = c.locations;
        ASSERT_TRUE(op->gather_mac_info());
        ASSERT_TRUE(op->make_mergeable_pairs());
        ASSERT_TRUE(op->trial_placement());
        // The pair has to share a cell before the split step, or finding it apart afterwards would
        // prove nothing.
        ASSERT_EQ(op->cell_of(a), op->cell_of(b));
        // The pair occupies one location so far. The step adds one for each pair it splits, which
        // gives 2 after a split.
        int count = 1;
        EXPECT_TRUE(op->spread_overlap_macs(count));
        EXPECT_EQ(op->cell_of(a) != op->cell_of(b), c.split);
        EXPECT_EQ(count, c.split ? 2 : 1);
        facade.netlist.delete_node(a);
        facade.netlist.delete_node(b);
    }
}

// The limit is checked when a column starts: a column started below it splits every far pair it
// holds, and may pass the limit.
TEST_F(TavroMacMergePhysical, AColumnStartedBelowTheLimitSplitsAllItsFarPairs) {
    const int x = dsp_columns[0];
    ASSERT_GE(rows_of(x).size(), 4u);
    // By row, the column pairs rows 0 and 4, then 5 and 9: both at distance 4.
    std::vector<CDB_ATOM_NODE*> macs;
    for (const int row : {0, 4, 5, 9}) macs.push_back(placed_mac("m" + std::to_string(row), x, row));
    auto op = physical_op();
    // The last MAC has analytic row 9, so the grid needs at least ten rows.
    ASSERT_GE(op->m_num_rows, 10);
    op->m_distance_threshold = 3;
    op->m_num_dsp_locations = 3;
    ASSERT_TRUE(op->gather_mac_info());
    ASSERT_TRUE(op->make_mergeable_pairs());
    ASSERT_TRUE(op->trial_placement());
    int count = 2;
    // The column starts with 2 locations in use, below the limit of 3. The first split makes it 3,
    // and the second still goes ahead and makes it 4.
    EXPECT_TRUE(op->spread_overlap_macs(count));
    EXPECT_EQ(count, 4);
    // A set drops repeated locations, so four entries mean that no two MACs share a cell.
    std::set<std::pair<int, int>> cells;
    for (const CDB_ATOM_NODE* m : macs) cells.insert(op->cell_of(m));
    EXPECT_EQ(cells.size(), 4u);
}

TEST_F(TavroMacMergePhysical, WithDensityEveryPairIsMerged) {
    const int x = dsp_columns[0];
    for (int i = 0; i < 4; ++i) placed_mac("m" + std::to_string(i), x, rows_of(x)[0]);
    cfg_set_value("tavro_mac_merge_for_density", "on");
    cfg_set_value("debug_msg", "on");
    EXPECT_TRUE(physical_op()->do_transformation());
    // Four MACs form two pairs, and each merged pair leaves one MAC in the netlist.
    EXPECT_EQ(macs_in_netlist(), 2);
    EXPECT_NE(debug_text().find("Using 2 DSP blocks whereas the total number of DSPs coming in is 4."), std::string::npos);
    EXPECT_EQ(recorded("FITCC_MAC_LOCATION_CHECK::work"), 1);
}

// The design is the same as in the density test; only the density option is left unset, so the
// difference in the result comes from that.
TEST_F(TavroMacMergePhysical, WithoutDensityEveryPairWithRoomSplits) {
    const int x = dsp_columns[0];
    for (int i = 0; i < 4; ++i) placed_mac("m" + std::to_string(i), x, rows_of(x)[0]);
    cfg_set_value("debug_msg", "on");
    EXPECT_TRUE(physical_op()->do_transformation());
    EXPECT_EQ(macs_in_netlist(), 4);
    EXPECT_NE(debug_text().find("Using 4 DSP blocks whereas the total number of DSPs coming in is 4."), std::string::npos);
}

TEST_F(TavroMacMergePhysical, TooFewLocationsFailBeforeAnyMerge) {
    const int x = dsp_columns[0];
    for (int i = 0; i < 3; ++i) placed_mac("m" + std::to_string(i), x, rows_of(x)[0]);
    // Even fully merged, three MACs need two locations, a pair and a single, so one location
    // cannot be enough.
    cfg_set_value("tavro_max_dsp_locations_to_use", "1");
    cfg_set_value("tavro_mac_merge_for_density", "on");
    EXPECT_FALSE(physical_op()->do_transformation());
    // The failure must come before the netlist is changed, so all three MACs are still there.
    EXPECT_EQ(macs_in_netlist(), 3);
    const std::vector<MSG_RECORD> records = msg_get_default_report()->records();
    // The fixture clears the report before each test, so the one record comes from this run.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, 184035u);
}

TEST_F(TavroMacMergePhysical, TheReportListsDistancesAndTheirStatistics) {
    const int x = dsp_columns[0];
    const std::vector<int> rows = rows_of(x);
    ASSERT_GE(rows.size(), 2u);
    // Two pairs: one at distance 1 and one at distance 5 (their analytic rows).
    CDB_ATOM_NODE* a = placed_mac("a", x, rows[0]);
    CDB_ATOM_NODE* b = placed_mac("b", x, rows[0] + 1);
    CDB_ATOM_NODE* c = placed_mac("c", x, rows[1]);
    CDB_ATOM_NODE* d = placed_mac("d", x, rows[1] + 5);
    (void)a, (void)b, (void)c, (void)d;
    const std::filesystem::path folder = test_temp_folder() / "physical_dump";
    std::filesystem::create_directories(folder);
    const std::filesystem::path previous = std::filesystem::current_path();
    // The dumps are written to the working directory, so it is switched before the dump and back
    // once both files are read.
    std::filesystem::current_path(folder);
    cfg_set_value("debug_msg", "on");
    auto op = physical_op();
    op->m_debug = true;
    ASSERT_TRUE(op->gather_mac_info());
    ASSERT_TRUE(op->make_mergeable_pairs());
    ASSERT_TRUE(op->trial_placement());
    op->dump_debug_info_to_file();
    const std::string report = physical_dump_text("tavro_physical_mac_merge_info.echo");
    const std::string placement = physical_dump_text("tavro_physical_mac_placement_dump.echo");
    std::filesystem::current_path(previous);
    // The distances are 1 and 5, so the worst is 5 and the average is (1 + 5) / 2 = 3. With an
    // even count the median is the upper of the two middle values, here 5.
    EXPECT_NE(report.find("Worst distance among all merged pairs: 5\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Average distance among all merged pairs: 3\n"), std::string::npos);
    EXPECT_NE(report.find("Median distance among all merged pairs: 5\n"), std::string::npos);
    // The searched text is 7 characters long, so finding it 7 before the end means the file ends
    // with it.
    EXPECT_EQ(placement.rfind("\t{ }\n]\n"), placement.size() - 7);
}

// The dumps of a 2 x 2 grid written by hand: column 0 holds a pair at row 0 and no DSP location
// at row 1; column 1 an empty location at row 0 and a single MAC at row 1.
struct TavroMacMergePhysicalDump : TavroMacMergePhysical {
    TavroMacMergePhysicalDump() {
        folder = test_temp_folder() / testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(folder);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
    }
    // Goes back to the old directory before the base classes take down the environment.
    ~TavroMacMergePhysicalDump() override { std::filesystem::current_path(previous); }

    std::filesystem::path folder;
    std::filesystem::path previous;
};

TEST_F(TavroMacMergePhysicalDump, TheGridListsPairsSinglesAndEmptyLocations) {
    CDB_ATOM_NODE* a = mac("a");
    CDB_ATOM_NODE* b = mac("b");
    CDB_ATOM_NODE* c = mac("c");
    auto op = physical_op();
    op->m_debug = true;
    op->m_num_cols = 2;
    op->m_num_rows = 2;
    // The records are filled by position, so the order of values matters. The second reads:
    // placed, mode 2, index 1, group 0, chain 3, and later analytic position (0, 2). The indices
    // 0, 1 and 2 are what the grid below refers to.
    op->m_mac_atom_info = {{true, 2, 0, 0, -1, -1, 0, 0, TAVRO_EMPTY_BOX, a},
                           {true, 2, 1, 0, 3, -1, 0, 2, TAVRO_EMPTY_BOX, b},
                           {true, -1, 2, 1, -1, -1, 1, 1, TAVRO_EMPTY_BOX, c}};
    // The grid is indexed by column and then row, while the dump prints a line for each row. The
    // empty location of column 1 therefore ends up on the first line, next to the pair.
    op->m_dsp_floorplan = {{{0, 1, true}, {-1, -1, false}}, {{-1, -1, true}, {2, -1, true}}};
    op->dump_debug_info_to_file();

    const std::string ia = std::to_string(a->get_id()), ib = std::to_string(b->get_id()), ic = std::to_string(c->get_id());
    const std::string report = physical_dump_text("tavro_physical_mac_merge_info.echo");
    // A pair prints both ids, an empty location "||", a single its id and "|", and a cell without
    // a DSP location "--". The distance is 2 because it is taken from the analytic rows 0 and 2,
    // not from the shared cell.
    const std::string grid = "\n\n----- Info on Floorplan Placement -----\n\n\n"
                             "\t0\t1\n"
                             "0\t" + ia + ", " + ib + "\t||\t\n"
                             "1\t--\t" + ic + ", |\t\n"
                             "\n"
                             "Distance between MAC " + ia + " and MAC " + ib + " is 2. \n"
                             "Worst distance among all merged pairs: 2\n"
                             "Average distance among all merged pairs: 2\n"
                             "Median distance among all merged pairs: 2\n";
    // Guards the substr below, which throws when the heading is not found.
    ASSERT_NE(report.find("\n\n----- Info on Floorplan Placement"), std::string::npos) << report;
    // The text is taken up to the end of the file, so extra lines after the statistics would fail
    // as well.
    EXPECT_EQ(report.substr(report.find("\n\n----- Info on Floorplan Placement")), grid);
    EXPECT_NE(report.find("MAC " + ib + ": b\n\tmode: 18x18 FULL\n\tplaced: YES\n\tx: 0, y: 2\n\tcompatible_group: 0\n\tchain_id: 3\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("MAC " + ic + ": c\n\tmode: Non Mergeable\n"), std::string::npos) << report;

    // A pair's two records share one separator; a single MAC's record is followed by its own.
    auto object = [](const std::string& atom_id, const char* name, const char* loc) {
        return "\t{\n\t\t\"id\" : " + atom_id + ",\n\t\t\"name\" : \"" + name + "\",\n\t\t\"loc\" : [" + loc + "]\n\t}\n";
    };
    EXPECT_EQ(physical_dump_text("tavro_physical_mac_placement_dump.echo"),
              "[\n" + object(ia, "a", "0, 0, 0") + "\t,\n" + object(ib, "b", "0, 0, 1") + object(ic, "c", "1, 1, 0") + "\t,\n" +
                  "\t{ }\n]\n");
}

TEST_F(TavroMacMergePhysicalDump, WithoutPairsTheReportEndsAfterTheGrid) {
    CDB_ATOM_NODE* a = mac("a");
    auto op = physical_op();
    op->m_debug = true;
    op->m_num_cols = 1;
    op->m_num_rows = 2;
    op->m_mac_atom_info = {{true, 2, 0, 0, -1, -1, 0, 0, TAVRO_EMPTY_BOX, a}};
    op->m_dsp_floorplan = {{{0, -1, true}, {-1, -1, true}}};
    cfg_set_value("debug_msg", "on");
    // Remembers how long the debug text is already, so the last check looks only at what the dump
    // adds.
    const size_t debug_before = debug_text().size();
    op->dump_debug_info_to_file();

    const std::string report = physical_dump_text("tavro_physical_mac_merge_info.echo");
    const size_t grid = report.find("\n\n----- Info on Floorplan Placement");
    ASSERT_NE(grid, std::string::npos) << report;
    // With no pairs there are no distances to take a worst, average or median of, so a blank line
    // after the grid ends the report.
    EXPECT_EQ(report.substr(grid), "\n\n----- Info on Floorplan Placement -----\n\n\n\t0\n0\t" + std::to_string(a->get_id()) + ", |\t\n1\t||\t\n\n");
    EXPECT_EQ(debug_text().find("distance among", debug_before), std::string::npos);
}

TEST_F(TavroMacMergePhysicalDump, AReportFileThatCannotBeOpenedCostsOnlyTheDump) {
    std::filesystem::create_directory("tavro_physical_mac_merge_info.echo");  // a folder cannot be opened as a file
    cfg_set_value("debug_msg", "on");
    auto op = physical_op();
    op->m_debug = true;
    op->dump_debug_info_to_file();
    // The placement dump stops after its opening bracket when the report cannot be written.
    EXPECT_EQ(physical_dump_text("tavro_physical_mac_placement_dump.echo"), "[\n");
    EXPECT_NE(debug_text().find("Error opening tavro_physical_mac_merge_info.echo"), std::string::npos);
}

}  // namespace
