/*
 * Ties the project to process-wide state for the facade's lifetime: the constructor fills the
 * design database and loads the chip bundle, and the destructor releases them in reverse order.
 */
#include "host_cmp_facade.h"

#include "comp/comp_khd.h"
#include "ddb/ddb_dbcm.h"
#include "ddb/ddb_dmgr.h"
#include "host_dump_path.h"
#include "project/project_design_database.h"

HOST_CMP_FACADE::HOST_CMP_FACADE(const HOST_PROJECT& project) : m_project(project) {
    set_device_family(static_cast<DEV_FAMILY_ENUM>(project.design->base_family));
    set_atom_netlist(project.design->netlist.get());
    set_report_name(project.design->name);
    // The destructor finds the design again by this name, so the two must change together.
    KHD_DESIGN* design = KHD_ROOT::get()->create_design("");
    // Files named after the project (formal-verification netlists) take the design's file name.
    KHD_ROOT::get()->set_name(host_design_file_name(project.design->name));
    set_option_interface(design->get_state()->get_option_interface());
    project_register_partitions(*project.design, *design, m_open_error);
    // The bundle gets the address of a member, which is still alive at the unload because a
    // destructor's body runs before its members are destroyed.
    DBCM_BUNDLE_SINGLETON::load_bundle(DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info(),
                                       project.design->netlist.get(), &m_port_maps);
}

// Still reads m_project, so the project must outlive the facade.
HOST_CMP_FACADE::~HOST_CMP_FACADE() {
    DBCM_BUNDLE_SINGLETON::unload_bundle();
    if (KHD_DESIGN* design = KHD_ROOT::get()->get_design("")) project_detach_partition_netlists(*m_project.design, *design);
}
