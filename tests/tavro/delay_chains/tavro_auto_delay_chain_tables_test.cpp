/*
 * Checks the delay tables that the optimiser builds per chain type and the lookups made in them. A
 * test opens one real design, then overrides family, part, corners and chain types through the
 * probe, so many devices are covered without loading each. These overrides have to precede
 * build_tables, build_value and init_fdi_cell_delays, which work from them. A value holds four
 * rows, vertical rise and fall followed by horizontal rise and fall, with one column per corner.
 */
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_fdi_data.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "tavro_auto_delay_chain_fixture.h"
#include "test_support.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

using PROBE = TAVRO_AUTO_DELAY_CHAIN_OP_PROBE;

constexpr auto SLOW_CORNER = CUT_TIMING_MODEL_SLOW_HOT;
constexpr auto FAST_CORNER = CUT_TIMING_MODEL_FAST;
// The parts differ in speed, which the slow-corner formulas depend on.
constexpr DEV_PART_ENUM SPEED_6_PART = DEV_PART_ENUM(8041);
constexpr DEV_PART_ENUM SPEED_12_PART = DEV_PART_ENUM(8042);
constexpr DEV_PART_ENUM SPEED_16_PART = DEV_PART_ENUM(8852);

class TavroAutoDelayChainTables : public TAVRO_AUTO_DELAY_CHAIN_FIXTURE {
protected:
    // Gives a fresh optimiser with no tables built yet, so a case can change its inputs first.
    PROBE& open_tables() {
        open_auto(DEV_FAMILY_OBDANA);
        make_optimiser();
        return probe();
    }
    // The averaged FDI delay of the cell in the loaded slow model, picoseconds: rise and fall.
    static std::pair<int, int> averaged_fdi_ps(unsigned cell) {
        const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
        const auto model = FDI_TIMING_MODEL::get_timing_model(device->get_basic_info()->get_device_enum(), 0,
                                                              DMGR_UTILITY::get_loaded_timing_model_enum(0));
        const FDI_CELL_DELAY delay = model->get_cell_delay(cell, 0);
        const auto ps = [&](int edge) {
            // The mean of the two delays of an edge, turned from seconds into picoseconds and
            // rounded: 1.0e-10 and 1.2e-10 give 110.
            return int(std::lround((delay.get_delay(edge, 0, 0) + delay.get_delay(edge, 1, 0)) / 2 * 1e12));
        };
        return {ps(0), ps(3)};
    }
};

