/*
 * Fills the partitioner's option struct and the list of edge weights from the INI settings,
 * replacing values outside their range by defaults. One table ties each option name to a struct
 * member, a default and a range; a second lists the edge classes. tavro_part_read_options walks
 * both: read_option picks the reader by the member's type, and the numeric readers and the edge
 * weights all pass through checked, which asks in_range and logs a rejected value. The debug level
 * must be read before the weights, since it decides whether their overrides are logged.
 */
#include "partitioner/tavro_part_options.h"

#include "ccl/ccl_cfg_ini.h"
#include "frame/tavro_debug.h"
#include "legality/legality_lab.h"

#include <cmath>

namespace {

using O = TAVRO_PART_OPTIONS;
using R = TAVRO_PART_OPTION_RANGE;

// The table holds a pointer to this function, so the ALE count is asked for when the option is
// read and not while the table is being initialised.
int lab_ales() { return LBLK_LAB::get_num_ales_per_lab(); }

// Integers are tested as doubles too, which hold any 32-bit int exactly. The finite test comes
// first, so even ANY rejects NaN and infinity.
bool in_range(double value, R range) {
    if (!std::isfinite(value)) return false;
    switch (range) {
        case R::ANY: return true;
        case R::NOT_NEGATIVE: return value >= 0;
        case R::AT_LEAST_ONE: return value >= 1;
        case R::PERCENTILE: return value >= 0 && value < 1;
        case R::CRITICALITY: return value > 0 && value <= 1;
        case R::METHOD_0_1: return value == 0 || value == 1;
        case R::METHOD_0_2: return value == 0 || value == 1 || value == 2;
    }
    return false;
}

// Fetches the setting again as text, so that the log shows what the user wrote and not the
// converted number.
void report_out_of_range(const char* name, const std::string& fallback) {
    tavro_debug("Option %s: value \"%s\" is out of range; using the default %s", name, cfg_get_value(name).c_str(),
                fallback.c_str());
}

// The fallback is returned without a range check of its own, so a default in the table has to
// satisfy its own range. Value and fallback must have the same type, int or double, for T to be
// deduced.
template <typename T>
T checked(const char* name, T value, T fallback, R range) {
    if (in_range(double(value), range)) return value;
    report_out_of_range(name, tavro_format("%g", double(fallback)));
    return fallback;
}

// The type of the member pointer selects the reader, so changing a field's type in the struct also
// changes how its option is parsed. Defaults are stored as double and cut to int for int fields.
// For the string field the default is empty, and the row's number and range are not used.
void read_option(const TAVRO_PART_OPTION& option, TAVRO_PART_OPTIONS& options) {
    const double fallback = option.computed_default ? option.computed_default() : option.default_value;
    if (auto* field = std::get_if<int O::*>(&option.field)) {
        options.*(*field) = tavro_part_read_int(option.name, int(fallback), option.range);
    } else if (auto* field = std::get_if<double O::*>(&option.field)) {
        options.*(*field) = tavro_part_read_double(option.name, fallback, option.range);
    } else {
        options.*std::get<std::string O::*>(option.field) = cfg_get_value(option.name, "");
    }
}

}  // namespace

int tavro_part_read_int(const char* name, int fallback, TAVRO_PART_OPTION_RANGE range) {
    return checked(name, cfg_get_int_value(name, fallback), fallback, range);
}

double tavro_part_read_double(const char* name, double fallback, TAVRO_PART_OPTION_RANGE range) {
    return checked(name, cfg_get_double_value(name, fallback), fallback, range);
}

