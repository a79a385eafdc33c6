#pragma once
// Clustering of the fitter-API state before the final placement (flabs): recorded in the call
// journal with the state's size and the options, and answered from its script.
#include "fitter/fit/fit_state.h"

struct FLABS_OPTS {
    bool reserved_0 = false;  // set by the caller, not read
    bool reserved_1 = false;  // set by the caller, not read
    bool make_single_macro_for_multicbe = false;
    bool include_synch_chains = false;
    bool reserved_4 = false;  // set by the caller, not read
    bool parcel_elective_macros = false;
};

struct FLABS_CLUSTERING_OPTS {};

bool flabs_run(FIT::STATE& state, FIT::MACROS& macros, const FLABS_OPTS& options);
bool flabs_clustering(FIT::STATE& state, FIT::MACROS& macros, const FLABS_CLUSTERING_OPTS& options);
