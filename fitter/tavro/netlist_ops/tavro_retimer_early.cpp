// Early retiming before placement: the gate of the prefit flow, the flow around the engine's
// early retiming run, the timing-utility rebuild after it and the design-rule checker's rebuild.
#include "netlist_ops/tavro_retimer.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_khd.h"
#include "da/da_drc.h"
#include "db/db_cut_dev.h"
#include "db/db_hdb_option.h"
#include "expert/tavro_expert.h"
#include "expert/tavro_expert_rtm_env.h"
#include "expert/tavro_ini_scope_guard.h"
#include "fitter/fitcc/fitter_ffv.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_fitcc_rdb_table.h"
#include "frame/tavro_debug.h"
#include "netlist_ops/tavro_retimer_ce_aclr.h"
#include "netlist_ops/tavro_retimer_support.h"
#include "netlist_ops/tavro_retimer_texts.h"
#include "rapid_recompile.h"
#include "synth/synth_vlgo.h"
#include "synth/synth_watm.h"
#include "tavro_internal_error.h"
#include "tsm/tsm_tdc.h"
#include "tsm/tsm_tdc_utility.h"

#include <memory>
#include <optional>
#include <string>

namespace {

// Project settings: the design-rule checker is on; formal-verification netlists are wanted.
constexpr ACF_VARIABLE_TYPE_ENUM DRC_ENABLED_SETTING = ACF_VARIABLE_TYPE_ENUM(186);
constexpr ACF_VARIABLE_TYPE_ENUM FORMAL_VERIFICATION_SETTING = ACF_VARIABLE_TYPE_ENUM(657);
constexpr int EARLY_RETIME_COMPILATION_STAGE = 1;
constexpr int REBUILD_INVOKE_MODE = 2;

bool project_setting_on(const CMP_FACADE* cmp, ACF_VARIABLE_TYPE_ENUM variable) {
    const auto* setting = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_BOOLEAN, 0>::get_single_option(
        cmp ? cmp->get_option_interface() : nullptr, variable, true);
    return setting && setting->get_value();
}

// The early retiming run of a Duzez Evareviro compile only when the INI allows it.
bool allowed_in_rapid_recompile() {
    if (!RAPID_RECOMPILE_OP::is_user_rapid_recompile_flow()) return true;
    if (cfg_is_on(RETIMER_TEXT::ALLOW_EARLY_RETIMER_WITH_RR, false)) return true;
    tavro_debug_text(RETIMER_TEXT::EARLY_RETIME_SKIPPED_RR);
    return false;
}

// With the INI's skip, no early retiming run in a design with a partial-reconfiguration partition.
bool allowed_with_partial_reconfiguration() {
    if (!cfg_is_on(RETIMER_TEXT::SKIP_EARLY_RETIMER_PR)) return true;
    const KHD_DESIGN* design = KHD_ROOT::get()->get_design("");
    if (!design) return true;
    for (const KHD_PARTITION* partition : design->partitions())
        if (partition->is_pr_partition()) {
            tavro_debug_text(RETIMER_TEXT::EARLY_RETIME_SKIPPED_PR);
            return false;
        }
    return true;
}

// The timing utility made anew from the atom netlist: the analyser's own nodes and assignments
// go first when there is a timing netlist. Null when the request failed.
FITCC_TDC_UTILITY* rebuild_tdc_utility(FITCC_ENV* env) {
    TDC_ACCESSORIES* accessories = tdc_get_accessories();
    if (accessories->get_tdb_netlist()) {
        tavro_debug_text(RETIMER_TEXT::DELETING_TAN_NODES);
        accessories->delete_tan_utility_nodes_and_assignments();
    }
    env->delete_tdc_utility_completely();
    return env->get_tdc_utility_or_create_if_necessary(FITCC_ENV::MUST_REFLECT_NETLIST_CHANGES, REBUILD_INVOKE_MODE, 0,
                                                       false, false, true, true, nullptr, false, false);
}

// Whether the design-rule checker will want an up-to-date timing netlist after the flow.
bool drc_needs_timing(const FITCC_ENV* env) {
    if (!env->tdc_is_on() || !project_setting_on(env->get_cmp(), DRC_ENABLED_SETTING)) return false;
    return da_drc_contains_enabled_rules(QString(RETIMER_TEXT::DRC_SNAPSHOT), QString(RETIMER_TEXT::DRC_TOOL)) ||
           !cfg_get_value(RETIMER_TEXT::DRC_OPTIONS).empty();
}

// The switches read once per process.
struct EARLY_RETIMING_SWITCHES {
    bool dump = cfg_is_on(RETIMER_TEXT::DUMP_EARLY_NETLISTS);
    bool eqcheck_legacy = cfg_is_on(RETIMER_TEXT::EQCHECK_LEGACY);
    bool update_fit_report = cfg_is_on(RETIMER_TEXT::UPDATE_FIT_REPORT);
};

const EARLY_RETIMING_SWITCHES& early_retiming_switches() {
    static const EARLY_RETIMING_SWITCHES switches;
    return switches;
}

bool verbose_stats() {
    static const bool verbose =
        cfg_is_on(RETIMER_TEXT::VERBOSE_STATS) || cfg_is_on(RETIMER_TEXT::PRINT_OUTGOING_COOKIE);
    return verbose;
}

// The atom netlist dump, and with a file name the timing netlist written to that file of the
// working folder.
void dump_early_netlists(const char* netlist_dump, const char* timing_file = nullptr) {
    TAVRO_EXPERT::get()->dump_netlist("", netlist_dump);
    if (!timing_file) return;
    if (const TDB_NETLIST* timing = tdc_get_accessories()->get_tdb_netlist()) timing->dump_to_file(timing_file, true);
}

// The timing utility for the engine; the auto-tainter stays off while it is made when the INI
// asks, and the user's own setting comes back on every exit.
void request_tdc_utility_for_early_retimer(FITCC_ENV* env) {
    std::optional<TAVRO_INI_SCOPE_GUARD> tainter_off;
    if (cfg_is_on(RETIMER_TEXT::TAINTER_OFF_FOR_EARLY_RETIMER, false))
        tainter_off.emplace(RETIMER_TEXT::USE_AUTO_TAINTER, "off");
    tavro_retimer_request_tdc_utility(env);
}

// The formal-verification netlist: the top partition of the current design, under the root's name.
void write_eqcheck_netlist(const char* suffix) {
    const KHD_ROOT* root = KHD_ROOT::get();
    const KHD_DESIGN* design = root->get_design("");
    const KHD_PARTITION* top = design ? design->get_top_partition() : nullptr;
    if (!top) TAVRO_INTERNAL_ERROR("top_partition");
    VLGO_NETLIST_WRITER::write(top->get_netlist(), RETIMER_TEXT::EQCHECK_FLAVOUR, root->get_name() + suffix);
}

// The engine's early retiming with what surrounds it; the engine's result.
bool run_engine(FITCC_ENV* env, const RTM_ITERM_SET& first, const RTM_ITERM_SET& second, FITCC_RDB_TABLE* table,
                bool dump) {
    GEN_PROFILER profiler(TAVRO_MODULE_TAG, RETIMER_TEXT::BIN_EARLY_RETIMING, BIN_LEVEL);
    tavro_debug_text(RETIMER_TEXT::RUNNING_EARLY_RETIMING);
    const bool stats = verbose_stats();
    if (cfg_is_on(RETIMER_TEXT::DISABLE_SLOWER_MULTI_CLOCKS, false)) {
        tavro_debug_text(RETIMER_TEXT::ENABLE_PREPARE_FOR_RETIMING);
        env->get_tdc_utility_ptr()->prepare_for_retiming();
        tdc_update_tdb_netlist_after_read_sdc(0, false);
    }
    const bool formal = project_setting_on(env->get_cmp(), FORMAL_VERIFICATION_SETTING) &&
                        early_retiming_switches().eqcheck_legacy;
    const WATM_ENV watm(env->get_atom_netlist());
    if (stats) watm.report_stats(RETIMER_TEXT::STATS_BEFORE);
    TAVRO_RTM_ENV rtm_env;
    std::unique_ptr<RTM_UTILITY> utility = tavro_create_rtm_utility(rtm_env, table);
    if (dump) dump_early_netlists(RETIMER_TEXT::DUMP_POST_DELAYS, RETIMER_TEXT::TIMING_FILE_POST_DELAYS);
    env->get_design()->reset_new_atom_list();
    if (formal) write_eqcheck_netlist(RETIMER_TEXT::EQCHECK_GOLDEN_SUFFIX);
    auto verifier = std::make_unique<FITTER::FFV::FITTER_SUBSTAGE_VERIFIER>(
        RETIMER_TEXT::VERIFIER_SUB_STAGE, RETIMER_TEXT::VERIFIER_STAGE, EARLY_RETIME_COMPILATION_STAGE);
    std::vector<CDB_ATOM_NODE*> created;
    const bool result = utility->early_retime(first, second, created);
    if (formal) write_eqcheck_netlist(RETIMER_TEXT::EQCHECK_REVISED_SUFFIX);
    if (result) TAVRO_RETIMER::update_atoms_after_early_retime(env->get_design(), created, true);
    verifier.reset();
    if (stats) watm.report_stats(RETIMER_TEXT::STATS_AFTER);
    return result;
}

}  // namespace

