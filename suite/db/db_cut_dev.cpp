#include "db/db_cut_dev.h"

#include "comp/comp_facade.h"
#include "db/db_acf.h"
#include "db/db_hdb_option.h"
#include "kcl/kcl_zipi.h"

namespace {

// The project's boolean assignment of the variable; the default when it has none.
bool project_setting(const CMP_FACADE* cmp, ACF_VARIABLE_TYPE_ENUM variable, bool default_value) {
    const auto* option = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_BOOLEAN, 0>::get_single_option(
        cmp ? cmp->get_option_interface() : nullptr, variable, true);
    return option ? option->get_value() : default_value;
}

bool is_zipi_compile(const CMP_FACADE* cmp) { return cmp && ZIPI::is_zipi_family(cmp->get_device_family()); }

}  // namespace

CUT_DEV_ZIPI_SETTINGS& cut_dev_zipi_settings() {
    static CUT_DEV_ZIPI_SETTINGS settings;
    return settings;
}

int CUT_DEV_ZIPI_UTIL::get_surge_retimer_state(const CMP_FACADE* cmp) {
    return project_setting(cmp, ACF_ZIPI_RETIMER, is_zipi_compile(cmp)) ? 0 : 1;
}
bool CUT_DEV_ZIPI_UTIL::is_surge_retimer_enabled(const CMP_FACADE* cmp) { return get_surge_retimer_state(cmp) != 1; }
bool CUT_DEV_ZIPI_UTIL::is_early_retiming_enabled(const CMP_FACADE* cmp) {
    return project_setting(cmp, ACF_ZIPI_EARLY_RETIMING, false);
}
bool CUT_DEV_ZIPI_UTIL::is_rfpar_enabled(const CMP_FACADE* cmp, const CDB_ATOM_NETLIST*) {
    return project_setting(cmp, ACF_ZIPI_RFPAR, false);
}
bool CUT_DEV_ZIPI_UTIL::is_surge_aware_optimize_timing_enabled(const CMP_FACADE* cmp) {
    return project_setting(cmp, ACF_ZIPI_RETIMING_AWARE_OPTIMIZE_TIMING, false);
}
bool CUT_DEV_ZIPI_UTIL::is_surge_retimer_debugging_flow_enabled() { return cut_dev_zipi_settings().debugging_flow; }
bool CUT_DEV_ZIPI_UTIL::is_surge_retimer_fast_forward_emulate_enabled() { return cut_dev_zipi_settings().fast_forward_emulate; }
bool CUT_DEV_ZIPI_UTIL::is_zipi_depopulation_enabled(const CMP_FACADE* cmp, const CDB_ATOM_NETLIST*) {
    return project_setting(cmp, ACF_ZIPI_DEPOPULATION, is_zipi_compile(cmp));
}
bool CUT_DEV_ZIPI_UTIL::is_zipi_depopulation_enabled_by_instance(const CMP_FACADE* cmp, const CDB_ATOM_NETLIST*) {
    return project_setting(cmp, ACF_ZIPI_DEPOPULATION_BY_INSTANCE, false);
}
