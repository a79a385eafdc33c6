/*
 * Keeps everything the module sets up at load in one heap object and hands out its parts through
 * small accessor functions. The load hook creates the object and the unload hook deletes it, so
 * the accessors may be called only between the two. INI switches are read while the object is
 * built, so a later change to them takes effect only after an unload and a new load.
 */
#include "frame/tavro_module_load.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_mem.h"
#include "ccl/ccl_msg.h"
#include "frame/tavro_debug.h"
#include "delay_chains/tavro_delay_chain_statics.h"
#include "frame/tavro_message_ids.h"
#include "pll/tavro_pll_counter_delay_table.h"
#include "tavro_internal_error.h"
#include "tcl/tavro_tcl.h"
#include "tcl/tavro_tcl_args_auto.h"
#include "tcl/tavro_tcl_static_package.h"

namespace {

constexpr int DEFAULT_HISTOGRAM_BIN_WIDTH = 50;

// The slack histograms' bin width; a width below 1 is refused with a debug line.
int read_histogram_bin_width() {
    // A width of 1 is accepted as it is; 0 or -5 falls through to the debug line and gives 50.
    const int width = cfg_get_int_value("irtt_histogram_bin_width", DEFAULT_HISTOGRAM_BIN_WIDTH);
    if (width >= 1) return width;
    tavro_debug("irtt_histogram_bin_width %d is below 1: the bin width stays %d", width, DEFAULT_HISTOGRAM_BIN_WIDTH);
    return DEFAULT_HISTOGRAM_BIN_WIDTH;
}

// The braces fill the struct by position, so this order must follow the field order in the header;
// two swapped bools would compile and exchange their switches.
TAVRO_SLACK_ALLOC_OPTIONS read_slack_alloc_options() {
    return {cfg_is_on("tavro_spar_debug_slalloc", false),
            cfg_is_on("tavro_spar_slalloc_dump_connected_component", false),
            cfg_is_on("tavro_spar_ie_on_slack_discontinuity", true),
            cfg_get_int_value("tavro_spar_slalloc_dual_critical_slack_threshold", 100),
            cfg_is_on("tavro_spar_proportional_slalloc", true),
            cfg_get_int_value("tavro_spar_slalloc_delay_chasm_slack_threshold", 400)};
}

// Positional as well, with thirteen values. A field added at the end of the struct but not here
// would silently become zero or false.
TAVRO_TBFF_OPTIONS read_tbff_options() {
    return {cfg_get_int_value("tavro_tbff_debug_top_level_instance_id", -2),
            cfg_is_on("tavro_disable_optimal_borrow", false),
            cfg_is_on("tavro_tbff_analysis_mode_only", true),
            cfg_is_on("tavro_tbff_assert_on_hold_violations", false),
            cfg_is_on("tavro_debug_tbff_optimization", false),
            cfg_is_on("tavro_tbff_fix_up_in_low_effort_mode", true),
            cfg_is_on("tavro_tbff_fix_up_routing_pulse_width", true),
            cfg_get_int_value("tavro_tbff_guardband_percentage_max", 1),
            cfg_get_int_value("tavro_tbff_guardband_percentage_min", 3),
            cfg_is_on("tavro_tbff_open_pulse_only", false),
            cfg_is_on("tavro_tbff_check_hold_violation", false),
            cfg_is_on("tavro_tbff_skip_routing_top_level_block", false),
            cfg_is_on("tavro_tbff_skip_tightening_pulse", false)};
}

// The load-time objects: members are created in declaration order and destroyed in reverse.
struct TAVRO_MODULE_REGISTRATIONS {
    // Declared first, so the tag exists before the other members are built and outlives them at
    // unload.
    MEM_INITIALIZER memory_tag{TAVRO_MODULE_TAG};
    // Both arrays are described by the one count, so each must hold that many entries.
    MSG_ID_REGISTRAR message_ids{tavro_registered_message_ids.data(), tavro_registered_message_post_types.data(),
                                 static_cast<int>(TAVRO_REGISTERED_MESSAGE_COUNT)};
    TAVRO_ILLEGALITY_REASON_TEXTS illegality_reason_texts = tavro_build_illegality_reason_texts();
    bool do_lcell_to_lm_conversion = cfg_is_on("do_lcell_to_lm_conversion", false);
    TAVRO_TBFF_OPTIONS tbff_options = read_tbff_options();
    // Read at load as the suite's fitters do; no operation of this module consults it.
    bool sync_place_db = cfg_is_on("sync_place_db", true);
    // The FDI cell delays of the PLL delay models.
    bool fitcc_fdi_cell_delay_debug_msg = cfg_is_on("fitcc_fdi_cell_delay_debug_msg", false);
    bool fitcc_iopll_use_fdi_cell_delays = cfg_is_on("fitcc_iopll_use_fdi_cell_delays", true);
    // The slack histograms of the incremental-routing repairs.
    bool dump_slack_histogram = cfg_is_on("tavro_dump_slack_histogram", false);
    int histogram_bin_width = read_histogram_bin_width();
    TAVRO_SLACK_ALLOC_OPTIONS slack_alloc_options = read_slack_alloc_options();
    PLL_COUNTER_DELAY_TABLE pll_counter_delay_table = tavro_build_pll_counter_delay_table();
    TAVRO_DELAY_CHAIN_STATICS delay_chain_statics = tavro_make_delay_chain_statics();
    // The Tcl packages come last, so the switches and tables above are ready before either package
    // is set up and are still there while it is taken down.
    TAVRO_TCL_STATIC_PACKAGE eco_fitter_package{"Eco_fitter", Eco_fitter_Init, tavro_eco_fitter_unregister_tcl};
    TAVRO_TCL_STATIC_PACKAGE tavro_package{"Tavro", Tavro_Init, tavro_tavro_unregister_tcl};
};

// Owned by the load and unload hooks; a plain pointer, so that no static destructor of its own
// runs in between.
TAVRO_MODULE_REGISTRATIONS* s_registrations = nullptr;

TAVRO_MODULE_REGISTRATIONS& registrations() {
    TAVRO_ASSERT(s_registrations != nullptr);
    return *s_registrations;
}

}  // namespace

