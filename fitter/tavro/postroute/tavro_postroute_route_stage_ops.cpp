// The route-stage operations that the host runs around its own routing.
#include "ccl/ccl_cfg_ini.h"
#include "delay_chains/tavro_delay_chain_op.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fsac/fitter_fsac_prefit_ops.h"
#include "fitter/fsac/fitter_fsac_programmable_clock_skew_op.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_workaround_notes.h"
#include "kcl/kcl_zipi.h"
#include "netlist_ops/tavro_retimer.h"
#include "periph/periph_cio.h"
#include "periph/periph_place_steps.h"
#include "pll/tavro_pll_delay_chains_op.h"
#include "postroute/tavro_postroute_ops.h"
#include "rapid_recompile.h"

#include <optional>

namespace {

constexpr OPERATION_STEP POWER_UP_STEP = OPERATION_STEP(1);
constexpr int TDC_INVOKE_MODE = 3;

// One switch is enough. Two of them, rtm_use_constrained_repop and tavro_router_rtm_repop, also
// steer is_vcm_zipi_repop_enabled, so changing what they mean affects both places.
bool repopulation_wanted() {
    return cfg_is_on("rtm_use_constrained_repop") || cfg_is_on("rtm_depopulate_force_user_depop") ||
           cfg_is_on("tavro_router_rtm_repop");
}

// The clock-skew operation value chosen by the INI switches; none when no switch asks for it.
std::optional<int> clock_skew_operation(const FITCC_ENV* env) {
    // The first match wins: with this switch and tavro_run_prog_clk_skew_optimization both on, the
    // answer is 0, not 3. As 0 is a real operation, callers must test whether the optional is set,
    // not its value.
    if (cfg_is_on("tavro_post_fit_apply_clk_delay_chain_settings", false)) return 0;
    if (cfg_is_on("tavro_post_fit_apply_ksf_clk_delay_chain_settings", false)) return 1;
    if (cfg_is_on("tavro_run_prog_clk_skew_optimization", false) && env->tdc_is_on()) return 3;
    return std::nullopt;
}

void run_auto_delay_chains(FITCC_ENV* env) {
    // An ECO compile needs two switches: force_auto_delay_chain_in_eco lifts this skip, but
    // fitcc_run_auto_delay_chain must still be on.
    const bool skipped_in_eco = env->get_eco()->is_eco_compile() && !cfg_is_on("force_auto_delay_chain_in_eco");
    if (skipped_in_eco || !cfg_is_on("fitcc_run_auto_delay_chain", false)) return;
    // A failure is only written to the debug output; the stage goes on.
    const bool ok = TAVRO_DELAY_CHAIN_OP(env).work(TAVRO_DELAY_CHAIN_OP::AUTO_DELAY_CHAIN);
    tavro_debug_text(ok ? "* END Auto Delay Chain : SUCCESS!!!" : "* END Auto Delay Chain : FAILED");
}

void run_pll_delay_chains(FITCC_ENV* env) {
    if (!cfg_is_on("fitcc_pll_delay_chain_opt_post_fit", true) || cfg_is_on("kormund_compile_with_router_fixup", false))
        return;
    TAVRO_PLL_DELAY_CHAINS_OP op(env);
    op.work(PLL_OPTIMIZATION_MODE_DEFAULT);
}

void run_transmit_deskew(FITCC_ENV* env) {
    bool pk_default = true;
    if (RAPID_RECOMPILE_OP::is_recompile_hold_fixup_flow()) {
        tavro_workaround_note_once<TAVRO_WORKAROUND_NOTE::HSSI_TX_DESKEW>(
            "fit_hssi", 337555, "Consider turning on hssi_tx_deskew_op in route fixup in PR");
        // In the hold fix-up flow the default depends on the number of earlier routing networks: 1
        // leaves it on, 0 or 2 turns it off. An explicit INI value still overrides it.
        pk_default = RAPID_RECOMPILE_OP::get_previous_routing_networks().size() == 1;
    }
    const bool pk = cfg_is_on("tavro_enable_hssi_pk_tx_deskew_op", pk_default);
    const bool hv = cfg_is_on("tavro_enable_hssi_hv_tx_deskew_op", true);
    const DEV_FAMILY_ENUM family = env->get_base_family_code();
    if (family == DEV_FAMILY_HALVIK && hv) {
        HSSI_HV_TX_DESKEW_OP deskew(env->get_chip_db_entry(), env->get_atom_netlist());
        if (deskew.init()) deskew.work();
    } else if (family != DEV_FAMILY_OBDANA && pk) {
        HSSI_PK_TX_DESKEW_OP deskew(env->get_atom_netlist());
        if (deskew.init()) {
            // Asked for only once init has succeeded, and before work, so a deskew with nothing to
            // start on doesn't cost a timing request. The Halvik branch makes no such request.
            env->get_tdc_utility_or_create_if_necessary(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, TDC_INVOKE_MODE, 0, false,
                                                        false, false, false, nullptr, false, false);
            deskew.work();
        }
    }
}

}  // namespace

bool TAVRO_POSTROUTE_OPS::run_route_stage_ops(bool flag) {
    FITCC_ENV* env = FITCC_ENV::get_env();
    if (!env) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "m_env");
    bool result = true;
    // The flag gates only the repopulation; the operations further down run either way.
    if (!flag) {
        // Applied before the switches are looked at, so the user's overrides take effect even when
        // no repopulation follows.
        TAVRO_RETIMER::apply_user_constraint_overrides(env);
        if (repopulation_wanted()) {
            // The default follows the family: on for zipi families, off for others, unless the INI
            // says otherwise.
            if (cfg_is_on("tavro_router_repop", ZIPI::is_zipi_family(env->get_base_family_code())))
                TAVRO_RETIMER::retimer_merge_zipis(env);
            result = TAVRO_RETIMER::retimer_prep_update_netlist_for_depopulation(true, env);
        }
    }
    // Reports the whole netlist as modified, even when the flag skipped the repopulation, and does
    // so before any operation below runs.
    env->indicate_that_atom_netlist_is_modified();

    // The clock-skew and power-up operations live to the end.
    FSAC_PROGRAMMABLE_CLOCK_SKEW_OP clock_skew(env);
    if (const std::optional<int> operation = clock_skew_operation(env)) clock_skew.work(*operation);
    run_auto_delay_chains(env);
    tavro_workaround_note_once<TAVRO_WORKAROUND_NOTE::RAM_PHYSICAL_MODES>("fit_ram", 67229,
                                                                          "Process RAM physical modes for PK");
    CIO::translate_current_strengths(true);
    run_pll_delay_chains(env);
    // As locals, power_up is destroyed first and clock_skew after it, both once the transmit
    // deskew is over.
    FSAC_FF_POWER_UP_OP power_up(env);
    power_up.work(POWER_UP_STEP);
    // Without timing analysis the deskew is left out altogether.
    if (env->tdc_is_on()) run_transmit_deskew(env);
    return result;
}
