// The resynthesis commands: each runs post-route physical synthesis once, under INI overrides that
// select what it does, and answers TCL_OK whatever resynthesis answered.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "expert/tavro_post_route_bsyn.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_messages.h"
#include "tavro_internal_error.h"
#include "tcl/tavro_tcl_args_auto.h"
#include "tcl/tavro_tcl_handler_frame.h"
#include "tcl/tavro_tcl_handlers.h"
#include "tcl/tavro_tcl_ini_override.h"
#include "tcl/tavro_tcl_integer.h"

#include <exception>
#include <span>

namespace {

// Runs bsyn once with the given overrides in force. The options are built after the overrides are
// made, so whatever tavro_bsyn_options() reads from the INI options sees the overridden values.
// The overrides last until bsyn returns or throws, and are then undone in reverse order.
void run_bsyn(BSYN_STRATEGY_TYPE strategy, std::span<const TAVRO_TCL_INI_SETTING> overrides) {
    const TAVRO_TCL_INI_OVERRIDES scoped(overrides);
    bsyn(strategy, tavro_bsyn_options());
}

// The profile object is made before the overrides and destroyed after they are undone, so its
// lifetime covers that work as well as the synthesis itself.
int run_bsyn_command(const char* bin, std::span<const TAVRO_TCL_INI_SETTING> overrides) {
    const GEN_PROFILER profile(TAVRO_MODULE_TAG, bin, BIN_LEVEL);
    run_bsyn(BSYN_STRATEGY_POST_ROUTE, overrides);
    return TCL_OK;
}

// Useful skew after routing is for base family 29 only, and may be switched off.
std::string_view post_route_skew_value() {
    // The environment may be null, so it is tested before its family is read; without one the
    // answer is "off" even when the option is on.
    const FITCC_ENV* env = FITCC_ENV::get_env();
    const bool skew = cfg_is_on(TCL_TEXT::OPTION_ENABLE_SKEW_OPT, true) && env &&
                      env->get_base_family_code() == DEV_FAMILY_OBDANA;
    return skew ? "on" : "off";
}

// With -early_zipi the function returns before any override is made, so -iterations and the skew
// choice play no part in that call. Otherwise both go into the scoped overrides of a normal
// post-route run.
int run_post_route(const ATCL_ARGS& args) {
    const GEN_PROFILER profile(TAVRO_MODULE_TAG, TCL_TEXT::BIN_POST_ROUTE, BIN_LEVEL);
    if (args.get_no_arg_option(TAVRO_AUTO_ARGUMENT_EARLY_ZIPI)) {
        bsyn(BSYN_STRATEGY_EARLY_ZIPI, tavro_bsyn_options());
        return TCL_OK;
    }
    const std::string_view skew = post_route_skew_value();
    const TAVRO_TCL_INI_SETTING overrides[] = {
        {TCL_TEXT::OPTION_MAX_ITERATION, args.get_one_arg_option(TAVRO_AUTO_ARGUMENT_ITERATIONS)},
        {TCL_TEXT::OPTION_SKEW_OPT, skew},
        {TCL_TEXT::OPTION_ZIPI_TRICKS, ""},
        {TCL_TEXT::OPTION_ZIPI_FLOW, TCL_TEXT::POST_ROUTE_ZIPI_FLOW},
    };
    run_bsyn(BSYN_STRATEGY_POST_ROUTE, overrides);
    return TCL_OK;
}

// Pairs the INI option that switches a guardband on or off with the one that holds its number, so
// that set_guardband serves setup and hold alike.
struct GUARDBAND {
    TAVRO_AUTO_ARGUMENT_ENUM option;
    const char* switch_name;
    const char* value_name;
};
constexpr GUARDBAND SETUP_GUARDBAND = {TAVRO_AUTO_ARGUMENT_SETUP_GUARD, TCL_TEXT::OPTION_SETUP_GUARD_SWITCH,
                                       TCL_TEXT::OPTION_SETUP_GUARD};
constexpr GUARDBAND HOLD_GUARDBAND = {TAVRO_AUTO_ARGUMENT_HOLD_GUARD, TCL_TEXT::OPTION_HOLD_GUARD_SWITCH,
                                      TCL_TEXT::OPTION_HOLD_GUARD};

// A guardband given as a number is set for good. One given as other text switches that guardband
// off, so that resynthesis uses its default as the warning says; false then.
bool set_guardband(const GUARDBAND& guardband, const char* text) {
    // An empty text leaves both INI options as they are and counts as success, so it causes no
    // warning.
    if (*text == '\0') return true;
    try {
        // The number is parsed before anything is written, so a text without one never changes the
        // stored value. Only leading digits count: "12ps" switches the guardband on with 12, while
        // "abc" throws, switches it off and returns false.
        const int value = tavro_tcl_stoi(text);
        cfg_set_value(guardband.switch_name, "on");
        cfg_set_int_value(guardband.value_name, value);
        return true;
    } catch (const std::exception& error) {
        tavro_debug(TCL_TEXT::GUARD_EXCEPTION, error.what());
        cfg_set_value(guardband.switch_name, "off");
        return false;
    }
}

int run_remove_wireluts(const ATCL_ARGS& args) {
    const char* setup_text = args.get_one_arg_option(TAVRO_AUTO_ARGUMENT_SETUP_GUARD);
    const char* hold_text = args.get_one_arg_option(TAVRO_AUTO_ARGUMENT_HOLD_GUARD);
    // Both guardbands are handled before either result is tested, so a bad setup text does not
    // keep a good hold value from being stored, and two bad texts still give a single warning. The
    // command then carries on. Unlike the scoped overrides, these settings remain after it ends.
    const bool setup_set = set_guardband(SETUP_GUARDBAND, setup_text);
    const bool hold_set = set_guardband(HOLD_GUARDBAND, hold_text);
    if (!setup_set || !hold_set)
        msg_post_and_delete(WTAVRO_TAVRO_REMOVEWIRELUT_ECO_TCL_ARG_TYPE_FAILED(TCL_TEXT::DEFAULT_SETUP_GUARD,
                                                                               TCL_TEXT::DEFAULT_HOLD_GUARD),
                            nullptr);
    return run_bsyn_command(TCL_TEXT::BIN_REMOVE_WIRELUTS, TCL_TEXT::REMOVE_WIRELUTS_OVERRIDES);
}

}  // namespace

