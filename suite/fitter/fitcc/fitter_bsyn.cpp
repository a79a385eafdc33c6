/*
 * Builds one text from the strategy number, the six option values and the INI settings, prints it
 * as a debug line, then journals it and returns the journal's answer.
 */
#include "fitter/fitcc/fitter_bsyn.h"

#include "ccl/ccl_cfg_ini.h"
#include "fitter/fitcc/fitter_debug_line.h"
#include "stand_in/stand_in_journal.h"

#include <string>

namespace {

// The INI values that steer resynthesis, as the journal shows them.
constexpr const char* BSYN_SETTINGS[] = {
    "bsyn_irtm",
    "bsyn_lut_rot",
    "bsyn_pr_resyn",
    "bsyn_wirelut_removal",
    "bsyn_post_route_zipi_tricks",
    "bsyn_run_post_route_skewopt",
    "bsyn_post_route_max_iteration",
    "bsyn_run_post_route_zipi_flow",
    "set_bsyn_remove_wirelut_setup_guard",
    "bsyn_remove_wirelut_setup_guard",
    "set_bsyn_remove_wirelut_hold_guard",
    "bsyn_remove_wirelut_hold_guard",
};

}  // namespace

bool bsyn(BSYN_STRATEGY_TYPE strategy, BSYN_OPTIONS options) {
    // The post-route strategy with default options begins "strategy=32 options=0,0,0,0,0,0".
    std::string arguments = "strategy=" + std::to_string(strategy) + " options=";
    for (int i = 0; i < 6; ++i) {
        if (i) arguments += ',';
        arguments += std::to_string(options.values[i]);
    }
    for (const char* name : BSYN_SETTINGS) arguments += std::string(" ") + name + "=" + cfg_get_value(name);
    fitter_debug_line("BSYN", "bsyn %s", arguments.c_str());
    // The text is moved away here, so the debug line has to be printed first.
    return journal_record("bsyn", std::move(arguments)).as_bool();
}

bool bsyn_racad() { return journal_record("bsyn_racad").as_bool(); }
