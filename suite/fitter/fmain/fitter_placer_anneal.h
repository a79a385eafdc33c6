#pragma once
// Bounded simulated annealing over a legal placement: moves a macro to a random anchor within a
// shrinking window, or swaps two single atoms of a kind, keeps every move legal and accepts a
// longer cost with the falling probability of the temperature: the weighted wirelength plus the
// seeded atoms' distances outside their soft regions (fitter_placer_soft_regions.h). The number of moves
// is fixed by the options, so the run time is bounded. `refresh_timing`, when set, is called
// every few temperature steps to weigh the nets anew for the placement as it stands.
#include "fitter/fmain/fitter_placer.h"
#include "fitter/fmain/fitter_placer_sites.h"
#include "fitter/fmain/fitter_placer_soft_regions.h"
#include "fitter/fmain/fitter_placer_state.h"

#include <functional>

void placer_anneal(PLACER_STATE& state, const PLACER_SITES& sites, const PLACER_OPTIONS& options,
                   const PLACER_SOFT_REGIONS& soft = {}, const std::function<void()>& refresh_timing = {});
