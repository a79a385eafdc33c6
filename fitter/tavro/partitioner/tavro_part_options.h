#pragma once
// The INI options of the FIT partitioner, read once when it is constructed, and the edge classes
// whose weights the "tavro_part_net_wt_<key>" options set.
//
// The values come from outside: a value outside its range (a NaN or infinite double, a negative
// weight, exponent or fanout limit, a count per ALE or LAB below 1, a percentile outside [0, 1), a criticality
// outside (0, 1], an unknown method) gets a debug line naming the option and keeps the default.
#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

struct TAVRO_PART_OPTIONS {
    int debug;
    double target_util_ale, target_util_default, target_util_dsp, target_util_ff, target_util_lut, target_util_lab,
        target_util_ram;
    int cell_bloating_meth, chunk_by_cut_priority, clock_cap, exit_at_end, fail_if_not_success, fanout_limit,
        load_constraints;
    std::string cuts_file;
    int load_spine_regions, merge_carry_chains, merge_dsp_chains, num_ale_per_lab, num_ff_per_ale, num_lut_per_ale,
        observe_ales, print_hier, print_stats, relax_capacities, sector_x_divisor, sector_y_divisor,
        timing_crit_method;
    double timing_history_wt, timing_slack_perc, timing_sr_exp, timing_target_crit;
    int timing_wt_method, treat_trp_as_ale, update_placement, use_nzero_occ, use_timing;
};

// Which values an option accepts; any other keeps the default.
enum class TAVRO_PART_OPTION_RANGE { ANY, NOT_NEGATIVE, AT_LEAST_ONE, PERCENTILE, CRITICALITY, METHOD_0_1, METHOD_0_2 };

struct TAVRO_PART_OPTION {
    const char* name;
    std::variant<int TAVRO_PART_OPTIONS::*, double TAVRO_PART_OPTIONS::*, std::string TAVRO_PART_OPTIONS::*> field;
    double default_value;            // unused for the string
    int (*computed_default)();       // when set, the default is its value
    TAVRO_PART_OPTION_RANGE range;
};

// Every option but the edge weights, in reading order ("tavro_part_debug" first).
extern const std::array<TAVRO_PART_OPTION, 38> TAVRO_PART_OPTION_TABLE;

struct TAVRO_PART_EDGE_CLASS {
    const char* key;
    const char* name;
    int64_t default_weight;
};
extern const std::array<TAVRO_PART_EDGE_CLASS, 11> TAVRO_PART_EDGE_CLASSES;

// One option read and checked as the table's are.
int tavro_part_read_int(const char* name, int fallback, TAVRO_PART_OPTION_RANGE range);
double tavro_part_read_double(const char* name, double fallback, TAVRO_PART_OPTION_RANGE range);

// The options in table order, with the edge weights read after "tavro_part_debug"; a weight that
// differs from its default is reported ("Overriding edge wt ...") when debug is above 0.
void tavro_part_read_options(TAVRO_PART_OPTIONS& options, std::vector<int64_t>& net_weights);
