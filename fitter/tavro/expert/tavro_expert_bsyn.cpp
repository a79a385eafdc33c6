// The two resynthesis entries that drive the placer and router facade outside the route stage: one
// post-route fix-up iteration followed by the post-route operations, and one BLE synthesis step.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "expert/tavro_expert.h"
#include "expert/tavro_ini_scope_guard.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_messages.h"
#include "kcl/kcl_zipi.h"
#include "legality/legality_lchip_rowclocks.h"
#include "periph/periph_place_steps.h"
#include "rapid_recompile.h"
#include "tsm/tsm_tdc.h"

#include <optional>
#include <string>

// Drives the placer and router facade for resynthesis and keeps the prelude and postlude calls
// around it in order. The fix-up iteration restores a starting state, rebuilds U2B2, then runs
// prelude, facade and postlude, and hands the outcome to the post-route operations. The BLE step
// goes straight to the facade and runs the postlude itself once the step of that name is reached.
// Both take the facade from FMAIN_ENV and stop with an internal error if it is null.
bool TAVRO_EXPERT::bsyn_post_route_fixup_iter(bool first, bool, bool& out1, bool& out2) {
    out1 = out2 = false;
    const int64_t start = gen_get_current_time_seconds();
    // The auto tainter is off for the iteration; the user's own setting (or its absence) comes
    // back afterwards.
    std::optional<TAVRO_INI_SCOPE_GUARD> tainter_off;
    if (cfg_is_on("tdc_turn_off_auto_tainter_for_bsyn_fixup", true)) tainter_off.emplace("tdc_use_auto_tainter", "off");

    bool ok = true;
    // Later iterations start from the current state, whichever family is in use. Of the three
    // branches just the periphery load can clear ok, and then the whole routing block is skipped.
    if (!first)
        RAPID_RECOMPILE_OP::reset_rapid_recompile_to_current();
    else if (ZIPI::is_zipi_family(m_env->get_base_family_code()))
        lchip_unroute_rowclocks(m_env->get_chip_db_entry());
    else
        ok = PCC_PERIPH_FLOW::late_place_load();

    if (ok) {
        m_env->run_u2b2(tdc_get_atom_netlist_taint_manager());
        FITCC_INCREMENTAL_UTILITY* reuse = m_env->get_netlist_reuse_utility();
        ok = vpr_prelude(reuse);
        if (ok) {
            FMAIN_VPR_FACADE* facade = FMAIN_ENV::get_vpr_facade();
            if (!facade) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "vpr");
            ok = facade->run_post_route_fixup_iteration(out1, out2);
        }
        // The postlude also runs after a failed iteration, because the prelude has already
        // succeeded; after a failed prelude it is left out.
        vpr_postlude(ok, reuse);
    }
    // Called on failure too, with ok telling it so; its answer, not ok, becomes the return value.
    const bool result = fitter_post_operations(ok);
    msg_post_and_delete(ITAVRO_FITTER_ROUTING_END(gen_format_elapsed_time(gen_get_current_time_seconds() - start)),
                        msg_get_default_report());
    return result;
}

bool TAVRO_EXPERT::bsyn(const char* step_name) {
    FITCC_INCREMENTAL_UTILITY* reuse = m_env->get_netlist_reuse_utility();
    FMAIN_VPR_FACADE* facade = FMAIN_ENV::get_vpr_facade();
    if (m_skip_vpr) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "!m_skip_vpr");
    if (!facade) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "vpr");
    facade->run_ble_synthesis_step(step_name);
    // The null test must come first, since building a std::string from a null pointer is
    // undefined.
    if (step_name && std::string(step_name) == "vpr_postlude") {
        tavro_debug_text("Finished BLE synthesis.");
        vpr_postlude(true, reuse);
    }
    return true;
}
