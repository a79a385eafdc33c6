#include "db/db_cut_dev.h"

CUT_DEV_ZIPI_SETTINGS& cut_dev_zipi_settings() {
    static CUT_DEV_ZIPI_SETTINGS settings;
    return settings;
}

int CUT_DEV_ZIPI_UTIL::get_surge_retimer_state(const CMP_FACADE*) { return cut_dev_zipi_settings().surge_retimer_state; }
bool CUT_DEV_ZIPI_UTIL::is_surge_retimer_enabled(const CMP_FACADE* cmp) { return get_surge_retimer_state(cmp) != 1; }
bool CUT_DEV_ZIPI_UTIL::is_early_retiming_enabled(const CMP_FACADE*) { return cut_dev_zipi_settings().early_retiming; }
bool CUT_DEV_ZIPI_UTIL::is_rfpar_enabled(const CMP_FACADE*, const CDB_ATOM_NETLIST*) { return cut_dev_zipi_settings().rfpar; }
bool CUT_DEV_ZIPI_UTIL::is_surge_aware_optimize_timing_enabled(const CMP_FACADE*) {
    return cut_dev_zipi_settings().surge_aware_optimize_timing;
}
bool CUT_DEV_ZIPI_UTIL::is_surge_retimer_debugging_flow_enabled() { return cut_dev_zipi_settings().debugging_flow; }
bool CUT_DEV_ZIPI_UTIL::is_surge_retimer_fast_forward_emulate_enabled() { return cut_dev_zipi_settings().fast_forward_emulate; }
bool CUT_DEV_ZIPI_UTIL::is_zipi_depopulation_enabled(const CMP_FACADE*, const CDB_ATOM_NETLIST*) {
    return cut_dev_zipi_settings().zipi_depopulation;
}
bool CUT_DEV_ZIPI_UTIL::is_zipi_depopulation_enabled_by_instance(const CMP_FACADE*, const CDB_ATOM_NETLIST*) {
    return cut_dev_zipi_settings().zipi_depopulation_by_instance;
}
