/*
 * Keeps the process's LUT-RAM utility behind one file-level pointer and journals the operations of
 * the utilities.
 */
#include "fitter/fitcc/fitter_fitcc_utilities.h"

#include "fitter/fmain/fitter_fmain_env.h"
#include "stand_in/stand_in_journal.h"

#include <string>

namespace {
FITCC_LUT_RAM_UTILITY* g_lut_ram_utility = nullptr;
}  // namespace

FITCC_LUT_RAM_UTILITY::FITCC_LUT_RAM_UTILITY(int kind)
    : m_kind(kind), m_lifetime("FITCC_LUT_RAM_UTILITY", std::to_string(kind)) {}

FITCC_LUT_RAM_UTILITY* FITCC_LUT_RAM_UTILITY::create_utility(int kind) {
    // The old utility goes first, so pointers obtained from get_utility before this call are no
    // longer valid.
    destroy_utility();
    g_lut_ram_utility = new FITCC_LUT_RAM_UTILITY(kind);
    FMAIN_ENV::set_lut_ram_utility(g_lut_ram_utility);
    return g_lut_ram_utility;
}

FITCC_LUT_RAM_UTILITY* FITCC_LUT_RAM_UTILITY::get_utility() { return g_lut_ram_utility; }

void FITCC_LUT_RAM_UTILITY::destroy_utility() {
    delete g_lut_ram_utility;
    // Clearing the pointer makes a repeated destroy harmless, since deleting null does nothing.
    g_lut_ram_utility = nullptr;
}

bool FITCC_USER_ATOM_DUP::work() {
    return journal_record("FITCC_USER_ATOM_DUP::work").as_bool();
}

void FITCC_LUT_RAM_UTILITY::flush_reports() { journal_record("FITCC_LUT_RAM_UTILITY::flush_reports"); }

bool FITCC_PDC_UTILITY::extra_effort_pdc_is_on() {
    const JOURNAL_ANSWER answer = journal_record("FITCC_PDC_UTILITY::extra_effort_pdc_is_on");
    // An unscripted call counts as a pass, so as_bool alone would turn extra effort on; has_value
    // keeps it off.
    return answer.value.has_value() && answer.as_bool();
}

void FITCC_PDC_UTILITY::load_signal_activity_data() { journal_record("FITCC_PDC_UTILITY::load_signal_activity_data"); }
