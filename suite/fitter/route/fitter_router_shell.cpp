/*
 * Routes the chip of the current fitter environment with route_chip and passes on only its legal
 * flag; without an environment or chip entry no routing is started.
 */
#include "fitter/route/fitter_router_shell.h"

#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_mgr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/route/fitter_route_chip.h"

FIT_ROUTER_SHELL::FIT_ROUTER_SHELL() = default;
FIT_ROUTER_SHELL::~FIT_ROUTER_SHELL() = default;

bool FIT_ROUTER_SHELL::run() {
    FITCC_ENV* env = FITCC_ENV::get_env();
    if (!env || !env->get_chip_db_entry()) return false;
    return route_chip(*env->get_chip_db_entry(), "fit_router_shell", false, cfg_is_on("fitter_timing_driven_route", true)).legal;
}
