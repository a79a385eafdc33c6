// The retiming engine's Surge-register restriction table in the fit report, and its repopulation
// of the core registers that the UIB/ESRAM core-to-periphery optimisation marked.
#include "netlist_ops/tavro_retimer.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "comp/comp_facade.h"
#include "comp/comp_khd.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut_dev.h"
#include "db/db_rdb.h"
#include "expert/tavro_expert_rtm_env.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "frame/tavro_debug.h"
#include "netlist_ops/tavro_retimer_support.h"
#include "netlist_ops/tavro_retimer_texts.h"
#include "tavro_internal_error.h"

#include <memory>
#include <vector>

namespace {

// Both options are static locals, read once on the first call, so changing them later in the
// process has no effect here. Timing must be on in either case. The statistics option is then
// enough alone, while the restrictions option also needs depopulation or RFPAR enabled for this
// device and netlist.
bool report_wanted(FITCC_ENV* env) {
    static const bool statistics = cfg_is_on(RETIMER_TEXT::REGISTER_STATISTICS);
    static const bool restrictions = cfg_is_on(RETIMER_TEXT::RESTRICTIONS_REPORT, false);
    if (!env->tdc_is_on()) return false;
    if (statistics) return true;
    const CMP_FACADE* cmp = env->get_cmp();
    const CDB_ATOM_NETLIST* netlist = env->get_atom_netlist();
    return restrictions && (CUT_DEV_ZIPI_UTIL::is_zipi_depopulation_enabled(cmp, netlist) ||
                            CUT_DEV_ZIPI_UTIL::is_rfpar_enabled(cmp, netlist));
}

// The folder that new objects of the compile's fit report go to (its main folder when none is set).
RDB_FOLDER_OBJECT* current_report_folder(const CMP_FACADE* cmp) {
    const std::shared_ptr<RDB_REPORT> report =
        rdb_get_or_create_report(cmp->get_report_name(), rdb_report_type_to_string({RDB_REPORT_TYPE_LABEL_FIT, KHD_SNAPSHOT(KHD_SNAPSHOT::NONE)}));
    RDB_FOLDER_OBJECT* folder = report->get_current_folder();
    return folder ? folder : &report->get_main_folder_r();
}

// The matches are gathered in netlist order into a separate list, so the walk is over before the
// caller starts to repopulate.
std::vector<CDB_ATOM_NODE*> uib_esram_candidates(CDB_ATOM_NETLIST* netlist, const A2C_INTERFACE& a2c) {
    std::vector<CDB_ATOM_NODE*> candidates;
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY))
        if (tavro_atom_metadata_is(a2c, atom, RETIMER_TEXT::META_P2C_ZIPI, RETIMER_TEXT::META_UIB_ESRAM_C2P_ORIG))
            candidates.push_back(atom);
    return candidates;
}

}  // namespace

// Returns true both when the table was added and when no report is wanted, so the result does not
// tell whether a table exists.
bool TAVRO_RETIMER::generate_surge_reg_restriction_report(FITCC_ENV* env) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, RETIMER_TEXT::BIN_RESTRICTION_REPORT, BIN_LEVEL);
    if (!report_wanted(env)) return true;
    // The timing netlist has to reflect the current atom netlist before the utility fills the
    // table.
    tavro_retimer_request_tdc_utility(env);
    std::unique_ptr<RDB_TABLE_OBJECT> table(rdb_create_table(RDB_SURGE_REGISTER_RESTRICTIONS_TABLE));
    if (!table) TAVRO_INTERNAL_ERROR("table_object != nullptr");
    TAVRO_RTM_ENV rtm_env;
    std::unique_ptr<RTM_UTILITY> utility = tavro_create_rtm_utility(rtm_env);
    utility->fill_register_restriction_table(table.get());
    // The table stays owned by the unique_ptr until it is filled; release hands the bare pointer
    // to the folder, and nothing here may use it afterwards.
    current_report_folder(env->get_cmp())->add_object(table.release());
    return true;
}

void TAVRO_RETIMER::dedicated_repopulate_uib_esram_c2p_core_atoms(FITCC_ENV* env, CDB_RE_ROUTING_MODIFIER& modifier) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, RETIMER_TEXT::BIN_UIB_ESRAM, BIN_LEVEL);
    const A2C_INTERFACE* a2c = A2C_INTERFACE::get_or_create_instance();
    if (!a2c) TAVRO_INTERNAL_ERROR("a2c");
    const std::vector<CDB_ATOM_NODE*> candidates = uib_esram_candidates(env->get_atom_netlist(), *a2c);
    std::vector<CDB_ATOM_NODE*> created;
    {
        // This block ends the utility, then its environment, before the taint below. The new atoms
        // are inserted while the utility that made them still exists.
        TAVRO_RTM_ENV rtm_env;
        const std::unique_ptr<RTM_UTILITY> utility = tavro_create_rtm_utility(rtm_env);
        utility->repopulate_uib_esram_c2p_atoms(created, candidates, modifier);
        tavro_retimer_insert_atoms(env, created);
    }
    // When no atom was created the environment is told nothing. The option defaults to true, so
    // the usual case is one global taint.
    if (!created.empty())
        tavro_retimer_taint_after_repopulation(env, cfg_is_on(RETIMER_TEXT::UIB_ESRAM_GLOBAL_TAINT, true));
}
