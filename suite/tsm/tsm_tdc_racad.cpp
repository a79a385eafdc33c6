// The accessories' retiming utility and the report commands of the passes.
#include "tsm/tsm_tdc.h"

#include "ccl/ccl_atcl.h"
#include "ccl/ccl_thr.h"
#include "fitter/fitcc/fitter_debug_line.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "stand_in/stand_in_journal.h"

namespace {
using RTM_FACTORY = RTM_UTILITY* (*)(RTM_ENV*);
}  // namespace

void TDC_ACCESSORIES::setup_rtm_utility() {
    journal_record("TDC_ACCESSORIES::setup_rtm_utility");
    // A second call keeps the existing utility, so pointers to it stay good until the release.
    if (m_rtm_utility) return;
    const FITCC_ENV* env = FITCC_ENV::get_env();
    RTM_ENV* rtm_env = env ? env->get_rtm_env() : nullptr;
    // Without a fitter environment or its retiming part nothing is created, and a later call tries
    // again. The same holds when the library or its factory function can't be found.
    if (!rtm_env) return;
    // Loaded again for each utility and never unloaded: its code must stay while the utility lives.
    THR_DRL_HANDLE library = thr_drl_load("tsm_rtm");
    auto factory = library ? reinterpret_cast<RTM_FACTORY>(thr_drl_find_function(library, "rtm_utility_factory")) : nullptr;
    // The member takes ownership of the object that the factory returns.
    if (factory) m_rtm_utility.reset(factory(rtm_env));
}

void TDC_ACCESSORIES::release_rtm_utility() {
    journal_record("TDC_ACCESSORIES::release_rtm_utility");
    // An empty member is what lets the next setup create a new utility.
    m_rtm_utility.reset();
}

void TDC_ACCESSORIES::prepare_for_report_command() { journal_record("TDC_ACCESSORIES::prepare_for_report_command"); }

void TDC_ACCESSORIES::set_report_step_name(const std::string& step_name, int value) {
    journal_record("TDC_ACCESSORIES::set_report_step_name", step_name + ", " + std::to_string(value));
}

bool TDC_ACCESSORIES::run_report_command(const std::string& command) {
    Tcl_Interp* interp = atcl_get_interpreter();
    // Any code but TCL_OK counts as failure. The interpreter's result is read at once, because the
    // next evaluation would replace the error text.
    if (atcl_tcl_eval(interp, command.c_str(), true) == TCL_OK) return true;
    fitter_debug_line("TDC", "Report command failed: %s", interp ? Tcl_GetStringResult(interp) : "no interpreter");
    return false;
}
