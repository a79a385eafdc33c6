// Where in the place stage port translation runs.
#include "ccl/ccl_cfg_ini.h"
#include "expert/tavro_expert.h"
#include "fitter/fitcc/fitter_fitcc_env.h"

// Picks the slot for port translation by base family first, then by two INI switches;
// run_place_flow translates only on the after-check answer.
int TAVRO_EXPERT::get_port_translation_order() {
    const DEV_FAMILY_ENUM base_family = m_env->get_base_family_code();
    if (base_family == DEV_FAMILY_HALVIK || base_family == DEV_FAMILY_PELKOR) return PORT_TRANSLATION_BEFORE_PLACEMENT;
    if (cfg_is_on("tavro_port_translation_before_placement", false)) return PORT_TRANSLATION_BEFORE_PLACEMENT;
    // With both switches unset, the remaining families get the slot after the check.
    return cfg_is_on("tavro_port_translation_post_pca", true) ? PORT_TRANSLATION_AFTER_PLACEMENT_CHECK
                                                                : PORT_TRANSLATION_AFTER_PLACEMENT;
}
