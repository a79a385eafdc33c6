/*
 * Defines the option objects of the hold repair, each pairing its INI key with a default, and two
 * functions that correct values their users could not work with. Most options are read directly
 * where they are needed. The setup attempt count and the slack divisor go through the functions,
 * which replace an out-of-range value and leave a debug line instead of failing.
 */
#include "hold_repair/tavro_spar_options.h"

#include "frame/tavro_debug.h"

#include <algorithm>

namespace SPAR_INI {

const CFG_INI_INT tavro_spar_num_iter{"tavro_spar_num_iter", 10};
// Compared with distinct destination parents plus unmapped destinations, not with the raw number
// of arcs: 65536 passes and 65537 stops the repair.
const CFG_INI_INT tavro_spar_max_arcs_per_iter{"tavro_spar_max_arcs_per_iter", 65536};
const CFG_INI_INT tavro_spar_min_hold_failure{"tavro_spar_min_hold_failure", 0};
// Arcs failing by more than this are set apart as large failures and reported with a warning that
// quotes the threshold.
const CFG_INI_INT tavro_spar_max_hold_failure{"tavro_spar_max_hold_failure", 5000};
const CFG_INI_BOOL tavro_spar_halo_for_hold{"tavro_spar_halo_for_hold", false};
const CFG_INI_INT tavro_spar_hold_crit_slack{"tavro_spar_hold_crit_slack", 20};
const CFG_INI_BOOL tavro_spar_fix_setup{"tavro_spar_fix_setup", true};
const CFG_INI_INT tavro_spar_max_setup_attempts{"tavro_spar_max_setup_attempts", 3};
const CFG_INI_INT tavro_spar_setup_threshold{"tavro_spar_setup_threshold", 0};
const CFG_INI_INT tavro_spar_sta_hold_gb{"tavro_spar_sta_hold_gb", 0};
// Off, arcs that cannot be repaired do not hold back the re-routing of the others.
const CFG_INI_BOOL tavro_spar_early_exit_when_impossible{"tavro_spar_early_exit_when_impossible", false};
// On, a failed implement, no-route included, ends in an internal error and the change is not
// undone first.
const CFG_INI_BOOL tavro_spar_ie_on_vcm_failure{"tavro_spar_ie_on_vcm_failure", false};
const CFG_INI_BOOL tavro_spar_disable_slalloc{"tavro_spar_disable_slalloc", false};
// Existing router delays are fetched when either this or tavro_spar_dump_delay_correlation is on.
const CFG_INI_BOOL tavro_spar_use_hydra_delays{"tavro_spar_use_hydra_delays", false};
const CFG_INI_BOOL tavro_spar_amplify_lut_tearup{"tavro_spar_amplify_lut_tearup", false};
// On, re-routes are sorted for every base family; the family numbered 29 in the iteration code is
// sorted regardless.
const CFG_INI_BOOL enable_shared_labline_downstream_ripup_HV{"enable_shared_labline_downstream_ripup_HV", false};
const CFG_INI_BOOL tavro_spar_enable_ista{"tavro_spar_enable_ista", true};
const CFG_INI_FLOAT tavro_spar_hold_guardband_frac{"tavro_spar_hold_guardband_frac", 1.0};
const CFG_INI_INT tavro_spar_hold_guardband_abs{"tavro_spar_hold_guardband_abs", 0};
const CFG_INI_INT tavro_spar_hold_guardband_abs_per_iter{"tavro_spar_hold_guardband_abs_per_iter", 50};
const CFG_INI_INT tavro_spar_first_guardband_iter{"tavro_spar_first_guardband_iter", 5};
const CFG_INI_BOOL tavro_spar_adaptive_hold_guardband{"tavro_spar_adaptive_hold_guardband", true};
const CFG_INI_BOOL tavro_spar_scale_positive_slacks{"tavro_spar_scale_positive_slacks", false};
const CFG_INI_INT tavro_spar_zero_delay_thresh{"tavro_spar_zero_delay_thresh", 5};
const CFG_INI_BOOL tavro_spar_add_wireluts_for_hold{"tavro_spar_add_wireluts_for_hold", false};
const CFG_INI_INT tavro_spar_wirelut_hold_failure_threshold{"tavro_spar_wirelut_hold_failure_threshold", 300};
const CFG_INI_BOOL tavro_spar_use_delay_chain_for_hold_ob_dsp{"tavro_spar_use_delay_chain_for_hold_ob_dsp", true};
const CFG_INI_BOOL tavro_spar_use_delay_chain_for_hold_ob_ram{"tavro_spar_use_delay_chain_for_hold_ob_ram", true};
const CFG_INI_BOOL tavro_spar_tt{"tavro_spar_tt", false};
const CFG_INI_BOOL tavro_spar_tt_post_bsyn{"tavro_spar_tt_post_bsyn", false};
const CFG_INI_BOOL tavro_spar_tt_post_irspar{"tavro_spar_tt_post_irspar", false};
const CFG_INI_INT tavro_spar_tt_num_iters{"tavro_spar_tt_num_iters", 3};
const CFG_INI_BOOL tavro_spar_tt_auto_ripup{"tavro_spar_tt_auto_ripup", true};
const CFG_INI_BOOL tavro_spar_tt_disable_slalloc{"tavro_spar_tt_disable_slalloc", true};
const CFG_INI_BOOL tavro_spar_tt_specify_reroute_range_num_conns{"tavro_spar_tt_specify_reroute_range_num_conns", true};
const CFG_INI_INT tavro_spar_tt_setup_range{"tavro_spar_tt_setup_range", 25};
const CFG_INI_INT tavro_spar_tt_dont_fix_setup{"tavro_spar_tt_dont_fix_setup", 500};
const CFG_INI_BOOL tavro_spar_tt_set_criticalities{"tavro_spar_tt_set_criticalities", true};
const CFG_INI_INT tavro_spar_tt_setup_constraint_constant{"tavro_spar_tt_setup_constraint_constant", 100};
const CFG_INI_INT tavro_spar_tt_setup_relaxation_limit{"tavro_spar_tt_setup_relaxation_limit", 300};
const CFG_INI_FLOAT tavro_spar_tt_normalized_slack_budget_coef{"tavro_spar_tt_normalized_slack_budget_coef", 1.0};
const CFG_INI_FLOAT tavro_spar_tt_hold_slack_dist_coefficient{"tavro_spar_tt_hold_slack_dist_coefficient", 2.0};
const CFG_INI_BOOL tavro_spar_tt_debug{"tavro_spar_tt_debug", false};
const CFG_INI_BOOL tavro_spar_tt_ie_after_debug{"tavro_spar_tt_ie_after_debug", false};
// Adds a line for each connection that the iteration filters out instead of re-routing.
const CFG_INI_BOOL tavro_spar_debug{"tavro_spar_debug", false};
const CFG_INI_BOOL tavro_spar_debug_sta_slacks{"tavro_spar_debug_sta_slacks", false};
const CFG_INI_STRING tavro_spar_debug_sta_slacks_prefix{"tavro_spar_debug_sta_slacks_prefix"};
const CFG_INI_BOOL tavro_spar_dump_netlist{"tavro_spar_dump_netlist", false};
const CFG_INI_BOOL tavro_spar_dump_delay_correlation{"tavro_spar_dump_delay_correlation", false};
const CFG_INI_BOOL tavro_spar_print_hydra_min_delays{"tavro_spar_print_hydra_min_delays", false};
const CFG_INI_BOOL tavro_spar_report_fmax_per_iteration{"tavro_spar_report_fmax_per_iteration", false};
// Limits the listing of worst slacks; the warning itself still gives the full number of large
// failures.
const CFG_INI_INT tavro_spar_num_large_failing_conn_to_display{"tavro_spar_num_large_failing_conn_to_display", 10};
const CFG_INI_INT tavro_spar_num_non_reroutable_conn_to_display{"tavro_spar_num_non_reroutable_conn_to_display", 10};
const CFG_INI_BOOL tavro_spar_force_dat_all_corners{"tavro_spar_force_dat_all_corners", false};
const CFG_INI_BOOL tavro_spar_force_sdc_read{"tavro_spar_force_sdc_read", false};

}  // namespace SPAR_INI

