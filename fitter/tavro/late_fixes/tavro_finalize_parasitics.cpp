#include "late_fixes/tavro_finalize_parasitics.h"

#include "frame/tavro_placeholder.h"
#include "tsm/tsm_tdb_model.h"

#include <string>

bool TAVRO_FINALIZE_PARASITICS::has_written_out_tdb = false;

bool TAVRO_FINALIZE_PARASITICS::run(FITCC_ENV*, const std::vector<TDB_TIMING_MODEL>& corners, int pass) {
    return tavro_not_built_yet("TAVRO_FINALIZE_PARASITICS::run",
                               std::to_string(corners.size()) + " corners, pass " + std::to_string(pass));
}

void TAVRO_FINALIZE_PARASITICS::run_incremental_dat_after_spar(FITCC_ENV*) {
    tavro_not_built_yet("TAVRO_FINALIZE_PARASITICS::run_incremental_dat_after_spar");
}
