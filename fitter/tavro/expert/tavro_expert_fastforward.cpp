// The fast-forward stage: the retime stage body, which tells the two apart by the current
// snapshot, after an optional U2B2 rebuild of a tainted design.
#include "ccl/ccl_cfg_ini.h"
#include "expert/tavro_expert.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "kcl/kcl_zipi.h"
#include "tsm/tsm_tdc.h"

bool TAVRO_EXPERT::fastforward() {
    if (cfg_is_on("tavro_pre_fastforward_u2b2", true)) {
        if (ZIPI::is_zipi_family(m_env->get_base_family_code())) m_env->set_zipi_netlist(true);
        tavro_debug_text("Rebuild U2B2 before FASTFORWARD if design is tainted!");
        m_env->run_u2b2(tdc_get_atom_netlist_taint_manager());
    }
    return retime();
}
