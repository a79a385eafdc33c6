/*
 * Holds the one periphery flow environment of the process and the RAM estimate.
 */
#include "fitter/fitcc/fitter_pflow_env.h"

#include "db/db_cdb_atom.h"
#include "stand_in/stand_in_journal.h"

#include <algorithm>

PFLOW_ENV* PFLOW_ENV::get() {
    // Built on the first call and then shared, so its contents last until they are set again.
    static PFLOW_ENV env;
    return &env;
}

void fsac_init_ram_estimator() { journal_record("fsac_init_ram_estimator"); }

void fsac_uninit_ram_estimator() { journal_record("fsac_uninit_ram_estimator"); }

int fsac_estimate_num_rams_required(const std::list<CDB_ATOM_NODE*>& rams) {
    // Null entries are not counted.
    return static_cast<int>(std::count_if(rams.begin(), rams.end(), [](const CDB_ATOM_NODE* atom) { return atom && atom->is_ram(); }));
}
