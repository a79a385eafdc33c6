// The problem grid: sectors and their rectangles, devices that cannot be divided, capacities,
// spine-region and given cut lines, coarsening by cut priority and what it sets in the INI store.
#include "ccl/ccl_cfg_ini.h"
#include "tavro_part_fixture.h"
#include "test_support.h"

namespace {

using CUT = PARTITIONER::PROBLEM::CUT;
using CUT_INFO = PARTITIONER::PROBLEM::CUT_DETAILS;
using RECT = std::array<int32_t, 4>;
constexpr int X = PARTITIONER::PROBLEM::CUT_AXIS_X;
constexpr int Y = PARTITIONER::PROBLEM::CUT_AXIS_Y;

// The -1 stands for no constraint, so these keys match plain resource dimensions only.
TAVRO_PART::NODE_TYPE_DETAILS key(uint16_t type) { return {type, -1, TAVRO_PART::DETAIL_FIT_TYPE}; }

struct TavroPartProblem : PART_TEST {
    // Spine regions are switched off so that a problem holds only the cuts its test passes in. The
    // spine-region test turns them on again itself.
    void SetUp() override {
        PART_TEST::SetUp();
        cfg_set_value("tavro_part_load_spine_regions", "0");
    }
    // The problem of a device whose every cell holds one LCELL_COMB site.
    std::unique_ptr<PARTITIONER::PROBLEM> build(PART_STATE& s, const TAVRO_PART::CUT_LIST& cuts = {}) {
        // The probe is kept in a member so that its rectangles, maps and capacities can be read
        // after the build. A second call replaces it, and options have to be set before the call.
        part = std::make_unique<PART_PROBE>(s.state);
        return part->build_problem_initial(cuts);
    }
    std::unique_ptr<PART_PROBE> part;
};

TEST_F(TavroPartProblem, UnitDivisorsGiveOnePartPerCell) {
    PART_STATE s(3, 2);
    s.fill_cells({LCELL, LCELL, FF_LAB});
    const size_t mark = debug_text().size();
    const auto problem = build(s);
    ASSERT_NE(problem, nullptr);
    EXPECT_EQ(problem->get_num_parts(), 6);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const int32_t id = problem->get_part(x, y).get_id();
            // The cell map is row-major with the device width of 3 as its stride, so cell (1, 1)
            // is entry 4.
            EXPECT_EQ(part->m_fitdev_to_part_map[size_t(x + 3 * y)], id);
            // A rectangle holds first and last column, then first and last row, all inclusive.
            EXPECT_EQ(part->m_part_rects[size_t(id)], (RECT{x, x, y, y}));
        }
    const TAVRO_PART::NODE_TYPE_MAP expected{{key(LCELL), 2}, {key(FF_LAB), 1}};
    EXPECT_EQ(part->m_cell_capacity, expected);
    // With one cell per part, the part capacity equals the cell capacity.
    EXPECT_EQ(part->m_part_capacity, expected);
    const std::string text = debug_text().substr(mark);
    EXPECT_NE(text.find("Max resource counts per partition area:\n    Resource[FF:LAB]: 1\n    Resource[LCELL_COMB]: 2"),
              std::string::npos)
        << text;
}

TEST_F(TavroPartProblem, DivisorGroupsColumnsIntoSectors) {
    PART_STATE s(10, 1);
    cfg_set_value("tavro_part_sector_x_divisor", "4");
    const auto problem = build(s);
    ASSERT_EQ(problem->get_max_x(), 3);
    // Ten columns in groups of four make three sectors. The last is not dropped or widened but
    // holds just the two columns left, 8 and 9.
    EXPECT_EQ(part->m_part_rects, (std::vector<RECT>{{0, 3, 0, 0}, {4, 7, 0, 0}, {8, 9, 0, 0}}));
    EXPECT_EQ(part->m_fitdev_to_part_map, (std::vector<int32_t>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2}));
}

