#include "tavro_small_device_run.h"

#include "ccl/ccl_msg.h"
#include "ddb/ddb_dbcm.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_exports.h"
#include "tavro_run_reset.h"

void TAVRO_SMALL_DEVICE_RUN::open_run(DEV_FAMILY_ENUM family) {
    DMGR_UTILITY::set_current_device(ddb_create_device(dev_default_part_of_family(family), 6, 6));
    facade = std::make_unique<TEST_CMP_FACADE>(family);
    DBCM_BUNDLE_SINGLETON::load_bundle(DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info(),
                                       &facade->netlist, &port_maps);
    ASSERT_TRUE(tavro_initialize_fitter(facade.get()));
    journal_clear();
    msg_get_default_report()->clear();
}

void TAVRO_SMALL_DEVICE_RUN::TearDown() { tavro_close_run_and_reset_state(); }
