/*
 * Helpers that put the device, chip bundle and design in place before a fitter run opens. The
 * bundle is loaded from the die of whichever device is current, so a device must be made current
 * first; the netlist and port maps stay the caller's.
 */
#include "tavro_test_run.h"

#include "comp/comp_khd.h"
#include "ddb/ddb_dbcm.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"

void make_small_device_current(DEV_FAMILY_ENUM family, int width, int height) {
    DMGR_UTILITY::set_current_device(ddb_create_device(dev_default_part_of_family(family), width, height));
}

void load_chip_bundle(CDB_ATOM_NETLIST* netlist, U2B2_PORT_MAP_DB* port_maps) {
    DBCM_BUNDLE_SINGLETON::load_bundle(DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info(), netlist,
                                       port_maps);
}

KHD_DESIGN* create_design_at_snapshot(const std::string& snapshot) {
    KHD_DESIGN* design = KHD_ROOT::get()->create_design("");
    design->get_state()->get_kdb_state().get_current_snapshot().m_name = snapshot;
    return design;
}