// (type, base family, speed, corner model, FDI present, setting) -> the four delays of corner 0.
TEST_F(TavroAutoDelayChainTables, DelayOfASettingPerFamilySpeedCornerAndFdiData) {
    // Delays do not simply grow with the speed number. Type 448 at setting 100 on family 29 gives
    // 375, 405 and 329 for speeds 6, 12 and 16, so one speed cannot be derived from another. Types
    // 430 and 431 need a formula when FDI data is absent, while 448 keeps its own step even with
    // the data loaded. A type without a formula yields 0 and no error.
    const struct {
        const char* label;
        int type;
        int base_family;
        DEV_PART_ENUM part;
        CUT_TIMING_MODEL corner;
        bool fdi;
        unsigned setting;
        int expected;  // every pad side and transition
    } cases[] = {
        {"448 off the B families, speed 12, slow", 448, 11, SPEED_12_PART, SLOW_CORNER, false, 10, 60},
        {"448 off the B families, speed 6", 448, 11, SPEED_6_PART, SLOW_CORNER, false, 100, 502},
        {"448 off the B families, speed 16", 448, 11, SPEED_16_PART, SLOW_CORNER, false, 100, 715},
        {"448 off the B families, fast", 448, 11, SPEED_12_PART, FAST_CORNER, false, 100, 223},
        {"448 on family 29, speed 6", 448, 29, SPEED_6_PART, SLOW_CORNER, false, 100, 375},
        {"448 on family 29, speed 12", 448, 29, SPEED_12_PART, SLOW_CORNER, false, 100, 405},
        {"448 on family 29, speed 16", 448, 29, SPEED_16_PART, SLOW_CORNER, false, 100, 329},
        {"448 on family 29 with FDI data keeps the step", 448, 29, SPEED_12_PART, FAST_CORNER, true, 100, 250},
        {"430 on family 50 without FDI, slow speed 12", 430, 50, SPEED_12_PART, SLOW_CORNER, false, 3, 265},
        {"430 on family 50 without FDI, fast", 430, 50, SPEED_12_PART, FAST_CORNER, false, 3, 164},
        {"431 off the B families without FDI, slow speed 6", 431, 11, SPEED_6_PART, SLOW_CORNER, false, 2, 186},
        {"446 at setting 0 with FDI", 446, 29, SPEED_12_PART, SLOW_CORNER, true, 0, 0},
        {"a type without a formula", 12, 29, SPEED_12_PART, SLOW_CORNER, false, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PROBE& p = open_tables();
        // Changes the family the formulas see; the design opened above stays on its own device.
        p.set_family(c.base_family, c.base_family);
        p.set_part(c.part);
        p.set_corners({c.corner});
        p.set_auto_chain_types({c.type});
        // Loaded after family, part, corners and types are set. Skipping it is how a case
        // exercises the formulas that work without FDI data.
        if (c.fdi) p.init_fdi_cell_delays();
        // The caller owns the value that build_value returns, so it is held here and freed with
        // each case.
        const std::unique_ptr<PROBE::VALUE> value(p.build_value(c.type, c.setting));
        for (int k = 0; k < 4; ++k) EXPECT_EQ(value->delays[k][0], c.expected) << "row " << k;
        close_optimiser();
    }
}

// With FDI data the full range of 430, 431 and 446 is the averaged FDI delay of their cell.
TEST_F(TavroAutoDelayChainTables, MaximumSettingWithFdiDataIsTheAveragedCellDelay) {
    // The three types map to cells in a different order than their numbers suggest: 430 to B, 431
    // to C and 446 to A.
    const struct {
        int type;
        unsigned cell;
    } cases[] = {{430, FDI_CELL_IO_DELAY_B}, {431, FDI_CELL_IO_DELAY_C}, {446, FDI_CELL_IO_DELAY_A}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        PROBE& p = open_tables();
        p.set_family(50, 50);
        p.set_corners({SLOW_CORNER});
        p.set_auto_chain_types({c.type});
        p.init_fdi_cell_delays();
        // 63 is the full range of these chains, so nothing is scaled down and the result has to
        // equal the averaged cell delay itself.
        const std::unique_ptr<PROBE::VALUE> value(p.build_value(c.type, 63));
        const auto [rise, fall] = averaged_fdi_ps(c.cell);
        // Rows 0 and 2 are the rises of the two pad sides and rows 1 and 3 the falls. FDI data
        // does not tell the sides apart, so each pair is equal.
        EXPECT_EQ(value->delays[0][0], rise);
        EXPECT_EQ(value->delays[2][0], rise);
        EXPECT_EQ(value->delays[1][0], fall);
        EXPECT_EQ(value->delays[3][0], fall);
        close_optimiser();
    }
}

TEST_F(TavroAutoDelayChainTables, WhichTypesGetTablesAndHowLong) {
    // The counts are table entries and not maximum settings. The 65 entries of type 19 under clock
    // delay control are settings 0 to 63 plus one extra entry in front, while the same type
    // without the control has 16. A type without settings still gets one entry, which differs from
    // having no table at all.
    const struct {
        const char* label;
        int family;
        int type;
        bool pll_chains;
        bool clk_delay_ctrl;
        int values;  // 0: no table
    } cases[] = {
        {"D1 on family 8", 8, 144, false, false, 17},
        {"D1 on family 12", 12, 144, false, false, 17},
        {"D1 on family 19", 19, 144, false, false, 17},
        {"D1 elsewhere", 29, 144, false, false, 16},
        {"fake PLL type with PLL chains off", 29, 414, false, false, 0},
        {"fake PLL type with PLL chains on", 29, 414, true, false, 32},
        {"phase shift never", 29, 418, true, false, 0},
        {"clock delay control", 29, 19, false, true, 65},
        {"DQS out without clock delay control", 29, 19, false, false, 16},
        {"a type without settings", 29, 999, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PROBE& p = open_tables();
        // The first family varies and the second stays 29, so the different lengths come from the
        // first alone.
        p.set_family(c.family, 29);
        p.set_chain_types({c.type});
        p.set_pll_delay_chains(c.pll_chains);
        p.set_clk_delay_ctrl(c.clk_delay_ctrl);
        p.build_tables();
        const PROBE::INFO* info = p.table(c.type);
        // Checks both directions: a table must be present when entries are expected and absent
        // when 0 is. Being fatal, it also stops the test before a wrong pointer is used.
        ASSERT_EQ(info != nullptr, c.values != 0);
        if (info) {
            EXPECT_EQ(int(info->values.size()), c.values);
        }
        close_optimiser();
    }
}

TEST_F(TavroAutoDelayChainTables, ClockDelayControlTableFromTheRootNodes) {
    PROBE& p = open_tables();
    // Two slow corners and a fast one: columns 0 and 1 must read the slow root node and column 2
    // the fast one.
    p.set_corners({SLOW_CORNER, CUT_TIMING_MODEL_SLOW_COLD, FAST_CORNER});
    p.set_chain_types({19});
    p.set_clk_delay_ctrl(true);
    p.build_tables();
    const PROBE::INFO* info = p.table(19);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->values.size(), 65u);
    // The first entry carries the marker setting 9999 and a fixed delay of -28 in each row and
    // corner. It shifts the others by one, so an index into this table is not the setting itself.
    EXPECT_EQ(info->values[0]->setting, 9999u);
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 3; ++i) EXPECT_EQ(info->values[0]->delays[k][i], -28);
    }
    const DTM_ROOT_NODE* slow = DMGR_UTILITY::retrieve_dtm_root_node_for_model(0);
    const DTM_ROOT_NODE* fast = DMGR_UTILITY::retrieve_dtm_root_node_for_model(1);
    // The first, second and last settings are compared, at indices 1, 2 and 64. The rows and
    // columns sampled below differ, which covers several transitions and all three corners.
    for (int s : {0, 1, 63}) {
        const PROBE::VALUE* value = info->values[size_t(s) + 1];
        EXPECT_EQ(value->setting, unsigned(s));
        EXPECT_EQ(value->delays[1][0], slow->get_delay_by_setting(562, s, 137, 0, 0, 0));
        EXPECT_EQ(value->delays[3][1], slow->get_delay_by_setting(562, s, 137, 0, 0, 0));
        EXPECT_EQ(value->delays[2][2], fast->get_delay_by_setting(562, s, 137, 0, 0, 0));
    }
    // Guards against a flat table: if the root node gave one delay for all settings, the
    // comparisons above would hold without proving that the setting is used.
    EXPECT_NE(info->values[64]->delays[0][0], info->values[1]->delays[0][0]);
}

