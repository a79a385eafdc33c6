#pragma once
// The consistency a loaded state must have before anything walks it: forests whose links stay
// inside their node lists and form trees (every live node reached once, the free list exactly
// free_count long), netlist node ids inside the per-node lists, fanout ranges inside the fanout
// lists, constraint and macro ids inside their tables, macro heads inside their macros.
#include "fitter/fit/fit_state.h"

bool tavro_fit_state_is_consistent(const FIT::STATE& state);
