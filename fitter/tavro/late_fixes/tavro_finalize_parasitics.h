#pragma once
// The parasitic hold fix of finalize: attaches dangling routing wires to connections that still
// fail hold after routing, corner by corner, then brings U2B2 and the delay annotation up to date
// and visits the other corners again. Also the incremental delay annotation of the atoms that the
// route fix-up changed. The record that the timing netlist of the final snapshot was written
// already is set when the route fix-up gave up, and cleared by finalize.
#include "tavro_exports.h"

#include <vector>

class FITCC_ENV;
class TDB_TIMING_MODEL;

class TAVRO_EXPORT TAVRO_FINALIZE_PARASITICS {
public:
    TAVRO_FINALIZE_PARASITICS& operator=(const TAVRO_FINALIZE_PARASITICS&) { return *this; }
    TAVRO_FINALIZE_PARASITICS& operator=(TAVRO_FINALIZE_PARASITICS&&) { return *this; }

    // Fixes hold over the corner list from the start position (an empty list: the first call,
    // which selects the corners, each listed twice, and starts at 0). True when every failure met
    // here and in the calls it makes was fixed, and at once when the route fix-up gave up.
    static bool run(FITCC_ENV* env, std::vector<TDB_TIMING_MODEL> corners, int start);
    // Incremental delay annotation of the atoms that the route fix-up changed and of the zipi
    // registers it moved, with the clock constraints read again when the analyser asks for it.
    static void run_incremental_dat_after_spar(FITCC_ENV* env);

    static bool has_written_out_tdb;

private:
    // Brings the timing netlist up to date with the clock constraints read again (the analyser's
    // skip of unchanged constraints switched off meanwhile).
    static void reread_sdc(FITCC_ENV* env);
};
