#pragma once
// Post-route physical synthesis: the options record of every call, and the self-check that
// compares incremental timing analysis with a full rebuild of the timing netlist.
#include "fitter/fitcc/fitter_bsyn.h"

#include <cstdint>

class FITCC_ENV;

// All fields zero but the last, which is 1.
BSYN_OPTIONS tavro_bsyn_options();

struct TAVRO_TIMING_COOKIES {
    uint64_t netlist = 0;  // of the timing graph
    uint64_t slack = 0;    // of the slacks of the latest analysis
};

// Under INI tavro_verify_incremental_dat: takes the cookies of the incremental state, rebuilds the
// timing netlist in full and compares (with the Tcl dumps of both states under INI
// tavro_verify_incremental_dat_dump_dots).
void tavro_verify_incremental_dat(FITCC_ENV* env);
// Netlist cookies that differ are an internal error that ends the run; slack cookies that differ
// are reported and the run goes on.
void tavro_compare_timing_cookies(const TAVRO_TIMING_COOKIES& incremental, const TAVRO_TIMING_COOKIES& full);
