// The retiming-flow depopulation and repopulation around the retiming engine, and the entry points
// that hand the engine's candidates and constraint overrides to the host.
#include "netlist_ops/tavro_retimer.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "db/db_cut_dev.h"
#include "db/db_hdb_option.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "expert/tavro_expert_rtm_env.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_rdb_table.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_messages.h"
#include "kcl/kcl_zipi.h"
#include "netlist_ops/tavro_dedicated_repopulation_manager.h"
#include "netlist_ops/tavro_dup_reg_for_retiming.h"
#include "netlist_ops/tavro_retimer_support.h"
#include "netlist_ops/tavro_retimer_texts.h"
#include "tsm/tsm_tdc.h"

#include <memory>

namespace {

// The project setting of hold-timing optimisation, and its value that switches it off.
constexpr ACF_VARIABLE_TYPE_ENUM HOLD_OPTIMIZATION_SETTING = ACF_VARIABLE_TYPE_ENUM(854);
constexpr int HOLD_OPTIMIZATION_OFF = 3;

// A setting that cannot be found counts as not switched off, so depopulation is not blocked by it.
bool hold_optimization_off(const CMP_FACADE* cmp) {
    const auto* setting = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_ENUMERATION, 0>::get_single_option(
        cmp ? cmp->get_option_interface() : nullptr, HOLD_OPTIMIZATION_SETTING, true);
    return setting && setting->get_enum_value() == HOLD_OPTIMIZATION_OFF;
}

bool has_zipi_register(CDB_ATOM_NETLIST* netlist) {
    for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY))
        if (CUT_ATOM_UTIL::is_zipi_marked_reg(atom)) return true;
    return false;
}

// A current device is a precondition: without one this raises an internal error, since the family
// is read from it.
bool current_device_is_zipi_family() {
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (!device) TAVRO_INTERNAL_ERROR("device");
    return ZIPI::is_zipi_family(device->get_basic_info()->get_family_enum());
}

// The depopulation run itself: engine call with its report table and the design update.
bool run_depopulation(FITCC_ENV* env) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, RETIMER_TEXT::BIN_DEPOPULATE, BIN_LEVEL);
    tavro_retimer_request_tdc_utility(env);
    std::unique_ptr<FITCC_RDB_TABLE> table = tavro_retimer_make_depopulation_table(env);
    TDC_ATOM_NETLIST_TAINT_MANAGER* taints = tdc_get_atom_netlist_taint_manager();
    // Declared before the utility, so that the environment outlives it on every way out of the
    // function, including an exception.
    TAVRO_RTM_ENV rtm_env;
    std::unique_ptr<RTM_UTILITY> utility = tavro_create_rtm_utility(rtm_env, table.get());
    const bool result = utility->depopulate(taints);
    // The design is updated only after a successful depopulation and only with the option on; a
    // failed engine call leaves this step out.
    if (result && cfg_is_on(RETIMER_TEXT::DUPLICATE_HIGH_FANOUT_DEPOP_SIGNALS))
        env->get_design()->update_atom_info_for_high_fanout_depop();
    table->pop_reason();
    table.reset();
    utility.reset();
    return result;
}

}  // namespace

TAVRO_RETIMER& TAVRO_RETIMER::operator=(const TAVRO_RETIMER&) { return *this; }
TAVRO_RETIMER& TAVRO_RETIMER::operator=(TAVRO_RETIMER&&) { return *this; }

// The leading :: selects the global dup_regs_for_retiming; without it the name would find this
// member function itself.
void TAVRO_RETIMER::dup_regs_for_retiming(FITCC_ENV* env) { ::dup_regs_for_retiming(env).run(); }

// Each skip returns true, so a caller cannot tell a skipped depopulation from a successful one.
// False comes only from the engine.
bool TAVRO_RETIMER::depopulate_netlist_for_retiming_flow(CMP_FACADE* cmp, FITCC_ENV* env) {
    bool enabled = CUT_DEV_ZIPI_UTIL::is_zipi_depopulation_enabled(cmp, env->get_atom_netlist());
    if (!env->get_rtm_env() || !enabled) {
        tavro_debug_text(RETIMER_TEXT::DEPOP_SKIPPED);
        return true;
    }
    // Enabling depopulation on individual instances is enough to go on with the surge retimer off.
    // A project-wide enable alone is not, and gives a warning.
    if (!CUT_DEV_ZIPI_UTIL::is_surge_retimer_enabled(cmp) &&
        !CUT_DEV_ZIPI_UTIL::is_zipi_depopulation_enabled_by_instance(cmp, env->get_atom_netlist())) {
        msg_post_and_delete(WTAVRO_DEPOP_ENABLED_WITH_SURGE_RETIMER_OFF(), nullptr);
        enabled = false;
    }
    const bool hold_off = hold_optimization_off(cmp);
    // This test precedes the hold check, so at most one warning is posted: with both the retimer
    // and hold optimisation off, only the retimer warning appears.
    if (!enabled) return true;
    if (hold_off) {
        msg_post_and_delete(WTAVRO_DEPOP_ENABLED_WITH_HOLD_OPTIMIZATION_OFF(), nullptr);
        return true;
    }
    return run_depopulation(env);
}

