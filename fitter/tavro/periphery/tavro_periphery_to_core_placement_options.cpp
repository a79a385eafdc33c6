/*
 * Supplies the tuning values of the placement from INI settings, falling back to built-in
 * defaults. The set is read during static initialisation and kept as one constant copy that
 * tavro_p2c_options hands out by reference. tavro_read_p2c_options can also be called directly,
 * and then gives a fresh reading without altering that copy.
 */
#include "periphery/tavro_periphery_to_core_placement_options.h"

#include "ccl/ccl_cfg_ini.h"
#include "frame/tavro_debug.h"
#include "periphery/tavro_periphery_to_core_placement_texts.h"

namespace {

constexpr int P2C_DEFAULT_GUARDBAND = 150;
constexpr int P2C_DEFAULT_PERCENTAGE = 10;
constexpr int P2C_DEFAULT_GRANULARITY_SMALL = 150;
constexpr int P2C_DEFAULT_GRANULARITY_LARGE = 500;
constexpr int P2C_DEFAULT_EFFORT_LEVEL = 5;

// A band width divides the slack range, so it must be positive.
int read_p2c_granularity(const char* name, int default_value) {
    const int value = cfg_get_int_value(name, default_value);
    // A setting of 0 for the small granularity, for instance, yields 150.
    if (value >= 1) return value;
    tavro_debug(P2C_TEXT::BAD_GRANULARITY, name, value, default_value);
    return default_value;
}

float read_p2c_fraction(const char* name) {
    // A setting of 25 becomes 0.25; the integer read limits the choice to whole percentages.
    return static_cast<float>(cfg_get_int_value(name, P2C_DEFAULT_PERCENTAGE)) / 100.0f;
}

// Runs as dynamic initialisation; the defaults it needs are constexpr and so already have their
// values.
const TAVRO_P2C_OPTIONS g_options_at_load = tavro_read_p2c_options();

}  // namespace

TAVRO_P2C_OPTIONS tavro_read_p2c_options() {
    // Values are matched to fields by position, so this list must keep the order of the struct's
    // members.
    return {
        cfg_get_int_value("p2c_window_absolute_guardband_min", P2C_DEFAULT_GUARDBAND),
        cfg_get_int_value("p2c_window_absolute_guardband_max", P2C_DEFAULT_GUARDBAND),
        cfg_get_int_value("c2p_window_absolute_guardband_min", P2C_DEFAULT_GUARDBAND),
        cfg_get_int_value("c2p_window_absolute_guardband_max", P2C_DEFAULT_GUARDBAND),
        read_p2c_fraction("p2c_windows_relative_guardband_min_percentage"),
        read_p2c_fraction("p2c_windows_relative_guardband_max_percentage"),
        read_p2c_granularity("p2c_grouping_granularity_small", P2C_DEFAULT_GRANULARITY_SMALL),
        read_p2c_granularity("p2c_grouping_granularity_large", P2C_DEFAULT_GRANULARITY_LARGE),
        cfg_get_int_value("p2c_effort_level", P2C_DEFAULT_EFFORT_LEVEL),
    };
}

const TAVRO_P2C_OPTIONS& tavro_p2c_options() { return g_options_at_load; }