TEST_F(TavroPartProblem, DevicesThatCannotBeDivided) {
    const struct {
        const char* x_divisor;
        const char* y_divisor;
        int width;
        const char* text;
    } cases[] = {
        {"0", "1", 3, "FIT DEVICE cannot be divided in (0,2)"},
        {"-1", "1", 3, "FIT DEVICE cannot be divided in (0,2)"},
        {"1", "0", 3, "FIT DEVICE cannot be divided in (3,0)"},
        {"1", "1", 0, "FIT DEVICE cannot be divided in (0,2)"},
    };
    PART_STATE empty(0, 0);  // no cells: set up without an inverse map, and no grid
    part = std::make_unique<PART_PROBE>(empty.state);
    EXPECT_FALSE(empty.state.float_placement.xy_map_enabled);
    EXPECT_EQ(part->build_problem_initial({}), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        PART_STATE s(c.width, 2);
        cfg_set_value("tavro_part_sector_x_divisor", c.x_divisor);
        cfg_set_value("tavro_part_sector_y_divisor", c.y_divisor);
        // Debug output is off, yet the message is still expected, so it does not depend on the
        // debug level.
        cfg_set_value("tavro_part_debug", "0");
        part = std::make_unique<PART_PROBE>(s.state);
        const size_t mark = debug_text().size();
        EXPECT_EQ(part->build_problem_initial({}), nullptr);
        // The pair in the text is the sector grid: a divisor of 0 or below, or a width of 0, gives
        // no columns, hence (0,2) for two rows.
        EXPECT_NE(debug_text().find(c.text, mark), std::string::npos);
    }
}

TEST_F(TavroPartProblem, CapacityIsTheSmallestPositivePartTotal) {
    PART_STATE s(4, 1);
    s.set_cell(0, 0, {RAM});
    s.set_cell(1, 0, {RAM, LCELL});
    s.set_cell(3, 0, {RAM, RAM, RAM});
    cfg_set_value("tavro_part_sector_x_divisor", "2");
    build(s);
    // Columns 0 and 1 hold two RAMs and one LCELL, columns 2 and 3 three RAMs. RAM gives the
    // smaller total, 2. The second part's zero LCELLs are passed over, or that capacity would be
    // 0.
    EXPECT_EQ(part->m_part_capacity, (TAVRO_PART::NODE_TYPE_MAP{{key(RAM), 2}, {key(LCELL), 1}}));
}

