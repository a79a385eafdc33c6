#pragma once
// The corners the parasitic hold fix visits and the analyser parameters it analyses them with.
#include "tsm/tsm_tdb_model.h"
#include "tsm/tsm_tdc.h"

#include <string>
#include <vector>

struct TAVRO_CORNER_RULES {
    TDB_TIMING_MODEL default_slow;  // default model of type 0
    TDB_TIMING_MODEL default_fast;  // default model of type 1
    bool vid = false;               // the part offers vid corners
    int voltage_selector = -1;      // -2 (any negative but -1): every voltage; -1: the defaults'
    int vid_slow_cold = 1;
    int vid_slow_hot = 1;
};

bool tavro_corner_selected(const TDB_TIMING_MODEL& model, const TAVRO_CORNER_RULES& rules);
// The selected models in list order, then the same models once more: any window of n positions
// starting below n visits every corner once.
std::vector<TDB_TIMING_MODEL> tavro_doubled_corner_list(const std::vector<TDB_TIMING_MODEL>& models,
                                                        const TAVRO_CORNER_RULES& rules);

// The analyser's block with removal and per-corner reporting off, clock skew and unconstrained
// ports on.
TDC_TAN_PARAMETERS tavro_hold_fix_tan_parameters(const TDC_TAN_PARAMETERS& analyser_block);
// "TAN Parameters: ..." with the 29 printed values ("None" for an empty name).
std::string tavro_tan_parameter_line(const TDC_TAN_PARAMETERS& p);
