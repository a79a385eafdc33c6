#include "host_cmp_facade.h"

#include "comp/comp_khd.h"
#include "ddb/ddb_dbcm.h"
#include "ddb/ddb_dmgr.h"

HOST_CMP_FACADE::~HOST_CMP_FACADE() {
    if (m_design) DBCM_BUNDLE_SINGLETON::unload_bundle();
}

std::string HOST_CMP_FACADE::open_project(const std::string& design, std::optional<int> base_family) {
    const int family = base_family.value_or(HOST_DEFAULT_BASE_FAMILY);
    PROJECT_LOAD_RESULT loaded = load_project_design(design, family);
    if (!loaded.design) return loaded.error;
    const DEV_PART_ENUM part = dev_default_part_of_family(static_cast<DEV_FAMILY_ENUM>(family));
    if (part == DEV_PART_INVALID) return "base family " + std::to_string(family) + " has no device";

    DMGR_UTILITY::set_current_device(ddb_create_device(part));
    m_design = std::move(loaded.design);
    DBCM_BUNDLE_SINGLETON::load_bundle(DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info(),
                                       m_design->netlist.get(), &m_port_maps);
    set_device_family(static_cast<DEV_FAMILY_ENUM>(family));
    set_atom_netlist(m_design->netlist.get());
    set_option_interface(KHD_ROOT::get()->create_design("")->get_state()->get_option_interface());
    return {};
}