// Pasting the definition's name picks the matching argument processing, which must accept the call
// before the lambda runs. The lambda ignores the accepted options, because these commands differ
// only in their profile bin and their overrides.
#define TAVRO_TCL_BSYN_HANDLER(handler, definition, bin, overrides)                                  \
    int handler(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {                  \
        return tavro_tcl_handle(tavro_auto_process_##definition, interp, objc, objv,                \
                                [](const ATCL_ARGS&, Tcl_Interp*) { return run_bsyn_command(bin, overrides); }); \
    }
TAVRO_TCL_BSYN_HANDLER(tavro_tcl_resynthesis, test_resynthesis, TCL_TEXT::BIN_RESYNTHESIS, TCL_TEXT::RESYNTHESIS_OVERRIDES)
TAVRO_TCL_BSYN_HANDLER(tavro_tcl_retiming, test_retiming, TCL_TEXT::BIN_RETIMING, TCL_TEXT::RETIMING_OVERRIDES)
TAVRO_TCL_BSYN_HANDLER(tavro_tcl_reroute, test_reroute, TCL_TEXT::BIN_REROUTE, TCL_TEXT::REROUTE_OVERRIDES)
TAVRO_TCL_BSYN_HANDLER(tavro_tcl_replace, test_replace, TCL_TEXT::BIN_REPLACE, TCL_TEXT::REPLACE_OVERRIDES)
TAVRO_TCL_BSYN_HANDLER(tavro_tcl_bypass_removal, test_bypass_removal, TCL_TEXT::BIN_BYPASS_REMOVAL,
                       TCL_TEXT::BYPASS_REMOVAL_OVERRIDES)
TAVRO_TCL_BSYN_HANDLER(tavro_tcl_useful_skew, test_useful_skew, TCL_TEXT::BIN_USEFUL_SKEW, TCL_TEXT::USEFUL_SKEW_OVERRIDES)
#undef TAVRO_TCL_BSYN_HANDLER

int tavro_tcl_remove_wireluts(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return tavro_tcl_handle(tavro_auto_process_test_remove_wireluts, interp, objc, objv,
                            [](const ATCL_ARGS& args, Tcl_Interp*) { return run_remove_wireluts(args); });
}

int tavro_tcl_post_route(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    return tavro_tcl_handle(tavro_auto_process_test_post_route_physical_synthesis, interp, objc, objv,
                            [](const ATCL_ARGS& args, Tcl_Interp*) { return run_post_route(args); });
}