// Needs a retiming environment and at least one marked zipi register; lacking either, it returns
// true with the netlist unchanged.
bool TAVRO_RETIMER::retimer_prep_update_netlist_for_depopulation(bool use_family_rule, FITCC_ENV* env) {
    if (!env->get_rtm_env()) return true;
    TAVRO_RTM_ENV rtm_env;
    std::unique_ptr<RTM_UTILITY> utility = tavro_create_rtm_utility(rtm_env);
    if (!has_zipi_register(env->get_atom_netlist())) return true;

    GEN_PROFILER bin(TAVRO_MODULE_TAG, RETIMER_TEXT::BIN_REPOPULATE, BIN_LEVEL);
    const bool zipi_family = current_device_is_zipi_family();
    static const bool force_repopulation = cfg_is_on(RETIMER_TEXT::FORCE_REPOPULATION, true);
    // The caller chooses the rule: either the device family decides, or the FORCE_REPOPULATION
    // option, which is on by default and read once per process.
    const bool run = use_family_rule ? zipi_family : force_repopulation;
    bool result = true;
    std::vector<CDB_ATOM_NODE*> atoms;
    // The result is assigned inside the condition and only when the engine runs, so a skipped
    // repopulation keeps its initial true.
    if (run && !(result = utility->repopulate(atoms))) {
        tavro_debug_text(RETIMER_TEXT::REPOPULATION_FAILED);
        msg_post_and_delete(ETAVRO_TAVRO_SURGE_RETIMER_FAILED_RETMING_PREPERATION(), nullptr);
    }
    // Called after a failure too, with whatever atoms the engine had reported by then; after a
    // skipped run the list is empty.
    tavro_retimer_insert_atoms(env, atoms);
    utility.reset();
    // The taint depends on the family and the result, not on whether the engine ran, so a zipi
    // device is tainted even when repopulation was skipped.
    if (result && zipi_family)
        tavro_retimer_taint_after_repopulation(env, cfg_is_on(RETIMER_TEXT::POST_REPOPULATION_GLOBAL_TAINT, true));
    return result;
}

bool TAVRO_RETIMER::collect_candidate_list(CMP_FACADE*, FITCC_ENV* env, std::vector<CDB_ATOM_NODE*>* first,
                                           std::vector<CDB_ATOM_NODE*>* second) {
    if (!env->get_rtm_env()) return true;
    GEN_PROFILER bin(TAVRO_MODULE_TAG, RETIMER_TEXT::BIN_COLLECT, BIN_LEVEL);
    static const bool force_tdc = cfg_is_on(RETIMER_TEXT::FORCE_TDC_FOR_CANDIDATES);
    // Remembers whether this call is the one that turns timing-driven compile on. That must happen
    // before the timing utility is requested.
    const bool switched_on = !env->tdc_is_on() && force_tdc;
    if (switched_on) env->set_tdc_on();
    tavro_retimer_request_tdc_utility(env);
    TDC_ATOM_NETLIST_TAINT_MANAGER* taints = tdc_get_atom_netlist_taint_manager();
    TAVRO_RTM_ENV rtm_env;
    std::unique_ptr<RTM_UTILITY> utility = tavro_create_rtm_utility(rtm_env);
    const bool result = utility->collect_depopulation_candidates(taints, first, second);
    // Undoes only what this call switched on; a compile that already had timing on keeps it and
    // its utility. The engine's result is held until here so that a failure is cleaned up as well.
    if (switched_on) {
        env->set_tdc_off();
        env->delete_tdc_utility_completely();
    }
    return result;
}

void TAVRO_RETIMER::apply_user_constraint_overrides(FITCC_ENV* env) {
    if (!env->get_rtm_env()) return;
    TAVRO_RTM_ENV rtm_env;
    // The temporary utility is destroyed at the end of this statement, before the environment
    // declared above it.
    tavro_create_rtm_utility(rtm_env)->apply_constraint_overrides();
}

bool TAVRO_RETIMER::dedicated_depop_repop_for_p2c2p_zipi(FITCC_ENV* env) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, RETIMER_TEXT::BIN_P2C_DEPOPULATION, BIN_LEVEL);
    // Read once per process and on by default; a later change to the option is not seen.
    static const bool depopulate_p2c = cfg_is_on(RETIMER_TEXT::DEPOPULATE_P2C, true);
    if (!depopulate_p2c) return true;
    TAVRO_DEDICATED_REPOPULATION_MANAGER manager(env);
    return manager.run();
}
