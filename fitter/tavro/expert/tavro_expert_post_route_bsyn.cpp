// Post-route physical synthesis in finalize: the gate (shared with the route stage), the INI
// switches that steer the suite's strategies, the run and its incremental-timing self-check.
#include "ccl/ccl_atcl.h"
#include "ccl/ccl_cfg_ini.h"
#include "db/db_acf.h"
#include "db/db_hdb_option.h"
#include "ddb/ddb_dmgr.h"
#include "expert/tavro_expert.h"
#include "expert/tavro_post_route_bsyn.h"
#include "fitter/fitcc/fitter_bsyn.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "postroute/tavro_finalize_support.h"
#include "rapid_recompile.h"
#include "rudi/tavro_rudi.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_tdb.h"

#include <optional>

namespace {

// Decides whether physical synthesis runs on a routed design, runs it and can check the timing it
// leaves. The gate says whether it is allowed and in what scope, prepare_post_route_bsyn fills in
// unset INI switches and says whether a strategy is wanted, and run_post_route_bsyn makes the
// calls. The INI settings are shared state: what the preparation sets stays set for later readers.
// The route stage uses the same gate and the same options.
constexpr ACF_VARIABLE_TYPE_ENUM POST_ROUTE_BSYN_OPTION = 738;
constexpr ACF_VARIABLE_TYPE_ENUM POST_ROUTE_BSYN_FULL_OPTION = 737;
constexpr int PGD_PART_TRAIT = 51;

bool is_pgd_part() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    // With no current device or no basic information the answer is false, so the gate does not
    // skip on that account.
    return device && device->get_basic_info() &&
           DEV_PART_MANAGER().test_part_trait_of(device->get_basic_info()->get_part_enum(), PGD_PART_TRAIT);
}

// The project's boolean option; none when it is absent.
std::optional<bool> project_option(const CMP_FACADE* cmp, ACF_VARIABLE_TYPE_ENUM variable) {
    const auto* option =
        HDB_DERIVED_OPTION<ACF_VALUE_TYPE_BOOLEAN, 0>::get_single_option(cmp->get_option_interface(), variable, true);
    // Absent is kept apart from false because the gate gives its two options different defaults.
    if (!option) return std::nullopt;
    return option->get_bool_value();
}

// Returns false so that the gate can print a reason and leave in one statement.
bool skipped(const char* reason) {
    tavro_debug_text(reason);
    return false;
}

void dump_timing_state(const char* script) {
    atcl_tcl_eval(atcl_get_interpreter(), script, false);
}

void rebuild_timing_netlist_in_full(FITCC_ENV* env) {
    std::vector<TDB_TIMING_MODEL> models;
    // The loaded models are collected before the netlist is marked modified, so the full rebuild
    // covers the same corners. Without a timing netlist the list stays empty.
    if (const TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist())
        netlist->get_corner_manager()->get_loaded_timing_models(models);
    env->indicate_that_atom_netlist_is_modified();
    tavro_request_tdc(env, FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, 3, models, TAVRO_TDC_FULL);
}

}  // namespace

// Whether physical synthesis may run after routing, and whether only its wire-LUT strategy;
// each skip for a reason of its own prints why.
bool TAVRO_EXPERT::post_route_bsyn_gate(bool& wirelut_only) {
    // Cleared first, so that each early return leaves the caller with false and not an old value.
    wirelut_only = false;
    if (!m_env->tdc_is_on())
        return skipped("Post-Route Physical Synthesis skipped because Timing Driven Compile (TDC) is disabled.");
    if (RAPID_RECOMPILE_OP::did_spar_give_up())
        return skipped("Post-Route Physical Synthesis skipped because SPAR wasn't able to close on hold.");
    if (is_pgd_part()) return skipped("Post-Route Physical Synthesis skipped because this is a PGD part.");
    if (tavro_rudi_active()) return skipped("Post-Route Physical Synthesis skipped because its in RUDI flow.");
    if (!acf_variable_includes_family(POST_ROUTE_BSYN_OPTION, m_cmp->get_device_family())) return false;
    const std::optional<bool> enabled = project_option(m_cmp, POST_ROUTE_BSYN_OPTION);
    const std::optional<bool> full = project_option(m_cmp, POST_ROUTE_BSYN_FULL_OPTION);
    // An absent first option counts as off, an absent second one as on. First on and second absent
    // gives the full run; first on and second off, or first absent, falls through to the wire-LUT
    // choice below.
    if (enabled.value_or(false) && full.value_or(true)) return true;
    if (!cfg_is_on("bsyn_enable_wirelut_in_default", true)) return false;
    wirelut_only = true;
    return true;
}

