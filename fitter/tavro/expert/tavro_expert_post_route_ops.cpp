// The post-route operations that finish the route stage: U2B2 post-fit model checks and directive
// generation, the rebuild of the timing-driven-compile utility with the retimer's timing models, the
// partial-reconfiguration RAM fix-up of one family, and under internal options IRTT, IRSPAR and
// physical synthesis inside the route stage. Also the step shared with the post-finalize
// operations and the one-shot timing-snapshot dump.
#include "ccl/ccl_atcl.h"
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_mem.h"
#include "comp/comp_facade.h"
#include "comp/comp_khd.h"
#include "db/db_cut_dev.h"
#include "db/db_hdb_option.h"
#include "delay_chains/tavro_auto_delay_chains.h"
#include "expert/tavro_expert.h"
#include "expert/tavro_post_route_bsyn.h"
#include "fitter/fit/fit_trace.h"
#include "fitter/fitcc/fitter_bsyn.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_khd_wirelut.h"
#include "fitter/fitcc/fitter_fitcc_rapid_recompile.h"
#include "fitter/fmain/fitter_fmain_env.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "hold_repair/tavro_spar.h"
#include "kcl/kcl_zipi.h"
#include "postroute/tavro_u2b2_post_fit.h"
#include "setup_repair/tavro_irtt.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_tdc.h"
#include "tsm/tsm_tdc_utility.h"

#include <tcl.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int TDC_INVOKE_MODE = 3;
constexpr int DEFAULT_TIMING_MODEL_VALUE = 5;
constexpr int PR_RBLK_OPTION = 1262;
constexpr const char* PR_RBLK_FIXUP_SCRIPT =
    "load_package eco_advanced; eco init_design; eco disable_ista; "
    "set res [eco route_pr_rblk_with_new_rowclocks]; "
    "if {$res} {eco legalize} else {puts \"Error: PR RBLK fixup was unsuccessful\"}";
constexpr const char* PR_RBLK_UNLOAD_SCRIPT = "load_package eco_advanced; eco unload_design";

// The request for the timing-driven-compile utility with the models (the model value 5 when the
// list is empty); the remaining arguments are all false and no forest.
void request_tdc_utility_with_models(FITCC_ENV* env, const std::vector<TDB_TIMING_MODEL>& models) {
    if (models.empty())
        env->get_tdc_utility_or_create_if_necessary(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, TDC_INVOKE_MODE,
                                                    DEFAULT_TIMING_MODEL_VALUE, false, false, false, false, nullptr,
                                                    false, false);
    else
        env->get_tdc_utility_or_create_if_necessary(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, TDC_INVOKE_MODE, models,
                                                    false, false, false, false, nullptr, false, false);
}

// U2B2 post-fit model, then its checks under u2b2_run_post_fit_checks.
void run_u2b2_postfit_with_checks(FITCC_ENV* env, bool rebuild_model) {
    if (rebuild_model) env->run_u2b2_postfit();
    if (cfg_is_on("u2b2_run_post_fit_checks", true)) tavro_run_u2b2_post_fit_checks(env);
}

bool pr_rblk_option_set() {
    const CMP_FACADE* cmp = FMAIN_ENV::get_cmp_facade();
    const auto* option = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_BOOLEAN, 0>::get_single_option(
        cmp ? cmp->get_option_interface() : nullptr, PR_RBLK_OPTION, true);
    return option && option->get_bool_value();
}

bool pr_rblk_fixup_wanted() {
    if (cfg_is_on("tavro_skip_post_route_pr_rblk_eco_fixup")) return false;
    return cfg_is_on("fitter_force_pr_rblk_rowclock_split") || !pr_rblk_option_set();
}

bool top_partition_is_partial_recompile() {
    const KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    const KHD_PARTITION* top = design ? design->get_top_partition() : nullptr;
    return top && top->is_pr_partition();
}

