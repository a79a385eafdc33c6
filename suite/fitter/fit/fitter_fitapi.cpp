/*
 * Holds two process-wide pointers that the register calls replace and the getters return. Neither
 * object is owned here, so it must be unregistered before it is deleted.
 */
#include "fitter/fit/fitter_fitapi.h"

#include "ccl/ccl_cfg_ini.h"

namespace {
FIT_API* g_fitapi = nullptr;
FITCC_ENV* g_fitcc_env = nullptr;
}  // namespace

int FIT_API::get_fitter_seed_from_csf() const { return cfg_get_int_value("fit_seed", 1); }

FIT_API* FIT_API::get_ptr_to_fitapi() { return g_fitapi; }
void FIT_API::register_fitapi(FIT_API* fitapi) { g_fitapi = fitapi; }

FITCC_ENV* FITAPI_FITCC::get_ptr_to_fitcc_env() { return g_fitcc_env; }
void FITAPI_FITCC::register_fitcc_env(FITCC_ENV* env) { g_fitcc_env = env; }
