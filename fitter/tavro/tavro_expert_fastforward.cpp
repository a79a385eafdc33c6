// The fast-forward stage: the retime stage body, which tells the two apart by the current
// snapshot, after an optional U2B2 rebuild of a tainted design.
#include "ccl/ccl_cfg_ini.h"
#include "fitter/fitter_fitcc_env.h"
#include "kcl/kcl_zipi.h"
#include "tavro_debug.h"
#include "tavro_expert.h"
#include "tavro_suite_pending.h"

bool TAVRO_EXPERT::fastforward() {
    if (cfg_is_on("tavro_pre_fastforward_u2b2", true)) {
        if (ZIPI::is_zipi_family(m_env->get_base_family_code())) tavro_set_zipi_netlist_flag(m_env);
        tavro_debug_text("Rebuild U2B2 before FASTFORWARD if design is tainted!");
        tavro_run_u2b2_with_taints(m_env);
    }
    return retime();
}