// The clamp must come before the cast to one byte, which would otherwise wrap: 256 would become 0
// attempts, 300 would become 44 and -1 would become 255. Clamped, they give 255, 255 and 0.
uint8_t spar_max_setup_attempts() {
    const int attempts = SPAR_INI::tavro_spar_max_setup_attempts.value();
    const int kept = std::clamp(attempts, 0, 255);
    if (kept != attempts) tavro_debug("tavro_spar_max_setup_attempts %d is outside 0 .. 255: %d is used", attempts, kept);
    return static_cast<uint8_t>(kept);
}

// The result is used as a divisor, so it has to be above zero: 0.5 is kept, while 0 and -1 both
// give 2.0.
float spar_tt_hold_slack_dist_coefficient() {
    constexpr float DEFAULT_COEFFICIENT = 2.0f;
    const float coefficient = static_cast<float>(SPAR_INI::tavro_spar_tt_hold_slack_dist_coefficient.value());
    // Tested after the conversion to float, so a tiny positive value that rounds to zero is
    // replaced too. A NaN also fails this comparison and gets the default.
    if (coefficient > 0.0f) return coefficient;
    tavro_debug("tavro_spar_tt_hold_slack_dist_coefficient %g is not above 0: %g is used", coefficient, DEFAULT_COEFFICIENT);
    return DEFAULT_COEFFICIENT;
}