bool tavro_load_module() {
    // A repeated load keeps the existing object and rereads nothing; loads are not counted, so one
    // unload ends them all. The pointer is set only once construction has finished, so a member
    // initialiser that called one of the accessors below would fail the assertion.
    if (!s_registrations) s_registrations = new TAVRO_MODULE_REGISTRATIONS;
    return true;
}

bool tavro_unload_module() {
    // Deleting null does nothing, so an unload without a load is harmless. The pointer is cleared
    // after the destructors have run, which allows a later load to build a fresh object.
    delete s_registrations;
    s_registrations = nullptr;
    return true;
}

const TAVRO_ILLEGALITY_REASON_TEXTS& illegality_reason_texts() { return registrations().illegality_reason_texts; }

bool do_lcell_to_lm_conversion() { return registrations().do_lcell_to_lm_conversion; }

bool fitcc_fdi_cell_delay_debug_msg() { return registrations().fitcc_fdi_cell_delay_debug_msg; }

bool fitcc_iopll_use_fdi_cell_delays() { return registrations().fitcc_iopll_use_fdi_cell_delays; }

bool tavro_dump_slack_histogram() { return registrations().dump_slack_histogram; }

// At least 1, whatever the INI says, so a caller may divide by it.
int irtt_histogram_bin_width() { return registrations().histogram_bin_width; }

// Refers into the load-time object, like the other reference accessors, so it must not be kept
// past unload.
const TAVRO_SLACK_ALLOC_OPTIONS& tavro_slack_alloc_options() { return registrations().slack_alloc_options; }

const TAVRO_TBFF_OPTIONS& tavro_tbff_options() { return registrations().tbff_options; }

const PLL_COUNTER_DELAY_TABLE& pll_counter_delay_table() { return registrations().pll_counter_delay_table; }

// Not const, unlike the other accessors: callers change the shared state in place, and the changes
// last until unload.
TAVRO_DELAY_CHAIN_STATICS& tavro_delay_chain_statics() { return registrations().delay_chain_statics; }
