/*
 * Takes down a run and the process-wide state around it in one fixed sequence, without branches or
 * a result. State added later that refers to the device or the netlist has to be released above
 * the lines that let those go.
 */
#include "tavro_run_reset.h"

#include "ccl/ccl_atcl.h"
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_gen.h"
#include "ccl/ccl_tst.h"
#include "comp/comp_khd.h"
#include "comp/comp_rapid.h"
#include "da/da_drc.h"
#include "db/db_a2c.h"
#include "db/db_acf.h"
#include "db/db_cut_dev.h"
#include "db/db_rdb.h"
#include "ddb/ddb_dbcm.h"
#include "ddb/ddb_dmgr.h"
#include "fitter/fmain/fitter_lregion.h"
#include "periph/periph_place_steps.h"
#include "tavro_exports.h"
#include "tpi/tpi_tset.h"
#include "tsm/tsm_design.h"
#include "tsm/tsm_tdb.h"

void tavro_close_run_and_reset_state() {
    tavro_shutdown_fitter();
    TDB_MANAGER::get()->delete_tdb_netlist();
    TSM_DESIGN::clear();  // the run's atom netlist and routing go with the test that made them
    DBCM_BUNDLE_SINGLETON::unload_bundle();
    DMGR_UTILITY::set_current_device(nullptr);
    KHD_ROOT::get()->reset();

    A2C_INTERFACE::destroy_instance();
    LREGION::MANAGER::get()->clear();
    rdb_reset();
    TSET_UTIL::reset();
    acf_reset_variables();
    rapid_recompile_reset();
    da_drc_reset();
    CCLK::clear_clock_use();
    // Assigning an empty value puts all the settings back to their defaults at once, so the
    // members need not be listed here.
    cut_dev_zipi_settings() = {};
    tst_set_regtest_mode(false);
    GEN_PROFILE_BINS::reset();
    atcl_reset_interpreter();
    cfg_clear_values();
}
