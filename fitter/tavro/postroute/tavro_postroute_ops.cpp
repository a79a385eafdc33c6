/*
 * Answers from INI switches whether zipi registers are placed along routed connections, and
 * forwards the recompile reset to RAPID_RECOMPILE_OP.
 */
#include "postroute/tavro_postroute_ops.h"

#include "ccl/ccl_cfg_ini.h"
#include "rapid_recompile.h"

TAVRO_POSTROUTE_OPS& TAVRO_POSTROUTE_OPS::operator=(const TAVRO_POSTROUTE_OPS&) { return *this; }
TAVRO_POSTROUTE_OPS& TAVRO_POSTROUTE_OPS::operator=(TAVRO_POSTROUTE_OPS&&) { return *this; }

bool TAVRO_POSTROUTE_OPS::is_vcm_zipi_repop_enabled() {
    // Tested first, so it wins even with vpr_use_vcm_repop on.
    if (cfg_is_on("rtm_use_constrained_repop")) return false;
    if (!cfg_is_on("tavro_router_rtm_repop")) return true;
    return cfg_is_on("vpr_use_vcm_repop", true);
}

void TAVRO_POSTROUTE_OPS::reset_rapid_recompile_to_current() { RAPID_RECOMPILE_OP::reset_rapid_recompile_to_current(); }
