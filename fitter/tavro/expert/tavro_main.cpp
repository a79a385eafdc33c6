// The exported stage functions. Each runs on the host's thread behind an export guard; the
// forwarding ones fetch the stage driver and return its method's result unchanged.
#include "expert/tavro_main.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_fdi_data.h"
#include "expert/tavro_expert.h"
#include "expert/tavro_export_guard.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "fitter/fsac/fitter_fsac_programmable_clock_skew_op.h"
#include "fitter/fsac/fitter_fsac_utilities.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_format.h"
#include "frame/tavro_workaround_notes.h"
#include "legality/legality_lab.h"
#include "legality/legality_lmacro.h"
#include "periphery/tavro_periphery_placement_util.h"
#include "plan/tavro_plan_ops.h"
#include "tavro_exports.h"
#include "tavro_internal_error.h"

#include <new>

// Owned by this file: tavro_initialize_fitter() creates it and tavro_shutdown_fitter() deletes it.
// Null means that no run is open.
FITCC_ENV* s_env = nullptr;

namespace {

// The family trait of the families whose fitter runs the pre-fitter periphery flow.
constexpr int PREFIT_FPP_TRAIT = 152;
// The timing-model kind loaded in the background at initialisation.
constexpr int BACKGROUND_TIMING_MODEL_KIND = 1;

// INI use_fitx_flow, read once per process.
bool use_fitx_flow() {
    // The static keeps the first answer, so changing the option later in the same process has no
    // effect here.
    static const bool on = cfg_is_on("use_fitx_flow", false);
    return on;
}

// Starts loading the current device's timing model in the background; nothing waits for it here.
void start_background_timing_model_load() {
    FDI_TIMING_MODEL::preload_persistant_default_timing_model();
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    // Without a current device the request is still made, with DEV_DEVICE_INVALID as the device.
    const DEV_DEVICE_ENUM device_enum = device ? device->get_basic_info()->get_device_enum() : DEV_DEVICE_INVALID;
    FDI_TIMING_MODEL::get_timing_model_async(device_enum, BACKGROUND_TIMING_MODEL_KIND,
                                             DMGR_UTILITY::get_loaded_timing_model_enum(BACKGROUND_TIMING_MODEL_KIND),
                                             false, false);
}

// Internal errors when the run is not open: no environment, or no stage driver.
void require_open_run() {
    // Meant for exports that use s_env themselves. The purely forwarding ones do not call it and
    // go directly to the stage driver.
    if (!s_env) TAVRO_INTERNAL_ERROR("s_env != NULL");
    if (!TAVRO_EXPERT::exists()) TAVRO_INTERNAL_ERROR("TAVRO_EXPERT::exists()");
}

}  // namespace

// A null text stands for an exception not derived from std::exception, which carries no message to
// quote.
void tavro_escaped_exception(const char* export_name, const char* what) {
    const std::string condition = what ? tavro_format("Exception escaped %s: %s", export_name, what)
                                       : tavro_format("Unknown exception escaped %s", export_name);
    TAVRO_INTERNAL_ERROR(condition.c_str());
}