// The debug row must stay at index 0, because tavro_part_read_options reads that row separately
// and starts its loop at 1. A new row needs the array size raised here and in the header: with too
// few rows the array still compiles, but ends in an entry with a null name.
const std::array<TAVRO_PART_OPTION, 38> TAVRO_PART_OPTION_TABLE{{
    {"tavro_part_debug", &O::debug, 1, nullptr, R::ANY},
    {"tavro_part_target_util_ale", &O::target_util_ale, 1.0, nullptr, R::ANY},
    {"tavro_part_target_util_default", &O::target_util_default, 1.0, nullptr, R::ANY},
    {"tavro_part_target_util_dsp", &O::target_util_dsp, 1.0, nullptr, R::ANY},
    {"tavro_part_target_util_ff", &O::target_util_ff, 0.94, nullptr, R::ANY},
    {"tavro_part_target_util_lut", &O::target_util_lut, 0.94, nullptr, R::ANY},
    {"tavro_part_target_util_lab", &O::target_util_lab, 1.0, nullptr, R::ANY},
    {"tavro_part_target_util_ram", &O::target_util_ram, 1.0, nullptr, R::ANY},
    {"tavro_part_cell_bloating_meth", &O::cell_bloating_meth, 1, nullptr, R::ANY},
    {"tavro_part_chunk_by_cut_priority", &O::chunk_by_cut_priority, 0, nullptr, R::ANY},
    {"tavro_part_clock_cap", &O::clock_cap, 99, nullptr, R::ANY},
    {"tavro_part_exit_at_end", &O::exit_at_end, 0, nullptr, R::ANY},
    {"tavro_part_fail_if_not_success", &O::fail_if_not_success, 1, nullptr, R::ANY},
    {"tavro_part_fanout_limit", &O::fanout_limit, 5000, nullptr, R::NOT_NEGATIVE},
    {"tavro_part_load_constraints", &O::load_constraints, 1, nullptr, R::ANY},
    {"tavro_part_cuts_file", &O::cuts_file, 0, nullptr, R::ANY},
    {"tavro_part_load_spine_regions", &O::load_spine_regions, 1, nullptr, R::ANY},
    {"tavro_part_merge_carry_chains", &O::merge_carry_chains, 0, nullptr, R::ANY},
    {"tavro_part_merge_dsp_chains", &O::merge_dsp_chains, 1, nullptr, R::ANY},
    {"tavro_part_num_ale_per_lab", &O::num_ale_per_lab, 0, lab_ales, R::AT_LEAST_ONE},
    {"tavro_part_num_ff_per_ale", &O::num_ff_per_ale, 4, nullptr, R::AT_LEAST_ONE},
    {"tavro_part_num_lut_per_ale", &O::num_lut_per_ale, 2, nullptr, R::AT_LEAST_ONE},
    {"tavro_part_observe_ales", &O::observe_ales, 1, nullptr, R::ANY},
    {"tavro_part_print_hier", &O::print_hier, 0, nullptr, R::ANY},
    {"tavro_part_print_stats", &O::print_stats, 1, nullptr, R::ANY},
    {"tavro_part_relax_capacities", &O::relax_capacities, 0, nullptr, R::ANY},
    {"tavro_part_sector_x_divisor", &O::sector_x_divisor, 1, nullptr, R::ANY},
    {"tavro_part_sector_y_divisor", &O::sector_y_divisor, 1, nullptr, R::ANY},
    {"tavro_part_timing_crit_method", &O::timing_crit_method, 1, nullptr, R::METHOD_0_1},
    {"tavro_part_timing_history_wt", &O::timing_history_wt, 0.5, nullptr, R::ANY},
    {"tavro_part_timing_slack_perc", &O::timing_slack_perc, 0.1, nullptr, R::PERCENTILE},
    {"tavro_part_timing_sr_exp", &O::timing_sr_exp, 6.0, nullptr, R::NOT_NEGATIVE},
    {"tavro_part_timing_target_crit", &O::timing_target_crit, 0.01, nullptr, R::CRITICALITY},
    {"tavro_part_timing_wt_method", &O::timing_wt_method, 2, nullptr, R::METHOD_0_2},
    {"tavro_part_treat_trp_as_ale", &O::treat_trp_as_ale, 0, nullptr, R::ANY},
    {"tavro_part_update_placement", &O::update_placement, 1, nullptr, R::ANY},
    {"tavro_part_use_nzero_occ", &O::use_nzero_occ, 1, nullptr, R::ANY},
    {"tavro_part_use_timing", &O::use_timing, 1, nullptr, R::ANY},
}};

// The order here is the order of the weights handed back: with the defaults, index 1 holds 10000
// for "ded" and index 6 holds 25 for "tim". Moving a row shifts the meaning of an index for
// whoever reads the list.
const std::array<TAVRO_PART_EDGE_CLASS, 11> TAVRO_PART_EDGE_CLASSES{{
    {"def", "Default", 1},
    {"ded", "Dedicated", 10000},
    {"clk", "LAB CLK", 3},
    {"clr", "LAB CLR", 2},
    {"dat", "LAB DATA", 0},
    {"en", "LAB EN", 3},
    {"tim", "Timing", 25},
    {"reg", "Region", 0},
    {"clklog", "CLK_Logic", 0},
    {"ramlog", "RAM_Logic", 0},
    {"macro", "Macro", 5},
}};

void tavro_part_read_options(TAVRO_PART_OPTIONS& options, std::vector<int64_t>& net_weights) {
    read_option(TAVRO_PART_OPTION_TABLE[0], options);
    // Cleared first, so that a second call replaces the weights and does not append another set.
    net_weights.clear();
    for (const TAVRO_PART_EDGE_CLASS& edge_class : TAVRO_PART_EDGE_CLASSES) {
        const std::string name = std::string("tavro_part_net_wt_") + edge_class.key;
        const int fallback = int(edge_class.default_weight);
        const int64_t weight = checked(name.c_str(), cfg_get_int_value(name, fallback), fallback, R::NOT_NEGATIVE);
        // A rejected weight has already become the default here, so it gets the out-of-range line
        // but no override line. For "clk", 7 is stored and reported as an override, while -2 is
        // stored as 3.
        if (weight != edge_class.default_weight && options.debug > 0)
            tavro_debug("Overriding edge wt '%s' to: %ld", edge_class.name, long(weight));
        net_weights.push_back(weight);
    }
    for (size_t i = 1; i < TAVRO_PART_OPTION_TABLE.size(); ++i) read_option(TAVRO_PART_OPTION_TABLE[i], options);
}