// The partial-reconfiguration RBLK fix-up through the eco package: true when the script's result is
// a nonzero integer.
bool run_pr_rblk_eco_fixup() {
    GEN_PROFILER region(TAVRO_MODULE_TAG, "tavro_ob_pr_rblk_eco_fixup", 0x7fffffff);
    Tcl_Interp* interp = atcl_get_interpreter();
    if (!interp) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "interp");
    int value = 0;
    const bool ok = atcl_tcl_eval(interp, PR_RBLK_FIXUP_SCRIPT, false) == TCL_OK &&
                    Tcl_GetIntFromObj(interp, Tcl_GetObjResult(interp), &value) == TCL_OK && value != 0;
    atcl_tcl_eval(interp, PR_RBLK_UNLOAD_SCRIPT, false);
    return ok;
}

bool is_partition_flow() {
    return cfg_is_on("post_apl_partition_flow") || cfg_get_int_value("dnc_id", -1) != -1;
}

// After IRSPAR in the route stage: a partition flow leaves the timing analyser's state for the
// next partition; otherwise the utility may be dropped.
void clean_up_after_route_irspar(FITCC_ENV* env) {
    if (is_partition_flow()) {
        STA_DB_MGR* manager = sta_get_db_mgr();
        if (manager && manager->get_tdb_netlist()) manager->set_ccpp(false);
        if (TDC_ACCESSORIES* accessories = tdc_get_accessories()) accessories->reset_before_new_racad();
    } else if (cfg_is_on("delete_tdc_utility_after_post_route", false)) {
        env->delete_tdc_utility_completely();
    }
}

// The timing rebuild at the end of routing and what runs on the rebuilt utility: the
// partial-reconfiguration fix-up (whose failure fails the stage), IRTT, IRSPAR, a U2B2 refresh and
// physical synthesis; the others' results are not read.
bool rebuild_timing_after_routing(TAVRO_EXPERT& expert, bool ok, bool irspar, bool irtt, bool bsyn_in_route) {
    FITCC_ENV* env = expert.get_env();
    const std::vector<TDB_TIMING_MODEL> models = irspar || cfg_is_on("flow_skip_retime_stage", false)
                                                     ? sta_get_default_timing_models(true, env->get_cmp())
                                                     : expert.get_retimer_timing_models();
    request_tdc_utility_with_models(env, models);

    bool result = ok;
    if (env->get_base_family_code() == DEV_FAMILY_OBDANA && pr_rblk_fixup_wanted() &&
        top_partition_is_partial_recompile())
        result = run_pr_rblk_eco_fixup();
    if (irtt) {
        GEN_PROFILER region(TAVRO_MODULE_TAG, "IRTT", 0x7fffffff);
        TAVRO_IRTT(expert.irtt_compile_memory()).run();
    }
    if (irspar) {
        GEN_PROFILER region(TAVRO_MODULE_TAG, "IRSPAR", 0x7fffffff);
        FIT::get_trace_singleton()->phase("TAVRO IRSPAR)");
        TAVRO_SPAR::create(0)->run();
    }
    if (cfg_is_on("u2b2_postfit_after_irspar", false)) run_u2b2_postfit_with_checks(env, true);
    if (bsyn_in_route) {
        ::bsyn(BSYN_STRATEGY_EARLY_ZIPI, tavro_bsyn_options());
    }
    if (bsyn_in_route || irtt) {
        FITCC_TDC_RETIMER_MODE retimer_mode;
        request_tdc_utility_with_models(env, models);
    }
    return result;
}

}  // namespace

