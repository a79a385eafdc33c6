#pragma once
// Small steps of the finalize stage that are not members of the stage driver.
#include "fitter/fitcc/fitter_fitcc_env.h"

class TAVRO_EXPERT;

// The six bools of a timing-utility request, in call order (the forest between the fourth and
// the fifth is always null here).
struct TAVRO_TDC_FLAGS {
    bool b1 = false, b2 = false, b3 = false, b4 = false, b5 = false, b6 = false;
};
inline constexpr TAVRO_TDC_FLAGS TAVRO_TDC_PLAIN{};
inline constexpr TAVRO_TDC_FLAGS TAVRO_TDC_FULL{false, false, true, true, false, false};

// FITCC_ENV::get_tdc_utility_or_create_if_necessary with the models (a dat_timing_models value or
// a list of corners); the utility is not read.
template <typename MODELS>
void tavro_request_tdc(FITCC_ENV* env, FITCC_ENV::TDC_REQUEST_TYPE type, int invoke_mode, const MODELS& models,
                       TAVRO_TDC_FLAGS flags) {
    env->get_tdc_utility_or_create_if_necessary(type, invoke_mode, models, flags.b1, flags.b2, flags.b3, flags.b4,
                                                nullptr, flags.b5, flags.b6);
}

// Whether the hold-repair flow of finalize applies: a zipi family with the retimer on, the SPAR
// flow switched on and no early analysis, or forced by INI tavro_force_run_spar_and_parasitics.
bool tavro_spar_flow_applies(const TAVRO_EXPERT& expert, bool ea_flow);

// Processes the logic-analyser assignments of an incremental recompile through the netlist-reuse
// utility (internal error "incr_util" without one). When connections changed, marks them unrouted,
// taints the atom netlist (INI tavro_pre_spar_spam_global_taint, default on), asks for the timing
// utility and sets changed. False, with changed false and nothing else touched, when the
// processing failed.
bool apply_veskal_postfit_connection_changes(bool& changed);

// Deletes the suite's placer and router facade when one exists, then shuts down the
// delay-estimation engine and resets the incremental-recompile hint database. Safe to repeat.
void tavro_unload_vpr();
