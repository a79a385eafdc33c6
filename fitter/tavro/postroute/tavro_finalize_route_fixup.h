#pragma once
// The suite's route fix-up inside finalize, used when IRSPAR is switched off: the SPAR preamble,
// the fix-up run with its dumps, the router unload, the timing netlist read again after the
// fix-up, the post-fix-up repopulation and the taints. Returns the stage's success so far;
// full_dat_done tells whether delay annotation is already complete (false when the incremental
// update after the fix-up is still to be run).
class TAVRO_EXPERT;

bool tavro_finalize_route_fixup(TAVRO_EXPERT& expert, bool rr_finalize_flow, bool& full_dat_done);