// Sets the family defaults of the suite's strategy switches (a user value stays) and answers
// whether the post-route and skew strategies run.
bool TAVRO_EXPERT::prepare_post_route_bsyn() {
    if (!cfg_is_on("bsyn_post_route_in_finalize", true)) return false;
    const DEV_FAMILY_ENUM family = m_cmp->get_device_family();
    // An empty string means the user gave no value; an explicit off is not empty and is kept.
    if (family == DEV_FAMILY_OBDANA && cfg_get_value("bsyn_run_post_route_skewopt").empty())
        cfg_set_on("bsyn_run_post_route_skewopt");
    const std::string tricks = cfg_get_value("bsyn_post_route_zipi_tricks");
    if (tricks.empty() && (family == DEV_FAMILY_OBDANA || family == DEV_FAMILY_HALVIK) &&
        cfg_get_value("bsyn_run_post_route_zipi_flow").empty())
        cfg_set_value("bsyn_run_post_route_zipi_flow", "1");
    if (cfg_is_on("bsyn_run_post_route_skewopt")) return true;
    // Reached with skew optimisation off. On Halvik with nothing set, the flow value has just
    // become 1, so 1 > 0 answers true; a user's 0 is kept and gives false unless tricks are named.
    // Another family with nothing set gets 0 and no tricks, hence false.
    return cfg_get_int_value("bsyn_run_post_route_zipi_flow", 0) > 0 || !tricks.empty();
}

void TAVRO_EXPERT::run_post_route_bsyn() {
    ::bsyn(BSYN_STRATEGY_POST_ROUTE, tavro_bsyn_options());
    // Runs between the two strategies, so the check covers the first run and not the skew run that
    // may follow.
    tavro_verify_incremental_dat(m_env);
    std::optional<BSYN_STRATEGY_TYPE> skew_strategy;
    // At most one skew strategy runs: either of the first two switches selects the clock-skew one
    // and hides the post-optimisation switch.
    if (cfg_is_on("flow_call_global_skew_opt", false) || cfg_is_on("flow_call_enhance_skew_opt", false))
        skew_strategy = BSYN_STRATEGY_CLOCK_SKEW;
    else if (cfg_is_on("flow_call_post_opt_skew_opt", false))
        skew_strategy = BSYN_STRATEGY_POST_OPTIMIZATION_CLOCK_SKEW;
    if (skew_strategy) ::bsyn(*skew_strategy, tavro_bsyn_options());
}

BSYN_OPTIONS tavro_bsyn_options() {
    BSYN_OPTIONS options;
    // Sets the last slot whatever the array's length, so growing the array moves the slot that is
    // set.
    options.values[std::size(options.values) - 1] = 1;
    return options;
}

void tavro_verify_incremental_dat(FITCC_ENV* env) {
    if (!cfg_is_on("tavro_verify_incremental_dat")) return;
    const bool dump = cfg_is_on("tavro_verify_incremental_dat_dump_dots");
    // Both cookies must be taken before the rebuild, which replaces the incremental timing they
    // describe.
    TAVRO_TIMING_COOKIES incremental{sta_debug_compute_incoming_tdb_netlist_cookie(),
                                     sta_debug_compute_outgoing_slack_cookie()};
    // Saved here because the slack is compared later under the same traversal settings.
    sta_debug_remember_last_traversal_settings();
    if (dump) dump_timing_state("load_package sta_internal; dump_dot sta_dump.before *; report_sdc -file before.sdc_report");
    rebuild_timing_netlist_in_full(env);
    TAVRO_TIMING_COOKIES full;
    full.netlist = sta_debug_compute_incoming_tdb_netlist_cookie();
    // Must come between the rebuild and the slack cookie: the refresh computes slack on the
    // rebuilt netlist with the remembered settings, without which the two slack values would not
    // be comparable.
    sta_debug_restore_last_traversal_settings_and_refresh();
    full.slack = sta_debug_compute_outgoing_slack_cookie();
    if (dump) dump_timing_state("load_package sta_internal; dump_dot sta_dump.after *; report_sdc -file after.sdc_report");
    tavro_compare_timing_cookies(incremental, full);
}

void tavro_compare_timing_cookies(const TAVRO_TIMING_COOKIES& incremental, const TAVRO_TIMING_COOKIES& full) {
    // The netlist is compared first, since slack is computed from it: a netlist difference would
    // explain a slack difference, while equal netlists with unequal slack point to the analysis
    // itself.
    if (incremental.netlist != full.netlist)
        TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "incr_tdb_cookie == full_tdb_cookie");
    if (incremental.slack != full.slack)
        MSG_INTERNAL_ERROR::report("incr_sta_cookie == full_sta_cookie", TAVRO_MODULE_TAG, TAVRO_EXPERT_SOURCE, __LINE__);
}
