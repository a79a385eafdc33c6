/*
 * Answers setting questions about a compile and maps block ports and routing elements to each
 * other's side of the device. The project settings go through one helper that prefers an
 * assignment over a default, and two of those defaults depend on the device family. The debugging
 * and emulation flags come from a process-wide object instead. The port lookups join the instance
 * tree with the die's place and route tables and report a miss by an invalid id.
 */
#include "db/db_cut_dev.h"

#include "ccl/ccl_ksym.h"
#include "comp/comp_facade.h"
#include "db/db_acf.h"
#include "db/db_cut_dev_dygr_dbcm.h"
#include "db/db_hdb_option.h"
#include "kcl/kcl_zipi.h"

namespace {

// The project's boolean assignment of the variable; the default when it has none.
bool project_setting(const CMP_FACADE* cmp, ACF_VARIABLE_TYPE_ENUM variable, bool default_value) {
    // A null facade is passed on as a null option interface, so this lookup has to accept one.
    const auto* option = HDB_DERIVED_OPTION<ACF_VALUE_TYPE_BOOLEAN, 0>::get_single_option(
        cmp ? cmp->get_option_interface() : nullptr, variable, true);
    return option ? option->get_value() : default_value;
}

// No facade counts as no zipi family, so defaults built on this are then off.
bool is_zipi_compile(const CMP_FACADE* cmp) { return cmp && ZIPI::is_zipi_family(cmp->get_device_family()); }

}  // namespace

CUT_DEV_ZIPI_SETTINGS& cut_dev_zipi_settings() {
    // Returned by reference, so a write through one call is seen by later queries.
    static CUT_DEV_ZIPI_SETTINGS settings;
    return settings;
}

int CUT_DEV_ZIPI_UTIL::get_surge_retimer_state(const CMP_FACADE* cmp) {
    // The state is inverted against the setting: a zipi compile without an assignment gives true,
    // hence 0.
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

DEV_GID CUT_DEV_DYGR_DBCM_UTIL::get_top_level_dygr_port_gid(const U2B2_PORT_MAP_STORE& port) const {
    const std::optional<DBCM_INSTANCE> instance = m_dbcm_device->get_instance(static_cast<int>(port.instance_id));
    // An instance may exist without a place block, so both conditions are tested before its ports
    // are read.
    if (!instance || instance->get_place_block_gid() == DEV_ILLEGAL_GLOBAL_ID) return DEV_ILLEGAL_GLOBAL_ID;
    const std::string_view name = KSYM::from_value(port.port_name).cname();
    // Names are compared as text, and the first port that matches wins.
    for (const DYGR_BLOCK_PORT block_port : m_die->get_place_info()->get_ports(instance->get_place_block_gid()))
        if (block_port.name == name) return block_port.gid;
    return DEV_ILLEGAL_GLOBAL_ID;
}

int CUT_DEV_DYGR_DBCM_UTIL::get_top_level_dbcm_instance_id(DEV_GID gid) const {
    const DYGR_ROUTE_ELEMENT* element = m_die->get_route_info()->get_route_element(gid);
    // The instance is found by the element's coordinates, so elements at one position share the
    // answer.
    return element ? m_dbcm_device->get_routing_block_at(element->get_x(), element->get_y()) : DBCM_TREE::INVALID;
}

std::unique_ptr<CUT_DEV_DYGR_DBCM_UTIL> cut_dev_obtain_dygr_dbcm_util(const DYGR_DIE_INFO* die, const DBCM_DEVICE* dbcm_device) {
    // The methods use both pointers unchecked, so this test guards them. The view does not own
    // them, and they must outlive it.
    if (!die || !dbcm_device) return nullptr;
    return std::make_unique<CUT_DEV_DYGR_DBCM_UTIL>(die, dbcm_device);
}