bool TAVRO_EXPERT::fitter_post_operations(bool ok) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "TAVRO_EXPERT::do_post_route_ops", 0x7fffffff, "Postfit - Other",
                     "Route Post-Processing");
    FIT::get_trace_singleton()->phase("TAVRO Post Route Ops)");
    tavro_debug_text("Performing all post place and route operations...");
    dump_netlist("fitcc_dump_netlist_before_fitter_post_operations", "before_fitter_post_operations");
    m_env->report_fitter_status(0, 2);
    if (!m_env->get_netlist_reuse_utility()) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "incremental_utility != 0");
    tavro_debug_text("TAVRO_EXPERT::fitter_post_operations()");
    MEM_MANAGER::check_memory_guards();

    const bool zipi = ZIPI::is_zipi_family(m_env->get_base_family_code());
    if (zipi) {
        m_env->set_zipi_netlist(true);
        m_env->indicate_that_atom_netlist_is_modified();
    }
    generate_single_pti_dump_design_snapshot();

    const bool irspar = cfg_is_on("tavro_route_irspar", false);
    bool wirelut_only = false;
    const bool bsyn_in_route = post_route_bsyn_gate(wirelut_only) && !wirelut_only &&
                               cfg_is_on("bsyn_post_route_in_routed");
    const bool irtt = cfg_is_on("tavro_route_irtt", false);
    std::optional<FITCC_TDC_RETIMER_MODE> retimer_mode;
    if (!irspar && !irtt && !bsyn_in_route) retimer_mode.emplace();

    // Delay-chain settings the optimiser chose and could not write fail the stage once the steps
    // below have run: the compile must not report success with them unwritten.
    const bool delay_chains_written =
        !(ok && zipi && cfg_is_on("tavro_enable_post_repop_auto_dc", true)) || tavro_auto_delay_chain_work(m_env);

    bool result = ok;
    if (ok) {
        if (cfg_is_on("tavro_fit_route_ending_run_u2b2_postfit", false))
            run_u2b2_postfit_with_checks(m_env, cfg_is_on("fitcc_rebuild_u2b_bcm_netlist", true));
        if (cfg_is_on("u2b2_generate_a2c_directives", true))
            tavro_generate_a2c_directives(m_env, tavro_required_bundle());

        const bool rebuild_default = zipi && CUT_DEV_ZIPI_UTIL::is_surge_retimer_enabled(m_env->get_cmp());
        if (cfg_is_on("tavro_fit_route_ending_tdc_rebuild", rebuild_default))
            result = rebuild_timing_after_routing(*this, ok, irspar, irtt, bsyn_in_route);
    }

    do_common_post_route_post_finalize_ops(result);
    MEM_MANAGER::check_memory_guards();
    m_env->report_fitter_status(95, 2);
    if (irspar) clean_up_after_route_irspar(m_env);
    return result && delay_chains_written;
}

void TAVRO_EXPERT::do_common_post_route_post_finalize_ops(bool ok) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "do_common_post_route_post_finalize_ops", 0x7fffffff);
    if (ok) FITCC_KHD_WIRELUT::backannotate_wireluts();
    FITCC_RAPID_RECOMPILE_UTILITY::cache_routing_preservation(ok);
}

void TAVRO_EXPERT::generate_single_pti_dump_design_snapshot() {
    if (!cfg_is_on("generate_single_pti_dump_design_snapshot", false)) return;
    tavro_debug_text("generate_single_pti_dump_design_snapshot set, enabling pti_dump_design_snapshot");
    if (cfg_is_on("pti_dump_design_snapshot")) return;
    cfg_set_on("pti_dump_design_snapshot");
    const FITCC_TDC_UTILITY* tdc_utility = m_env->get_tdc_utility_or_create_if_necessary(
        FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, TDC_INVOKE_MODE, DEFAULT_TIMING_MODEL_VALUE,
        m_env->get_cmp()->get_tdc_request_flag(), false, true, false, nullptr, false, false);
    if (!tdc_utility) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "tdc_utility != NULL");
    if (!cfg_is_on("pti_dump_design_snapshot"))
        TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "cfg_is_on(\"pti_dump_design_snapshot\")");
    cfg_set_off("pti_dump_design_snapshot");
}
