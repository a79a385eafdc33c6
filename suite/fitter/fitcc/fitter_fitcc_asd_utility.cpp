/*
 * Journals the look-up, the destroy and the two post-fit steps; both steps share one operation
 * name and differ only in the argument, "1" or "2".
 */
#include "fitter/fitcc/fitter_fitcc_asd_utility.h"

#include "fitter/fitcc/fitter_recorded_instance.h"
#include "stand_in/stand_in_journal.h"

FITCC_ASD_UTILITY* FITCC_ASD_UTILITY::get_instance() {
    return recorded_instance<FITCC_ASD_UTILITY>("FITCC_ASD_UTILITY::get_instance");
}
void FITCC_ASD_UTILITY::destroy() { journal_record("FITCC_ASD_UTILITY::destroy"); }

void FITCC_ASD_UTILITY::post_fit_step_1() { journal_record("FITCC_ASD_UTILITY::post_fit_step", "1"); }
void FITCC_ASD_UTILITY::post_fit_step_2() { journal_record("FITCC_ASD_UTILITY::post_fit_step", "2"); }
