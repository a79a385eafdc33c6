// Pulse ranges per corner: the table rows by model, the guardband arithmetic and what the
// family-50 object stores for the corners it analyses.
#include "late_fixes/tavro_tbff_autoborrow.h"
#include "tavro_tbff_fixture.h"
#include "test_support.h"

#include <climits>

namespace {

using ROW = TBFF_PULSE_ROW;

// The ranges at the default guardbands (lower -3 %, upper +1 % rounded up).
constexpr ROW V1_900_COLD{{{{{108, 151}, {139, 184}, {155, 199}}}, {{{126, 146}, {160, 181}, {175, 197}}}}};
// At 100 and 110 degrees a model takes its HOT row, at -40 and 0 its COLD row. In each pair below,
// all HOT bounds are lower than the COLD ones, so a lookup that swaps the two temperatures fails
// on every entry.
constexpr ROW V1_900_HOT{{{{{97, 138}, {125, 167}, {139, 182}}}, {{{118, 138}, {149, 170}, {164, 186}}}}};
// The first index is the kind, 0 or 1, and the second the level, 0 to 2; a range is its lower,
// then its upper bound. The 850 mV and 900 mV models have rows of their own.
constexpr ROW V2_850_COLD{{{{{133, 181}, {173, 223}, {191, 241}}}, {{{156, 177}, {199, 223}, {217, 241}}}}};
constexpr ROW V2_850_HOT{{{{{110, 155}, {141, 187}, {158, 205}}}, {{{137, 159}, {173, 196}, {191, 215}}}}};
constexpr ROW V2_900_COLD{{{{{129, 179}, {166, 218}, {184, 237}}}, {{{141, 162}, {179, 202}, {195, 220}}}}};
constexpr ROW V2_900_HOT{{{{{114, 161}, {147, 195}, {163, 213}}}, {{{131, 152}, {165, 188}, {182, 206}}}}};
constexpr ROW V3_850_COLD{{{{{157, 212}, {203, 260}, {223, 281}}}, {{{189, 214}, {243, 270}, {262, 290}}}}};
constexpr ROW V3_850_HOT{{{{{124, 172}, {159, 210}, {176, 228}}}, {{{157, 181}, {199, 225}, {218, 245}}}}};
constexpr ROW V3_900_COLD{{{{{142, 198}, {185, 243}, {204, 262}}}, {{{150, 173}, {191, 216}, {208, 234}}}}};
constexpr ROW V3_900_HOT{{{{{127, 177}, {162, 216}, {181, 234}}}, {{{139, 161}, {175, 199}, {193, 218}}}}};
// The vid1, vid2 and vid3a models share this row when cold and the next one when hot, whatever the
// leading number in their name.
constexpr ROW VID_COLD{{{{{106, 147}, {136, 179}, {152, 194}}}, {{{124, 143}, {155, 175}, {169, 190}}}}};
constexpr ROW VID_HOT{{{{{92, 130}, {118, 157}, {131, 171}}}, {{{107, 125}, {133, 152}, {147, 166}}}}};
// These two rows are reached through kind 47 and the temperature, for names that have no row of
// their own.
constexpr ROW KIND_47_HOT{{{{{64, 93}, {83, 113}, {93, 123}}}, {{{75, 89}, {94, 108}, {103, 119}}}}};
constexpr ROW KIND_47_COLD{{{{{72, 99}, {93, 121}, {103, 132}}}, {{{83, 95}, {103, 118}, {114, 128}}}}};

// Turns a base row from the table into the form of the constants above. A base range of {67, 92}
// gives 67 * 0.97 = 64.99, cut to 64, and 92 * 1.01 = 92.92, raised to 93, which is the first
// range of KIND_47_HOT.
ROW at_default_guardbands(const ROW& base) {
    ROW row{};
    for (size_t kind = 0; kind < 2; ++kind)
        for (size_t level = 0; level < 3; ++level) row[kind][level] = tbff_guardbanded_range(base[kind][level], 3, 1);
    return row;
}

// The lookup returns base ranges without guardbands, so its result is widened here before the
// comparison. A failure can therefore come from the table or from the guardband arithmetic; the
// saturation test below checks the arithmetic alone.
TEST(TavroTbffPulseValues, EachModelTakesItsRowAtTheDefaultGuardbands) {
    const struct {
        const char* name;
        int32_t kind;
        int32_t temperature;
        // A reference is enough, as the rows are constants at namespace scope and outlive the
        // table.
        const ROW& expected;
    } cases[] = {
        {"1_slow_900mv_-40c", 0, -40, V1_900_COLD},  {"1_slow_900mv_0c", 0, 0, V1_900_COLD},
        {"1_slow_900mv_100c", 0, 100, V1_900_HOT},   {"1_slow_900mv_110c", 0, 110, V1_900_HOT},
        {"2_slow_850mv_-40c", 0, -40, V2_850_COLD},  {"2_slow_850mv_0c", 0, 0, V2_850_COLD},
        {"2_slow_850mv_100c", 0, 100, V2_850_HOT},   {"2_slow_850mv_110c", 0, 110, V2_850_HOT},
        {"2_slow_900mv_-40c", 0, -40, V2_900_COLD},  {"2_slow_900mv_0c", 0, 0, V2_900_COLD},
        {"2_slow_900mv_100c", 0, 100, V2_900_HOT},   {"2_slow_900mv_110c", 0, 110, V2_900_HOT},
        {"3_slow_850mv_-40c", 0, -40, V3_850_COLD},  {"3_slow_850mv_0c", 0, 0, V3_850_COLD},
        {"3_slow_850mv_100c", 0, 100, V3_850_HOT},   {"3_slow_850mv_110c", 0, 110, V3_850_HOT},
        {"3_slow_900mv_-40c", 0, -40, V3_900_COLD},  {"3_slow_900mv_0c", 0, 0, V3_900_COLD},
        {"3_slow_900mv_100c", 0, 100, V3_900_HOT},   {"3_slow_900mv_110c", 0, 110, V3_900_HOT},
        {"1_slow_vid1_-40c", 0, -40, VID_COLD},      {"1_slow_vid1_0c", 0, 0, VID_COLD},
        {"2_slow_vid2_-40c", 0, -40, VID_COLD},      {"2_slow_vid2_0c", 0, 0, VID_COLD},
        {"3_slow_vid3a_-40c", 0, -40, VID_COLD},     {"3_slow_vid3a_0c", 0, 0, VID_COLD},
        {"1_slow_vid1_100c", 0, 100, VID_HOT},       {"1_slow_vid1_110c", 0, 110, VID_HOT},
        {"2_slow_vid2_100c", 0, 100, VID_HOT},       {"2_slow_vid2_110c", 0, 110, VID_HOT},
        {"3_slow_vid3a_100c", 0, 100, VID_HOT},      {"3_slow_vid3a_110c", 0, 110, VID_HOT},
        // The name decides before the kind.
        {"2_slow_900mv_0c", 47, 100, V2_900_COLD},
        // Other models of kind 47 by temperature.
        {"MIN_fast_900mv_100c", 47, 100, KIND_47_HOT}, {"MIN_fast_900mv_125c", 47, 125, KIND_47_HOT},
        {"MIN_fast_900mv_0c", 47, 0, KIND_47_COLD},    {"MIN_fast_900mv_-40c", 47, -40, KIND_47_COLD},
    };
    for (const auto& c : cases)
        EXPECT_EQ(at_default_guardbands(tbff_pulse_row(c.name, c.kind, c.temperature)), c.expected) << c.name;
}

// Temperatures are matched exactly for kind 47: 0 and 100 have a row, while their neighbours 1 and
// 99 are refused instead of being taken to the nearest one. With kind 0 the name must match as a
// whole, so the 85c name fails although other 2_slow_900mv models have rows and the temperature
// passed is 0.
TEST(TavroTbffPulseValues, AModelWithoutARowIsAnInternalError) {
    const struct {
        const char* name;
        int32_t kind;
        int32_t temperature;
    } cases[] = {{"MIN_fast_900mv_25c", 47, 25}, {"MIN_fast_900mv_1c", 47, 1}, {"MIN_fast_900mv_99c", 47, 99},
                 {"4_slow_900mv_100c", 0, 100}, {"2_slow_900mv_85c", 0, 0}};
    for (const auto& c : cases)
        EXPECT_INTERNAL_ERROR(tbff_pulse_row(c.name, c.kind, c.temperature),
                              "Unexpected corner when computing optimal borrow values");
}

TEST(TavroTbffPulseValues, GuardbandsWidenTheRangeAndExtremeValuesSaturate) {
    const struct {
        TBFF_PULSE_RANGE base;
        // Percentages of the bound itself: g_min is taken off the lower bound and g_max added to
        // the upper one, so negative values narrow the range. With -100 for both, 112 doubles to
        // 224 and 149 drops to 0, and the crossed range is returned as it is.
        int g_min, g_max;
        TBFF_PULSE_RANGE expected;
    } cases[] = {
        {{112, 149}, 0, 0, {112, 149}},
        {{112, 149}, 3, 1, {108, 151}},
        {{101, 136}, 150, 0, {-50, 136}},  // -50.5 rounded toward zero
        {{112, 149}, 200, 0, {-112, 149}},
        {{112, 149}, -100, -100, {224, 0}},
        {{112, 149}, 101, 101, {-1, 300}},  // -1.12 toward zero; 299.49 rounded up
        {{112, 149}, 100'000'000, 100'000'000, {-111'999'888, 149'000'149}},
        {{112, 149}, INT_MIN, INT_MIN, {INT32_MAX, INT32_MIN}},
        {{112, 149}, INT_MAX, INT_MAX, {INT32_MIN, INT32_MAX}},
    };
    // The INT_MIN and INT_MAX cases need arithmetic wider than 32 bits: 112 * (1 + 21474836.48) is
    // about 2.4 billion, above INT32_MAX, and has to be clamped instead of wrapping.
    for (const auto& c : cases)
        EXPECT_EQ(tbff_guardbanded_range(c.base, c.g_min, c.g_max), c.expected) << c.g_min << " " << c.g_max;
}

TEST(TavroTbffPulseValues, TheLaterRowOfOneCornerWins) {
    // The map is keyed by the address of the corner, so the corner is declared before the map and
    // outlives it.
    const TDB_CORNER corner(0, TDB_TIMING_MODEL());
    TBFF_PULSE_VALUES values;
    // Guardbands of 0 store the base ranges unchanged, so the expectations below are table values.
    tbff_store_pulse_row(values, &corner, tbff_pulse_row("1_slow_900mv_0c", 0, 0), 0, 0);
    tbff_store_pulse_row(values, &corner, tbff_pulse_row("MIN_fast_900mv_100c", 47, 100), 0, 0);
    ASSERT_EQ(values.size(), 1u);
    // Had the first row stayed, this would be {112, 149}. The next line looks at the last entry of
    // the other kind, to show that the whole row was replaced.
    EXPECT_EQ(values.at(&corner).at(0).at(0), (TBFF_PULSE_RANGE{67, 92}));
    EXPECT_EQ(values.at(&corner).at(1).at(2), (TBFF_PULSE_RANGE{107, 117}));
}

class TavroTbffCornerPulses : public TAVRO_TBFF_FIXTURE {};

// The family-50 object fills the ranges of every corner it analyses, the hold-only one included,
// with the guardbands read at load.
TEST_F(TavroTbffCornerPulses, TheFamily50ObjectStoresTheRangesOfEachAnalysedCorner) {
    // The options must be set before the object is built. At 0 the stored ranges equal the table
    // rows, which lets the loop below compare them directly.
    reload_module_with({{"tavro_tbff_guardband_percentage_min", "0"}, {"tavro_tbff_guardband_percentage_max", "0"}});
    open_run();
    const TBFF_OPTIMIZATION_HV optimization(env());
    ASSERT_EQ(optimization.timing_models().size(), 3u);
    // Translates a timing model into the internal corner whose address is the key of the stored
    // values.
    const TDB_CORNER_MANAGER* corners = optimization.netlist()->get_corner_manager();
    const TBFF_PULSE_VALUES& values = optimization.pulse_values();
    // Three entries for three models: no two models share a corner, and no corner is stored beyond
    // those analysed.
    ASSERT_EQ(values.size(), 3u);
    for (const TDB_TIMING_MODEL& model : optimization.timing_models()) {
        const TBFF_PULSE_ROW& row = tbff_pulse_row(model.get_debug_string(), model.get_type(), model.get_temperature());
        for (unsigned kind = 0; kind < 2; ++kind)
            for (unsigned level = 0; level < 3; ++level)
                EXPECT_EQ(values.at(corners->get_internal_corner(model)).at(kind).at(level), row[kind][level])
                    << model.get_debug_string();
    }
    // The position in the list is an assumption about the fixture, so the next line stops the test
    // if another model stands there.
    const TDB_TIMING_MODEL& hold_only = optimization.timing_models()[1];
    ASSERT_TRUE(hold_only.is_hold_only());
    // The loop takes its expectation from the same lookup as the object and would miss a wrong
    // row; this literal would not. At the default guardbands {75, 98} becomes {72, 99}, the first
    // range of KIND_47_COLD.
    EXPECT_EQ(values.at(corners->get_internal_corner(hold_only)).at(0).at(0), (TBFF_PULSE_RANGE{75, 98}));
}

}  // namespace
