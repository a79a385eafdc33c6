// The post-finalize operations: the fixed sequence of steps that completes a successful fit.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_khd.h"
#include "db/db_a2c.h"
#include "db/db_amm.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_mgr.h"
#include "db/db_u2b2_check.h"
#include "ddb/ddb_dbcm.h"
#include "ddb/ddb_dmgr.h"
#include "fitter/fitter_fitcc_design.h"
#include "fitter/fitter_fitcc_env.h"
#include "fitter/fitter_fitcc_utilities.h"
#include "tavro_component_source.h"
#include "tavro_debug.h"
#include "tavro_expert.h"
#include "tavro_fanout_limits.h"
#include "tavro_finalize_parasitics.h"
#include "tavro_finalize_support.h"
#include "tavro_later_components.h"
#include "tavro_module_load.h"
#include "tavro_placeholder.h"
#include "tsm/tsm_tdb_model.h"

#include <memory>
#include <string>

namespace {

constexpr int BIN_LEVEL = 0x7fffffff;
constexpr int LCELL_TO_LM_ALGORITHM = 9;

// Suite operations of the post-fit steps that the stand-in does not provide yet; recorded.
void convert_lcell_to_lm(const KHD_PARTITION& partition) {
    tavro_not_built_yet("LALE_ATOM_CONVERTER_HV::convert_lcell_to_lm", partition.get_name());
}
// The answer is used as the existence test; on false run_pr_and_power_steps stops with an internal
// error.
bool pr_utility_exists() { return tavro_not_built_yet("FITCC_KHD_PR_UTILITY::get_existing_instance"); }
void pr_post_fit_step(int index) { tavro_not_built_yet("FITCC_KHD_PR_UTILITY::post_fit_step", std::to_string(index)); }
bool asd_utility_exists() { return tavro_not_built_yet("FITCC_ASD_UTILITY::get_instance"); }
void asd_post_fit_step(int index) { tavro_not_built_yet("FITCC_ASD_UTILITY::post_fit_step", std::to_string(index)); }
void asd_destroy() { tavro_not_built_yet("FITCC_ASD_UTILITY::destroy"); }
// Decides whether the used power tiles are computed at all; false is a normal case, not an error.
bool has_power_tile_settings() { return tavro_not_built_yet("CDB_CHIP_DB_ENTRY::get_pwr_tile_setting_info"); }
void set_used_power_tiles() { tavro_not_built_yet("CDB_PWR_TILE_SETTING_INFO::set_used_tiles"); }
bool tracemark_exists() { return tavro_not_built_yet("FITCC_ENV::get_tracemark"); }
void update_probe_tappable_flags() { tavro_not_built_yet("TRACEMARK::update_oterm_hdb_instance_tappable_flags"); }
bool probe_saved_to_database() { return tavro_not_built_yet("TRACEMARK::is_save_to_database"); }
void save_probe_info() { tavro_not_built_yet("TRACEMARK::save_tracemark_required_info"); }

// Converts the logic cells of every modifiable partition to logic modules.
void convert_lcells_to_logic_modules(FITCC_ENV* env) {
    // Held until the function returns, so the utility outlives both the conversions and the reload
    // of the atom information. It may be null, in which case only its configuration is skipped.
    std::unique_ptr<AMM_ATOM_MOD_UTILITY> utility(
        env->create_atom_mod_utility_for_algorithm(LCELL_TO_LM_ALGORITHM, nullptr));
    if (utility) utility->configure(40, 0);
    const KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    if (design) {
        for (KHD_PARTITION* partition : design->partitions()) {
            const CDB_ATOM_NETLIST* netlist = partition->get_netlist();
            // Partitions without a netlist, or with one that may not be modified, are left as they
            // are.
            if (netlist && netlist->is_modifiable()) convert_lcell_to_lm(*partition);
        }
    }
    // Runs even when no design was found or no partition was converted, so the reload does not
    // depend on the loop above.
    env->get_design()->load_basic_atom_information();
}

// Turns a missing bundle into an internal error, so callers can use the result without a null
// test.
DBCM_BUNDLE* required_bundle() {
    DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::get_bundle();
    if (!bundle) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "bundle != NULL");
    return bundle;
}

