// The legality of the user's MAC and RAM location constraints, checked once they are loaded.
#include "ccl/ccl_gen.h"
#include "expert/tavro_expert.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_location_checks.h"
#include "tavro_internal_error.h"

bool TAVRO_EXPERT::check_constraint_legality() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "TAVRO_EXPERT::check_constraint_legality", 0x7fffffff, "Prefit - Other");
    m_env->report_fitter_status(5, 0);
    return FITCC_MAC_LOCATION_CHECK::check_legality(m_env, "first", false) &&
           FSAC_RAM_LOCATION_CHECK::check_legality(m_env, false);
}