bool TAVRO_RETIMER::run_prefit_early_retiming_flow(FITCC_ENV* env) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, RETIMER_TEXT::BIN_PREFIT_EARLY_RETIMER, BIN_LEVEL);
    const bool run = CUT_DEV_ZIPI_UTIL::is_early_retiming_enabled(env->get_cmp()) && allowed_in_rapid_recompile() &&
                     allowed_with_partial_reconfiguration();
    const bool workaround = cfg_is_on(RETIMER_TEXT::CE_ACLR_WORKAROUND);
    const bool dup_regs = cfg_is_on(RETIMER_TEXT::EARLY_DUP_REGS);
    const RTM_ITERM_SET first;
    const RTM_ITERM_SET second;
    bool timing_rebuilt = false;
    const bool result = run_early_retiming_flow(env, first, second, timing_rebuilt, run, workaround, dup_regs);
    // A failed rebuild for the checker is reported and the flow goes on.
    if (!timing_rebuilt && drc_needs_timing(env) && !rebuild_tdc_utility(env))
        MSG_INTERNAL_ERROR::report("tdc_utility", TAVRO_MODULE_TAG, TAVRO_SOURCE_FILE, __LINE__);
    return result;
}

bool TAVRO_RETIMER::run_early_retiming_flow(FITCC_ENV* env, const RTM_ITERM_SET& first, const RTM_ITERM_SET& second,
                                            bool& timing_rebuilt, bool run_retime, bool run_ce_aclr_workaround,
                                            bool run_dup_regs) {
    timing_rebuilt = false;
    const EARLY_RETIMING_SWITCHES& switches = early_retiming_switches();
    if (!env->get_rtm_env() || !(run_retime || run_ce_aclr_workaround || run_dup_regs)) {
        tavro_debug_text(RETIMER_TEXT::EARLY_RETIMER_OFF);
        return true;
    }
    if (!env->tdc_is_on()) {
        tavro_debug_text(RETIMER_TEXT::EARLY_RETIMER_TDC_OFF);
        return true;
    }
    std::unique_ptr<FITCC_RDB_TABLE> table;
    if (switches.update_fit_report) table = tavro_retimer_make_depopulation_table(env);
    if (run_ce_aclr_workaround) {
        if (switches.dump) dump_early_netlists(RETIMER_TEXT::DUMP_PRE_HACK);
        remove_ce_aclr_for_early_retiming(env);
    }
    if (run_dup_regs) dup_regs_for_retiming(env);
    request_tdc_utility_for_early_retimer(env);
    if (switches.dump) dump_early_netlists(RETIMER_TEXT::DUMP_PRE_RETIME, RETIMER_TEXT::TIMING_FILE_PRE_RETIME);
    const bool result = !run_retime || run_engine(env, first, second, table.get(), switches.dump);
    env->indicate_that_atom_netlist_is_modified();
    if (!cfg_is_on(RETIMER_TEXT::SKIP_TDC_REBUILD, true) || switches.dump) {
        if (!rebuild_tdc_utility(env)) TAVRO_INTERNAL_ERROR("tdc_utility");
        if (switches.dump) dump_early_netlists(RETIMER_TEXT::DUMP_POST_RETIME, RETIMER_TEXT::TIMING_FILE_POST_RETIME);
        timing_rebuilt = true;
    }
    if (table) table->pop_reason();
    return result;
}

void TAVRO_RETIMER::update_atoms_after_early_retime(FITCC_DESIGN* design, std::vector<CDB_ATOM_NODE*>& atoms, bool flag) {
    design->update_atom_info_for_early_retime(atoms, flag);
}
