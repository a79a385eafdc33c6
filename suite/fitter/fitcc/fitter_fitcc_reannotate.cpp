/*
 * Runs delay annotation for all corners on the loaded timing netlist.
 */
#include "fitter/fitcc/fitter_fitcc_reannotate.h"

#include "db/db_cdb_mgr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "pti/tsm_pti.h"
#include "stand_in/stand_in_journal.h"

bool fitcc_re_annotate_delay_with_full_routing_information(FITCC_ENV* env, bool full) {
    // Asked first, so a scripted failure leaves the netlist unannotated. The full flag is only
    // recorded and does not alter the annotation.
    if (!journal_record("fitcc_re_annotate_delay_with_full_routing_information", full ? "true" : "false").as_bool())
        return false;
    TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist();
    if (!netlist) return true;
    const CDB_CHIP_DB_ENTRY* chip = env ? env->get_chip_db_entry() : nullptr;
    pti_annotate_all_corners(*netlist, chip ? chip->get_routing() : nullptr);
    return true;
}
