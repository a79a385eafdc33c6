// Pulse ranges per corner and the optimal borrow over the setup corners.
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_module_load.h"
#include "late_fixes/tavro_tbff_autoborrow.h"
#include "late_fixes/tavro_tbff_texts.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <string_view>

namespace {

// Base ranges (lower/upper ps) of kind 0 levels 0-2, then kind 1 levels 0-2.
constexpr TBFF_PULSE_ROW PULSE_ROWS[] = {
    {{{{{112, 149}, {144, 182}, {160, 197}}}, {{{130, 144}, {165, 179}, {181, 195}}}}},  // 0: 1_slow_900mv cold
    {{{{{101, 136}, {129, 165}, {144, 180}}}, {{{122, 136}, {154, 168}, {170, 184}}}}},  // 1: 1_slow_900mv hot
    {{{{{138, 179}, {179, 220}, {197, 238}}}, {{{161, 175}, {206, 220}, {224, 238}}}}},  // 2: 2_slow_850mv cold
    {{{{{114, 153}, {146, 185}, {163, 202}}}, {{{142, 157}, {179, 194}, {197, 212}}}}},  // 3: 2_slow_850mv hot
    {{{{{133, 177}, {172, 215}, {190, 234}}}, {{{146, 160}, {185, 200}, {202, 217}}}}},  // 4: 2_slow_900mv cold
    {{{{{118, 159}, {152, 193}, {169, 210}}}, {{{136, 150}, {171, 186}, {188, 203}}}}},  // 5: 2_slow_900mv hot
    {{{{{162, 209}, {210, 257}, {230, 278}}}, {{{195, 211}, {251, 267}, {271, 287}}}}},  // 6: 3_slow_850mv cold
    {{{{{128, 170}, {164, 207}, {182, 225}}}, {{{162, 179}, {206, 222}, {225, 242}}}}},  // 7: 3_slow_850mv hot
    {{{{{147, 196}, {191, 240}, {211, 259}}}, {{{155, 171}, {197, 213}, {215, 231}}}}},  // 8: 3_slow_900mv cold
    {{{{{131, 175}, {168, 213}, {187, 231}}}, {{{144, 159}, {181, 197}, {199, 215}}}}},  // 9: 3_slow_900mv hot
    {{{{{110, 145}, {141, 177}, {157, 192}}}, {{{128, 141}, {160, 173}, {175, 188}}}}},  // 10: vid cold
    {{{{{95, 128}, {122, 155}, {136, 169}}}, {{{111, 123}, {138, 150}, {152, 164}}}}},   // 11: vid hot
    {{{{{67, 92}, {86, 111}, {96, 121}}}, {{{78, 88}, {97, 106}, {107, 117}}}}},         // 12: kind 47 hot
    {{{{{75, 98}, {96, 119}, {107, 130}}}, {{{86, 94}, {107, 116}, {118, 126}}}}},       // 13: kind 47 cold
};
// These two rows have no entry in NAMED_PULSE_ROWS; the fallback in tbff_pulse_row reaches them by
// position. Inserting a row above them in PULSE_ROWS means moving both constants and the row
// numbers of the name table.
constexpr size_t KIND_47_HOT_ROW = 12;
constexpr size_t KIND_47_COLD_ROW = 13;
constexpr int32_t FALLBACK_MODEL_KIND = 47;

// Ties one corner name to an index into PULSE_ROWS, so that several names can share a row.
struct NAMED_PULSE_ROW {
    std::string_view name;
    size_t row;
};
// Names are compared whole, with no pattern matching. The -40c and 0c names share the cold row of
// their corner, the 100c and 110c names the hot one, and a name with another temperature goes to
// the fallback.
constexpr NAMED_PULSE_ROW NAMED_PULSE_ROWS[] = {
    {"1_slow_900mv_-40c", 0},  {"1_slow_900mv_0c", 0},   {"1_slow_900mv_100c", 1},  {"1_slow_900mv_110c", 1},
    {"2_slow_850mv_-40c", 2},  {"2_slow_850mv_0c", 2},   {"2_slow_850mv_100c", 3},  {"2_slow_850mv_110c", 3},
    {"2_slow_900mv_-40c", 4},  {"2_slow_900mv_0c", 4},   {"2_slow_900mv_100c", 5},  {"2_slow_900mv_110c", 5},
    {"3_slow_850mv_-40c", 6},  {"3_slow_850mv_0c", 6},   {"3_slow_850mv_100c", 7},  {"3_slow_850mv_110c", 7},
    {"3_slow_900mv_-40c", 8},  {"3_slow_900mv_0c", 8},   {"3_slow_900mv_100c", 9},  {"3_slow_900mv_110c", 9},
    {"1_slow_vid1_-40c", 10},  {"1_slow_vid1_0c", 10},   {"2_slow_vid2_-40c", 10},  {"2_slow_vid2_0c", 10},
    {"3_slow_vid3a_-40c", 10}, {"3_slow_vid3a_0c", 10},  {"1_slow_vid1_100c", 11},  {"1_slow_vid1_110c", 11},
    {"2_slow_vid2_100c", 11},  {"2_slow_vid2_110c", 11}, {"3_slow_vid3a_100c", 11}, {"3_slow_vid3a_110c", 11},
};

// The clamp has to come before the cast, because narrowing an out-of-range value first would
// already have lost it.
int32_t saturate_to_int32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// The name decides first: "2_slow_850mv_110c" gives row 3 whatever the kind and temperature are.
// Those two are looked at only when no name matches. The result refers into the constant table, so
// callers may keep it.
const TBFF_PULSE_ROW& tbff_pulse_row(std::string_view debug_string, int32_t model_kind, int32_t temperature_c) {
    for (const NAMED_PULSE_ROW& named : NAMED_PULSE_ROWS)
        if (named.name == debug_string) return PULSE_ROWS[named.row];
    // Temperatures from 1 to 99 match neither test and end in the internal error below, as does a
    // model of another kind whose name is unknown.
    if (model_kind == FALLBACK_MODEL_KIND) {
        if (temperature_c >= 100) return PULSE_ROWS[KIND_47_HOT_ROW];
        if (temperature_c <= 0) return PULSE_ROWS[KIND_47_COLD_ROW];
    }
    TAVRO_COMPONENT_INTERNAL_ERROR(TBFF_TEXT::SOURCE, TBFF_TEXT::UNEXPECTED_CORNER);
}

// Both bounds in 64 bits: option values far outside 0-100 saturate instead of overflowing.
TBFF_PULSE_RANGE tbff_guardbanded_range(TBFF_PULSE_RANGE base, int g_min, int g_max) {
    // The lower bound rounds down and the upper bound rounds up, so rounding can only widen the
    // range. With 10 percent on both sides, {112, 149} becomes {100, 164}: 10080 / 100 is cut to
    // 100, and (1490 + 14900 + 99) / 100 gives 164.
    const int64_t lower = int64_t{base.lower} * (100 - int64_t{g_min}) / 100;
    // Adding 99 before the division rounds a positive value up. With a guardband of 0 the bound
    // stays exact: (14900 + 99) / 100 is 149 again.
    const int64_t upper = (int64_t{base.upper} * g_max + 100 * int64_t{base.upper} + 99) / 100;
    return {saturate_to_int32(lower), saturate_to_int32(upper)};
}

// Stores the guardbanded copy of a row under corner, kind and level, the keys by which
// level_ranges and its callers look it up. The ranges are assigned, so when two models share an
// internal corner the later model's values stay.
void tbff_store_pulse_row(TBFF_PULSE_VALUES& values, const TDB_CORNER* corner, const TBFF_PULSE_ROW& row, int g_min,
                          int g_max) {
    TBFF_KIND_RANGES& kinds = values.insert(corner, TBFF_KIND_RANGES{}).first->value;
    for (unsigned kind = 0; kind < row.size(); ++kind) {
        TBFF_LEVEL_RANGES& levels = kinds.insert(kind, TBFF_LEVEL_RANGES{}).first->value;
        for (unsigned level = 0; level < row[kind].size(); ++level)
            levels.insert(level, TBFF_PULSE_RANGE{}).first->value = tbff_guardbanded_range(row[kind][level], g_min, g_max);
    }
}

// Must run before anything calls level_ranges, which fails for a corner that has no entry.
// Hold-only models are included here, because the hold side reads upper bounds for the same model
// list. One model without a matching row ends in the internal error.
void TBFF_OPTIMIZATION_HV::init_pulse_values() {
    const TAVRO_TBFF_OPTIONS& options = tavro_tbff_options();
    for (const TDB_TIMING_MODEL& model : m_timing_models) {
        const TBFF_PULSE_ROW& row = tbff_pulse_row(model.get_debug_string(), model.get_type(), model.get_temperature());
        tbff_store_pulse_row(m_pulse_values, m_corner_manager->get_internal_corner(model), row,
                             options.guardband_percentage_min, options.guardband_percentage_max);
    }
}

// Computes the borrow on the setup corners only. The database is switched to mode 1 for the
// calculation and left in mode 2 on return; the earlier mode is not restored, so a later step that
// needs another one sets it itself, as collect_hold_slacks does.
void TBFF_OPTIMIZATION_HV::compute_optimal_borrow() {
    m_db_mgr->set_mode(1);
    std::vector<TDB_TIMING_MODEL> setup_models;
    // The filter works on a copy, so m_timing_models keeps its hold-only corners for the hold
    // steps.
    std::copy_if(m_timing_models.begin(), m_timing_models.end(), std::back_inserter(setup_models),
                 [](const TDB_TIMING_MODEL& model) { return !model.is_hold_only(); });
    // The selection must come first: the calculation takes no corner list and works on whatever
    // analysis is set up.
    tbff_select_setup_analysis(setup_models);
    sta_compute_optimal_time_borrowing(false);
    m_db_mgr->set_mode(2);
    if (tavro_tbff_options().debug) tavro_debug(TBFF_TEXT::DONE_OPTIMAL_BORROW);
}