// The smaller or larger transition delay of the pad's side; 0 for a setting the table lacks.
TEST_F(TavroAutoDelayChainTables, DelayLookUpBySideAndTransition) {
    PROBE& p = open_tables();
    CDB_ATOM_NODE* left = output_buffer("left");
    // This pin gets no location and is looked up in the vertical rows, while the left one is
    // constrained to the die's edge and uses the horizontal rows.
    CDB_ATOM_NODE* top = output_buffer("top");
    env()->get_design()->add_atom_location_constraint(
        left->get_id(), FMAIN_LOCATION_CONSTRAINT(FMAIN_LOCKED_CONSTRAINT(0, -1, 0, -1), FMAIN_CONSTRAINT_SOURCE_PIN_ASSIGNMENT),
        FMAIN_CONSTRAINT_SOURCE_PIN_ASSIGNMENT);
    p.set_corners({SLOW_CORNER});
    p.set_chain_types({430});
    p.build_tables();
    // Overwrites setting 2 after the tables are built, since building would replace the values.
    // Four distinct delays make it visible which row a lookup took.
    PROBE::VALUE* value = p.table(430)->values[2];
    const int32_t delays[4] = {50, 40, 70, 90};  // vertical rise, fall; horizontal rise, fall
    for (int k = 0; k < 4; ++k) value->delays[k][0] = delays[k];
    // On the top pin the vertical pair 50 and 40 gives 40 as the minimum and 50 as the maximum; on
    // the left pin 70 and 90 give 70 and 90. The smaller delay is the fall on one side and the
    // rise on the other, so a lookup tied to one transition would fail.
    const struct {
        CDB_ATOM_NODE* atom;
        unsigned setting;
        bool use_min;
        int expected;
    } cases[] = {
        {top, 2, true, 40}, {top, 2, false, 50}, {left, 2, true, 70}, {left, 2, false, 90}, {left, 99, false, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(p.dmf(430, c.setting, c.atom, c.use_min, 0), c.expected) << c.setting << c.use_min;
    // No table was built for type 12, and the lookup answers 0 as it does for an unknown setting.
    // A null atom is different: without it the pad side cannot be determined, so it is an internal
    // error.
    EXPECT_EQ(p.dmf(12, 0, top, false, 0), 0);
    EXPECT_INTERNAL_ERROR(p.dmf(430, 2, nullptr, false, 0), "atom is NULL!");
}

}  // namespace
