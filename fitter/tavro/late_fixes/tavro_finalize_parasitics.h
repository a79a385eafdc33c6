#pragma once
// The late timing fix-ups' parasitic hold fixing. Its runs come with the late timing fix-ups; until
// then they are placeholders (tavro_placeholder.h). The record that the timing netlist of the final
// snapshot was written already is set by the hold fixing when the route fix-up gave up, and cleared
// by finalize.
#include "tavro_exports.h"

#include <vector>

class FITCC_ENV;
class TDB_TIMING_MODEL;

class TAVRO_EXPORT TAVRO_FINALIZE_PARASITICS {
public:
    // Hold fixing over the corners (none: the fix-ups' own) in the numbered pass.
    static bool run(FITCC_ENV* env, const std::vector<TDB_TIMING_MODEL>& corners, int pass);
    // Incremental delay annotation of the atoms that the route fix-up changed.
    static void run_incremental_dat_after_spar(FITCC_ENV* env);

    static bool has_written_out_tdb;
};
