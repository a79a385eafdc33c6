// The fitter-API library that the fitter module loads by name at run time. Its two entries have
// C names so that the loader finds them by their bare names.
#include "fitter/fit/fitter_fitapi.h"

extern "C" {

FIT_API* fitapi_fitcc_factory(FITCC_ENV* env) {
    FIT_API* fitapi = new FIT_API(env);
    FIT_API::register_fitapi(fitapi);
    FITAPI_FITCC::register_fitcc_env(env);
    return fitapi;
}

void fitapi_delete_fitapi(FIT_API* fitapi) {
    if (fitapi && FIT_API::get_ptr_to_fitapi() == fitapi) {
        FIT_API::register_fitapi(nullptr);
        FITAPI_FITCC::register_fitcc_env(nullptr);
    }
    delete fitapi;
}

}  // extern "C"