void build_u2b2_post_fit_model(FITCC_ENV* env) {
    env->run_u2b2_postfit();
    // Fetched after the post-fit run and before the INI test, so a missing bundle is an error even
    // when directive generation is switched off.
    DBCM_BUNDLE* bundle = required_bundle();
    if (!cfg_is_on("u2b2_generate_a2c_directives", true)) return;
    std::unique_ptr<A2C_DIRECTIVE_GENERATOR> generator(
        A2C_DIRECTIVE_GENERATOR::create(FITCC_ENV::get_env()->get_base_family_code(), env->get_chip_db_entry(), bundle));
    // The factory may return null; the directives are then skipped without an error.
    if (generator) generator->generate();
}

// Partial reconfiguration, design hash, atom bits and power tiles.
void run_pr_and_power_steps() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "post_finalize_pr_stuff", BIN_LEVEL);
    // Checked before the first step, so nothing in this function has run yet when the utility is
    // missing.
    if (!pr_utility_exists()) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "pr_util");
    // The step numbers are not in ascending order: steps 4 and 5 run between 1 and 2. Keep the
    // list as it is, since sorting it would change the sequence.
    for (int index : {1, 4, 5, 2, 3}) pr_post_fit_step(index);
    FITCC_DESIGN_HASH_UTILITY::apply_design_hash();
    FITCC_ENV::get_env()->get_design()->set_post_fit_atom_bit_info();
    if (!asd_utility_exists()) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "asd_util");
    asd_post_fit_step(1);
    // The power tiles are computed between the two ASD steps, and destroy comes last because both
    // steps need the utility.
    if (has_power_tile_settings()) {
        GEN_PROFILER tiles_bin(TAVRO_MODULE_TAG, "HSLP compute used power tiles", BIN_LEVEL);
        set_used_power_tiles();
    }
    asd_post_fit_step(2);
    asd_destroy();
}

void update_probe_bookkeeping() {
    // Without a tracemark there is nothing to update. The saving below comes after the flag
    // update, so it runs with the flags already refreshed.
    if (!tracemark_exists()) return;
    update_probe_tappable_flags();
    if (probe_saved_to_database()) save_probe_info();
}

}  // namespace

// Runs the steps strictly in sequence, each on the netlist and routing left by the previous ones.
// Netlist changes such as hold fixing and logic cell conversion come first, then the post-fit
// model with its checks, then the partial reconfiguration, power and probe steps, and the limit
// check near the end.
void TAVRO_EXPERT::do_post_finalize_ops(bool ok) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "TAVRO_EXPERT::do_post_finalize_ops", BIN_LEVEL, "Postfit - Other",
                     "Finalize Post-Processing");
    // A failed fit does none of the work; only the profiler entry above is opened and closed.
    if (!ok) return;
    tavro_debug_text("Performing all post finalize operations...");
    // Read once and reused, so the three decisions that depend on it below agree.
    const bool ea_flow = is_ea_flow();

    // The flow test comes first, so the INI setting is consulted only when the hold-repair flow
    // applies.
    if (tavro_spar_flow_applies(*this, ea_flow) && cfg_is_on("fit_finalize_runs_parasitics_hold_fixing", true))
        TAVRO_FINALIZE_PARASITICS::run(m_env, {}, 0);
    if (do_lcell_to_lm_conversion()) convert_lcells_to_logic_modules(m_env);
    tavro_optimize_tbff(m_env);
    // Comes after the conversion and the tbff step, so the model is built from the netlist they
    // leave behind.
    if (cfg_is_on("fitcc_rebuild_u2b_bcm_netlist", true) && !ea_flow) build_u2b2_post_fit_model(m_env);
    // Has its own switch: with the rebuild above turned off the checks still run, and then need a
    // bundle that exists already, or required_bundle stops the run.
    if (cfg_is_on("u2b2_run_post_fit_checks", true) && !ea_flow)
        U2B2_CHECK_OP(required_bundle()).work(m_env->get_chip_db_entry());
    run_pr_and_power_steps();
    // Needs both the INI setting and the environment's tdc switch; the setting is read without an
    // explicit default here.
    if (cfg_is_on("amm_run_post_fit_check") && m_env->tdc_is_on()) {
        GEN_PROFILER check_bin(TAVRO_MODULE_TAG, "AMM Post-fit check", BIN_LEVEL);
        m_env->get_atom_mod_drc()->verify_dont_touch();
    }
    update_probe_bookkeeping();
    // The INI setting is negated: switching it on passes false, so a violation no longer becomes
    // an internal error. The returned result is not used, so the steps after it run either way.
    tavro_check_fanout_limits(m_env, !cfg_is_on("tavro_prevent_fanout_limit_check_assert"));
    do_common_post_route_post_finalize_ops(true);
}