// Opens the run: environment, family test, fitter utilities, stage driver, legality managers, then
// the background load. Broken preconditions are internal errors, while an unsupported family or
// user macros that fail to load return false. After such a false return s_env stays set, so
// tavro_shutdown_fitter() has to run before another attempt.
bool tavro_initialize_fitter(CMP_FACADE* cmp) {
    // The function name is taken outside the lambda on purpose; inside it, __func__ would name the
    // lambda's call operator and not the export.
    return tavro_guard_export(__func__, [cmp] {
        GEN_PROFILER bin(TAVRO_MODULE_TAG, "tavro_initialize_fitter", BIN_LEVEL);
        if (s_env) TAVRO_INTERNAL_ERROR("s_env == NULL");
        if (TAVRO_EXPERT::exists()) TAVRO_INTERNAL_ERROR("!TAVRO_EXPERT::exists()");
        // Read before the environment is built, so that whatever is reported during initialisation
        // counts as new. It waits in a local because the driver that stores it does not exist yet.
        const int initial_error_count = tavro_query_default_report();
        // The nothrow form returns null when memory runs out, which the next test relies on. An
        // exception from the constructor itself still reaches the export guard.
        s_env = new (std::nothrow) FITCC_ENV(cmp, 0, fsac_device_factory_fn);
        if (!s_env) TAVRO_INTERNAL_ERROR("s_env != NULL");
        // The family code comes from the environment, so this test cannot move ahead of its
        // creation.
        if (!DEV_FAMILY_MANAGER().test_trait_of(s_env->get_base_family_code(), PREFIT_FPP_TRAIT)) {
            tavro_debug_text("Device family does not have pre fitter fpp support");
            return false;
        }
        if (!use_fitx_flow()) {
            tavro_create_fitter_utilities(cmp);
        } else {
            tavro_workaround_note_once<TAVRO_WORKAROUND_NOTE::FITX_FLOW>("fit_fitx", 413904, "hack for the fitx flow");
        }
        TAVRO_EXPERT::create(cmp, s_env);
        if (!TAVRO_EXPERT::exists()) TAVRO_INTERNAL_ERROR("TAVRO_EXPERT::exists()");
        TAVRO_EXPERT::get()->set_initial_error_count(initial_error_count);
        if (LBLK_LAB::is_supported()) {
            LBLK_LAB::initialize(false);
            // Called for its effect, the result being unused, and only when the LAB legality code
            // supports the device.
            FMAIN_ENV::get_fmain_gnd_lcell_manager();
        }
        if (cfg_is_on("enable_user_macros", true)) {
            // Precedes the macro manager's initialisation and shares its option: turning
            // enable_user_macros off skips both.
            tavro_force_carry_chain_registers_to_zipi();
            if (!LMACRO::MANAGER::get()->initialize(s_env->get_atom_netlist())) {
                tavro_debug_text("LMACRO::MANAGER::initialize() failed to load user macros.");
                return false;
            }
        }
        // Left until the failing exits are behind, so that a refused initialisation does not start
        // a load.
        start_background_timing_model_load();
        tavro_debug_memory_usage_after_initialize();
        return true;
    });
}

bool tavro_process_design_without_device() {
    return tavro_guard_export(__func__, [] { return TAVRO_EXPERT::get()->process_design_without_device(); });
}

bool tavro_load_user_constraints(bool run_programmable_clock_skew) {
    return tavro_guard_export(__func__, [run_programmable_clock_skew] {
        // Needed because s_env is dereferenced directly below, unlike in the forwarding exports.
        require_open_run();
        FITCC_DESIGN* design = s_env->get_design();
        if (!design) TAVRO_INTERNAL_ERROR("design");
        // The chain clears the old constraints, loads the new ones and then checks them. It stops
        // at the first failure, so the legality check never sees a half-finished load.
        const bool loaded = design->clear_existing_location_constraints() &&
                            design->load_atom_information_which_requires_basic_information_load() &&
                            TAVRO_EXPERT::get()->check_constraint_legality();
        // Runs even when loading failed, and does not change the returned result, which speaks for
        // the constraints alone.
        if (run_programmable_clock_skew) {
            FSAC_PROGRAMMABLE_CLOCK_SKEW_OP clock_skew(s_env);
            clock_skew.work(5);
        }
        return loaded;
    });
}

bool tavro_clear_and_reload_zorvel_constraints() {
    return tavro_guard_export(__func__, [] {
        require_open_run();
        return s_env->clear_and_reload_zorvel_constraints();
    });
}

bool tavro_run_u2b2_prefit() {
    return tavro_guard_export(__func__, [] { return TAVRO_EXPERT::get()->run_u2b2_prefit(); });
}

