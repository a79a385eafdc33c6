// The post-finalize operations: the fixed sequence of steps that completes a successful fit.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_khd.h"
#include "db/db_amm.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_mgr.h"
#include "ddb/ddb_dmgr.h"
#include "expert/tavro_expert.h"
#include "fitter/fitcc/fitter_fitcc_asd_utility.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "fitter/fitcc/fitter_fitcc_design_hash.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_khd_pr_utility.h"
#include "fitter/fitcc/fitter_tracemark.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_module_load.h"
#include "late_fixes/tavro_finalize_parasitics.h"
#include "late_fixes/tavro_tbff_autoborrow.h"
#include "legality/legality_lale.h"
#include "postroute/tavro_fanout_limits.h"
#include "postroute/tavro_finalize_support.h"
#include "postroute/tavro_u2b2_post_fit.h"
#include "tsm/tsm_tdb_model.h"

#include <memory>

namespace {

// Completes a fit once finalize is done: do_post_finalize_ops returns at once for a failed fit and
// otherwise runs its steps in a fixed order on the environment's netlist. Hold fixing, logic-cell
// conversion and the TBFF step come before the U2B2 model is built and checked, so the model
// describes the atoms as those steps left them. No step's result is read, so a problem surfaces
// only through the step's own reporting or an internal error.
constexpr int LCELL_TO_LM_ALGORITHM = 9;

// Converts the logic cells of every modifiable partition to logic modules.
void convert_lcells_to_logic_modules(FITCC_ENV* env) {
    // Owned here until the function returns, so it outlives both the conversion loop and the
    // reload; a null result just skips the configuration.
    std::unique_ptr<AMM_ATOM_MOD_UTILITY> utility(
        env->create_atom_mod_utility_for_algorithm(LCELL_TO_LM_ALGORITHM, nullptr));
    if (utility) utility->configure(40, 0);
    const KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    if (design) {
        for (KHD_PARTITION* partition : design->partitions()) {
            // Partitions with no netlist or a read-only one are passed over, not treated as
            // errors.
            const CDB_ATOM_NETLIST* netlist = partition->get_netlist();
            if (netlist && netlist->is_modifiable()) LALE_ATOM_CONVERTER_HV::convert_lcell_to_lm(*partition);
        }
    }
    // The conversion changes atoms, so the design's atom information is loaded again afterwards;
    // this runs even if no partition was converted.
    FITCC_ENV::get_env()->get_design()->load_basic_atom_information();
}

void build_u2b2_post_fit_model(FITCC_ENV* env) {
    env->run_u2b2_postfit();
    // Fetched after the post-fit run and even when directive generation is off.
    DBCM_BUNDLE* bundle = tavro_required_bundle();
    if (cfg_is_on("u2b2_generate_a2c_directives", true)) tavro_generate_a2c_directives(env, bundle);
}

// Partial reconfiguration, design hash, atom bits and power tiles.
void run_pr_and_power_steps(FITCC_DESIGN* design, CDB_CHIP_DB_ENTRY* chip) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "post_finalize_pr_stuff", BIN_LEVEL);
    FITCC_KHD_PR_UTILITY* pr = FITCC_KHD_PR_UTILITY::get_existing_instance();
    if (!pr) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "pr_util");
    // The numbers in the names are not the running order, which is 1, 4, 5, 2, 3; do not sort
    // these calls.
    pr->post_fit_step_1();
    pr->post_fit_step_4();
    pr->post_fit_step_5();
    pr->post_fit_step_2();
    pr->post_fit_step_3();
    FITCC_DESIGN_HASH_UTILITY::apply_design_hash();
    design->set_post_fit_atom_bit_info();
    FITCC_ASD_UTILITY* asd = FITCC_ASD_UTILITY::get_instance();
    if (!asd) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_EXPERT_SOURCE, "asd_util");
    asd->post_fit_step_1();
    // A chip without power-tile settings skips this part, but both ASD steps around it still run.
    if (CDB_PWR_TILE_SETTING_INFO* tiles = chip->get_pwr_tile_setting_info()) {
        GEN_PROFILER tiles_bin(TAVRO_MODULE_TAG, "HSLP compute used power tiles", BIN_LEVEL);
        tiles->set_used_tiles();
    }
    asd->post_fit_step_2();
    // Comes last, as the asd pointer must not be used after it.
    FITCC_ASD_UTILITY::destroy();
}

void update_probe_bookkeeping(const FITCC_ENV* env) {
    // Having no tracemark is a normal case and leaves nothing to update.
    TRACEMARK* tracemark = env->get_tracemark();
    if (!tracemark) return;
    tracemark->update_oterm_hdb_instance_tappable_flags();
    if (tracemark->is_save_to_database()) tracemark->save_tracemark_required_info();
}

}  // namespace

void TAVRO_EXPERT::do_post_finalize_ops(bool ok) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "TAVRO_EXPERT::do_post_finalize_ops", BIN_LEVEL, "Postfit - Other",
                     "Finalize Post-Processing");
    // The profile bin is already open, so a failed fit still shows up in the profile with next to
    // no time.
    if (!ok) return;
    tavro_debug_text("Performing all post finalize operations...");
    const bool ea_flow = is_ea_flow();

    if (tavro_spar_flow_applies(*this, ea_flow) && cfg_is_on("fit_finalize_runs_parasitics_hold_fixing", true))
        TAVRO_FINALIZE_PARASITICS::run(m_env, {}, 0);
    if (do_lcell_to_lm_conversion()) convert_lcells_to_logic_modules(m_env);
    tavro_optimize_tbff(m_env);
    if (cfg_is_on("fitcc_rebuild_u2b_bcm_netlist", true) && !ea_flow) build_u2b2_post_fit_model(m_env);
    // A switch separate from the one above: with the rebuild off and this one on, the checks still
    // run. The EA flow skips both.
    if (cfg_is_on("u2b2_run_post_fit_checks", true) && !ea_flow)
        tavro_run_u2b2_post_fit_checks(m_env);
    run_pr_and_power_steps(m_design, m_env->get_chip_db_entry());
    // Needs both the switch and timing-driven compile.
    if (cfg_is_on("amm_run_post_fit_check") && m_env->tdc_is_on()) {
        GEN_PROFILER check_bin(TAVRO_MODULE_TAG, "AMM Post-fit check", BIN_LEVEL);
        m_env->get_atom_mod_drc()->verify_dont_touch();
    }
    update_probe_bookkeeping(m_env);
    // The switch is inverted on the way in: setting it passes false, leaving it off passes true.
    tavro_check_fanout_limits(m_env, !cfg_is_on("tavro_prevent_fanout_limit_check_assert"));
    // True is certain here because a failed fit returned at the top; it makes the shared step
    // back-annotate the wire-LUTs.
    do_common_post_route_post_finalize_ops(true);
}
