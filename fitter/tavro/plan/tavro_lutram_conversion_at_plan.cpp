/*
 * Runs the RAM steps of the plan stage in a fixed order: LUTRAM conversion, RAM power
 * optimisation, then a forced option written onto RBLK RAMs. The configuration and the base family
 * decide which steps apply, and a skipped conversion counts as success so that the later steps
 * still get their turn.
 */
#include "plan/tavro_lutram_conversion_at_plan.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut_ram.h"
#include "ddb/ddb_dev_family.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fitcc/fitter_frams.h"
#include "frame/tavro_debug.h"
#include "tavro_internal_error.h"

#include <string>

namespace {

constexpr const char* SKIP_TEXT = "Skipping lutram conversion in plan, will run it during ram clustering in place stage";

bool ram_power_optimisation_enabled() {
    // Being static, the setting is read once on the first call, and later configuration changes
    // have no effect on it.
    static const bool enabled = cfg_is_on("tavro_perform_ob_ram_power_opt", true);
    return enabled;
}

// The optimisation option a forced value names: 1 for "high_speed", 2 for "low_power", 0 (leave
// the RAM alone) for anything else, compared exactly.
int forced_optimization_option(const std::string& value) {
    if (value == "high_speed") return 1;
    if (value == "low_power") return 2;
    return 0;
}

void force_rblk_optimization_option(CDB_ATOM_NETLIST* netlist, int option) {
    for (CDB_ATOM_NODE* atom : netlist->modifiable_nodes(CDB_TRAVERSE_HIERARCHY))
        if (atom->is_ram() && CUT_RAM_UTIL::get_target_block_type(atom) == CUT_RAM_BLOCK_RBLK)
            CUT_RAM_UTIL::set_optimization_option(atom, option);
}

}  // namespace

TAVRO_LUTRAM_CONVERSION_AT_PLAN::TAVRO_LUTRAM_CONVERSION_AT_PLAN(FITCC_ENV* env)
    : m_env(env), m_perform(cfg_is_on("tavro_perform_lutram_conversion_at_plan", true)) {}

bool TAVRO_LUTRAM_CONVERSION_AT_PLAN::run() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "Lutram Conversion", BIN_LEVEL);
    const bool obdana = m_env->get_base_family_code() == DEV_FAMILY_OBDANA;
    bool skip = true;
    if (!m_perform)
        tavro_debug_text(SKIP_TEXT);
    else if (m_env->get_base_family_code() == DEV_FAMILY_PELKOR)
        tavro_debug_text(std::string("For pelkor, ") + SKIP_TEXT);
    else
        skip = false;

    bool result = skip || FRAMS::perform_lutram_conversion(m_env);
    // The power optimisation is not called after a failed conversion, because && stops at a false
    // result.
    if (ram_power_optimisation_enabled() && obdana && m_env->tdc_is_on()) result = result && FRAMS::perform_ram_power_opt(m_env);

    // Independent of result and last in order, so no later step here alters the forced option.
    // "low_power" yields 2 and is applied, while an unknown word yields 0 and leaves the RAMs as
    // they are.
    const int option = forced_optimization_option(cfg_get_value("tavro_ob_rblk_force_optimization_option"));
    if (obdana && option != 0) force_rblk_optimization_option(m_env->get_atom_netlist(), option);
    return result;
}