bool tavro_post_plan_ops(bool write_flag) {
    return tavro_guard_export(__func__, [write_flag] {
        GEN_PROFILER bin(TAVRO_MODULE_TAG, "TAVRO_EXPERT::post_plan_ops", BIN_LEVEL, "Prefit - Other");
        // Forwards to a free function instead of a driver method; the profiling bin covers that
        // whole call.
        return tavro_run_post_plan_ops(write_flag);
    });
}

bool tavro_perform_port_translation() {
    return tavro_guard_export(__func__, [] { return TAVRO_EXPERT::get()->perform_port_translation(); });
}

bool tavro_perform_p2c() {
    return tavro_guard_export(__func__, [] { return TAVRO_EXPERT::get()->perform_p2c(); });
}

bool tavro_perform_user_logic_duplication() {
    return tavro_guard_export(__func__, [] { return TAVRO_EXPERT::get()->perform_user_logic_duplication(); });
}

bool tavro_cio_translate_current_strengths() {
    return tavro_guard_export(__func__, [] { return TAVRO_EXPERT::get()->cio_translate_current_strengths(); });
}

bool tavro_place() {
    return tavro_guard_export(__func__, [] { return TAVRO_EXPERT::get()->place(); });
}

bool tavro_global_route() {
    return tavro_guard_export(__func__, [] { return TAVRO_EXPERT::get()->global_route(); });
}

bool tavro_route() {
    return tavro_guard_export(__func__, [] { return TAVRO_EXPERT::get()->route(); });
}

void tavro_check_and_report(bool enabled, bool full_check) {
    // The lambda returns nothing, and the guard's return type follows it, so the same template
    // serves void exports.
    tavro_guard_export(__func__, [enabled, full_check] {
        // The utility's pending atom-modification report is written before any check runs. A run
        // without the utility has nothing pending.
        if (s_periphery_placement_util) s_periphery_placement_util->flush_atom_mod_report();
        TAVRO_EXPERT::get()->check_and_report(enabled, full_check);
    });
}

bool tavro_bsyn(const char* step_name) {
    return tavro_guard_export(__func__, [step_name] { return TAVRO_EXPERT::get()->bsyn(step_name); });
}

bool tavro_bsyn_post_route_fixup_iter(bool first, bool second, bool& out1, bool& out2) {
    // Captures by reference so that the driver writes the caller's two output flags. This holds
    // because the guard runs the lambda before the export returns.
    return tavro_guard_export(__func__, [&] {
        return TAVRO_EXPERT::get()->bsyn_post_route_fixup_iter(first, second, out1, out2);
    });
}

bool tavro_retime() {
    return tavro_guard_export(__func__, [] { return TAVRO_EXPERT::get()->retime(); });
}

bool tavro_fastforward() {
    return tavro_guard_export(__func__, [] { return TAVRO_EXPERT::get()->fastforward(); });
}

bool tavro_convert_lutram() {
    return tavro_guard_export(__func__, [] { return TAVRO_EXPERT::get()->convert_lutram(); });
}

bool tavro_finalize() {
    return tavro_guard_export(__func__, [] { return TAVRO_EXPERT::get()->finalize(); });
}

bool tavro_write_out_tdb_netlist(bool zipi_write, bool forced_write) {
    return tavro_guard_export(__func__, [zipi_write, forced_write] {
        return TAVRO_EXPERT::get()->write_out_tdb_netlist(zipi_write, forced_write);
    });
}

// Tears down in reverse: the driver was created with s_env and goes first, then the
// fitter-lifetime objects, and the environment last.
void tavro_shutdown_fitter() {
    tavro_guard_export(__func__, [] {
        TAVRO_EXPERT::destroy();
        tavro_release_fitter_lifetime_objects();
        delete s_env;
        // Clearing the pointer lets a later tavro_initialize_fitter() pass its precondition, and a
        // repeated shutdown then deletes null, which does nothing.
        s_env = nullptr;
    });
}
