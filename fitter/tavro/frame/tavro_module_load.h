#pragma once
// What the module sets up when it is loaded, constant until it is unloaded. In load order: the
// memory tag "TAVRO", the registration of the module's message IDs with their post types, the
// texts of the LAB illegality reasons, the INI switches read once, the PLL counter delay table
// (tavro_pll_counter_delay_table.h), the I/O delay chains' statics (tavro_delay_chain_statics.h),
// and the Tcl static packages "Eco_fitter" and "Tavro".
// Unloading takes them down in reverse order. The library's load and unload hooks run the two
// steps.
#include "frame/tavro_illegality_reasons.h"

bool tavro_load_module();  // true: everything is set up
bool tavro_unload_module();

// The text of each LAB illegality reason; a code without a text is absent.
const TAVRO_ILLEGALITY_REASON_TEXTS& illegality_reason_texts();

// INI switches as read at load: do_lcell_to_lm_conversion (default off),
// fitcc_fdi_cell_delay_debug_msg (default off), fitcc_iopll_use_fdi_cell_delays (default on).
bool do_lcell_to_lm_conversion();
bool fitcc_fdi_cell_delay_debug_msg();
bool fitcc_iopll_use_fdi_cell_delays();
// The slack histograms, as read at load: tavro_dump_slack_histogram (default off) and
// irtt_histogram_bin_width (default 50; a value below 1 keeps 50 and leaves a debug line).
bool tavro_dump_slack_histogram();
int irtt_histogram_bin_width();

// The slack allocator's options, as read at load.
struct TAVRO_SLACK_ALLOC_OPTIONS {
    bool debug;                         // tavro_spar_debug_slalloc (off)
    bool dump_connected_component;      // tavro_spar_slalloc_dump_connected_component (off)
    bool ie_on_slack_discontinuity;     // tavro_spar_ie_on_slack_discontinuity (on)
    int dual_critical_slack_threshold;  // tavro_spar_slalloc_dual_critical_slack_threshold (100 ps)
    bool proportional;                  // tavro_spar_proportional_slalloc (on)
    // tavro_spar_slalloc_delay_chasm_slack_threshold (400 ps): read, and no rule uses it.
    int delay_chasm_slack_threshold;
};
const TAVRO_SLACK_ALLOC_OPTIONS& tavro_slack_alloc_options();

// The time-borrowing flip-flop optimisation's options, as read at load (defaults in brackets).
struct TAVRO_TBFF_OPTIONS {
    int debug_top_level_instance_id;  // tavro_tbff_debug_top_level_instance_id (-2: no block)
    bool disable_optimal_borrow;      // tavro_disable_optimal_borrow (off)
    bool analysis_mode_only;          // tavro_tbff_analysis_mode_only (on)
    bool assert_on_hold_violations;   // tavro_tbff_assert_on_hold_violations (off)
    bool debug;                       // tavro_debug_tbff_optimization (off)
    bool fix_up_in_low_effort_mode;   // tavro_tbff_fix_up_in_low_effort_mode (on)
    bool fix_up_routing_pulse_width;  // tavro_tbff_fix_up_routing_pulse_width (on)
    int guardband_percentage_max;     // tavro_tbff_guardband_percentage_max (1)
    int guardband_percentage_min;     // tavro_tbff_guardband_percentage_min (3)
    bool open_pulse_only;             // tavro_tbff_open_pulse_only (off)
    bool check_hold_violation;        // tavro_tbff_check_hold_violation (off: the hold check runs)
    bool skip_routing_top_level_block;  // tavro_tbff_skip_routing_top_level_block (off)
    bool skip_tightening_pulse;       // tavro_tbff_skip_tightening_pulse (off)
};
const TAVRO_TBFF_OPTIONS& tavro_tbff_options();

struct TAVRO_DELAY_CHAIN_STATICS;
// The I/O delay chains' process-wide state, as made at load (its stopwatches are the optimiser's).
TAVRO_DELAY_CHAIN_STATICS& tavro_delay_chain_statics();