TEST_F(TavroPartProblem, SpineRegionAndGivenCuts) {
    const struct {
        const char* option;
        int priority;
    } cases[] = {{"1", 1}, {"3", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        PART_STATE s(16, 4);
        // Each box adds a cut at its lower column and lower row: (0, 0), (12, 2) and (12, 0) give
        // columns 0 and 12 and rows 0 and 2. The option's value becomes the priority of these
        // cuts.
        s.state.device.regions = {{FIT::BOX{{0, 0}, {11, 3}}}, {FIT::BOX{{12, 2}, {15, 3}}, FIT::BOX{{12, 0}, {15, 1}}}};
        cfg_set_value("tavro_part_load_spine_regions", c.option);
        const CUT_INFO spine{-1, 0, 0.0, c.priority, true};
        const CUT_INFO given{-1, 0, 0.0, 9, true}, repeated{-1, 0, 0.0, 8, true};
        // The first entry for a position wins. Column 12 already has a spine cut and keeps its
        // priority, and row 5 keeps priority 9 over the repeated 8.
        const auto problem = build(s, {{CUT{12, X}, given}, {CUT{5, Y}, given}, {CUT{5, Y}, repeated}});
        const PARTITIONER::PROBLEM::CUT_TABLE expected{{CUT{2, Y}, spine}, {CUT{0, Y}, spine}, {CUT{5, Y}, given},
                                                       {CUT{0, X}, spine}, {CUT{12, X}, spine}};
        EXPECT_EQ(problem->get_cuts(), expected);
    }
}

TEST_F(TavroPartProblem, CoarseningByCutPriority) {
    // Cuts of priority 2 and above become the borders of the new parts; lower ones are dropped.
    cfg_set_value("tavro_part_chunk_by_cut_priority", "2");
    const CUT_INFO high{-1, 0, 0.0, 2, true}, low{-1, 0, 0.0, 1, true};
    {
        SCOPED_TRACE("8 rows, cuts at 3 (high) and 5 (low)");
        PART_STATE s(1, 8);
        s.fill_cells({LCELL});
        const auto problem = build(s, {{CUT{3, Y}, high}, {CUT{5, Y}, low}});
        EXPECT_EQ(problem->get_max_y(), 2);
        EXPECT_TRUE(problem->get_cuts().empty());
        EXPECT_EQ(part->m_part_rects, (std::vector<RECT>{{0, 0, 0, 2}, {0, 0, 3, 7}}));
        // The chunks hold 3 and 5 rows of one LCELL each, so the smaller total, 3, is the
        // capacity.
        EXPECT_EQ(part->m_part_capacity, (TAVRO_PART::NODE_TYPE_MAP{{key(LCELL), 3}}));
    }
    {
        SCOPED_TRACE("a high cut at row 0 leaves chunk 0 without cells");
        PART_STATE s(1, 4);
        s.fill_cells({LCELL});
        const auto problem = build(s, {{CUT{0, Y}, high}, {CUT{3, Y}, high}});
        EXPECT_EQ(problem->get_max_y(), 3);
        // A cut at row 0 starts chunk 1 at once, so chunk 0 keeps its index but has no cells, and
        // its rectangle is all -1. It does not pull the capacity down to 0; the single row of the
        // last chunk sets it to 1.
        EXPECT_EQ(part->m_part_rects, (std::vector<RECT>{{-1, -1, -1, -1}, {0, 0, 0, 2}, {0, 0, 3, 3}}));
        EXPECT_EQ(part->m_part_capacity, (TAVRO_PART::NODE_TYPE_MAP{{key(LCELL), 1}}));
    }
    {
        SCOPED_TRACE("divisor 4, a high cut at sector column 1");
        PART_STATE s(12, 1);
        cfg_set_value("tavro_part_sector_x_divisor", "4");
        // The cut position counts sectors, not cells. Sector column 1 starts at cell 4, so sectors
        // 1 and 2 merge into columns 4 to 11.
        build(s, {{CUT{1, X}, high}});
        EXPECT_EQ(part->m_part_rects, (std::vector<RECT>{{0, 3, 0, 0}, {4, 11, 0, 0}}));
        EXPECT_EQ(part->m_fitdev_to_part_map, (std::vector<int32_t>{0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}));
    }
}

TEST_F(TavroPartProblem, CoarseningGivesTheEngineOptionBackAtCleanup) {
    cfg_set_value("tavro_part_chunk_by_cut_priority", "1");
    // The earlier value can be empty, zero or another number, and each has to come back exactly.
    for (const char* before : {"", "0", "5"}) {
        SCOPED_TRACE(before);
        cfg_set_value("part_solve_drop_cut_prio_below", before);
        PART_STATE s(1, 4);
        build(s, {{CUT{2, Y}, CUT_INFO{-1, 0, 0.0, 2, true}}});
        // While the coarsened problem is in use the engine's own option is forced to -1, and the
        // earlier value returns only with cleanup().
        EXPECT_EQ(cfg_get_value("part_solve_drop_cut_prio_below"), "-1");
        part->cleanup();
        // An option that was empty before ends up unset, not set to an empty text.
        EXPECT_EQ(cfg_is_set("part_solve_drop_cut_prio_below"), *before != '\0');
        EXPECT_EQ(cfg_get_value("part_solve_drop_cut_prio_below"), before);
    }
}

}  // namespace
