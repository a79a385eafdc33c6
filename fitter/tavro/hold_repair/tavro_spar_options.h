#pragma once
// The INI vocabulary of the hold repair: one option object per key, declared at load and read at
// each use (times and slacks in picoseconds), and the two values whose INI text is checked where
// they are read.
#include "ccl/ccl_cfg_ini.h"
#include "hold_repair/tavro_ir_shared_options.h"

#include <cstdint>

namespace SPAR_INI {

// Hold repair.
extern const CFG_INI_INT tavro_spar_num_iter;
extern const CFG_INI_INT tavro_spar_max_arcs_per_iter;
extern const CFG_INI_INT tavro_spar_min_hold_failure;
extern const CFG_INI_INT tavro_spar_max_hold_failure;
extern const CFG_INI_BOOL tavro_spar_halo_for_hold;
extern const CFG_INI_INT tavro_spar_hold_crit_slack;
extern const CFG_INI_BOOL tavro_spar_fix_setup;
extern const CFG_INI_INT tavro_spar_max_setup_attempts;  // read through spar_max_setup_attempts()
extern const CFG_INI_INT tavro_spar_setup_threshold;
extern const CFG_INI_INT tavro_spar_sta_hold_gb;
extern const CFG_INI_BOOL tavro_spar_early_exit_when_impossible;
extern const CFG_INI_BOOL tavro_spar_ie_on_vcm_failure;
extern const CFG_INI_BOOL tavro_spar_disable_slalloc;
extern const CFG_INI_BOOL tavro_spar_use_hydra_delays;
extern const CFG_INI_BOOL tavro_spar_amplify_lut_tearup;
extern const CFG_INI_BOOL enable_shared_labline_downstream_ripup_HV;
extern const CFG_INI_BOOL tavro_spar_enable_ista;

// Delay budgets.
extern const CFG_INI_FLOAT tavro_spar_hold_guardband_frac;
extern const CFG_INI_INT tavro_spar_hold_guardband_abs;
extern const CFG_INI_INT tavro_spar_hold_guardband_abs_per_iter;
extern const CFG_INI_INT tavro_spar_first_guardband_iter;
extern const CFG_INI_BOOL tavro_spar_adaptive_hold_guardband;
extern const CFG_INI_BOOL tavro_spar_scale_positive_slacks;
extern const CFG_INI_INT tavro_spar_zero_delay_thresh;

// Fallbacks.
extern const CFG_INI_BOOL tavro_spar_add_wireluts_for_hold;
extern const CFG_INI_INT tavro_spar_wirelut_hold_failure_threshold;
extern const CFG_INI_BOOL tavro_spar_use_delay_chain_for_hold_ob_dsp;
extern const CFG_INI_BOOL tavro_spar_use_delay_chain_for_hold_ob_ram;

// The timing-tamer mode.
extern const CFG_INI_BOOL tavro_spar_tt;
extern const CFG_INI_BOOL tavro_spar_tt_post_bsyn;
extern const CFG_INI_BOOL tavro_spar_tt_post_irspar;
extern const CFG_INI_INT tavro_spar_tt_num_iters;
extern const CFG_INI_BOOL tavro_spar_tt_auto_ripup;
extern const CFG_INI_BOOL tavro_spar_tt_disable_slalloc;
extern const CFG_INI_BOOL tavro_spar_tt_specify_reroute_range_num_conns;
extern const CFG_INI_INT tavro_spar_tt_setup_range;
extern const CFG_INI_INT tavro_spar_tt_dont_fix_setup;
extern const CFG_INI_BOOL tavro_spar_tt_set_criticalities;
extern const CFG_INI_INT tavro_spar_tt_setup_constraint_constant;
extern const CFG_INI_INT tavro_spar_tt_setup_relaxation_limit;
extern const CFG_INI_FLOAT tavro_spar_tt_normalized_slack_budget_coef;
extern const CFG_INI_FLOAT tavro_spar_tt_hold_slack_dist_coefficient;  // read through spar_tt_hold_slack_dist_coefficient()
extern const CFG_INI_BOOL tavro_spar_tt_debug;
extern const CFG_INI_BOOL tavro_spar_tt_ie_after_debug;

// Debug, dumps and reports.
extern const CFG_INI_BOOL tavro_spar_debug;
extern const CFG_INI_BOOL tavro_spar_debug_sta_slacks;
extern const CFG_INI_STRING tavro_spar_debug_sta_slacks_prefix;
extern const CFG_INI_BOOL tavro_spar_dump_netlist;
// Shared with the timing tamer; the histogram writer follows the value read at load.
inline const CFG_INI_BOOL& tavro_dump_slack_histogram = IR_SHARED_OPTION::dump_slack_histogram;
inline const CFG_INI_BOOL& tavro_dump_tlp_slacks = IR_SHARED_OPTION::dump_tlp_slacks;
inline const CFG_INI_BOOL& tavro_mindr_in_tlp_slacks = IR_SHARED_OPTION::mindr_in_tlp_slacks;
extern const CFG_INI_BOOL tavro_spar_dump_delay_correlation;
extern const CFG_INI_BOOL tavro_spar_print_hydra_min_delays;
inline const CFG_INI_BOOL& report_fmax_per_phase = IR_SHARED_OPTION::report_fmax_per_phase;  // shared
extern const CFG_INI_BOOL tavro_spar_report_fmax_per_iteration;
extern const CFG_INI_INT tavro_spar_num_large_failing_conn_to_display;
extern const CFG_INI_INT tavro_spar_num_non_reroutable_conn_to_display;
extern const CFG_INI_BOOL tavro_spar_force_dat_all_corners;
extern const CFG_INI_BOOL tavro_spar_force_sdc_read;

}  // namespace SPAR_INI

// Setup repairs allowed per arc, kept in one byte: the INI value clamped into 0 .. 255 (a value
// outside leaves a debug line naming the option).
uint8_t spar_max_setup_attempts();
// The divisor of the timing tamer's hold slacks: a value of 0 or below gives 2.0 and a debug line.
float spar_tt_hold_slack_dist_coefficient();
