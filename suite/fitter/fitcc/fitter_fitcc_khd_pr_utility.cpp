#include "fitter/fitcc/fitter_fitcc_khd_pr_utility.h"

#include "fitter/fitcc/fitter_recorded_instance.h"
#include "stand_in/stand_in_journal.h"

FITCC_KHD_PR_UTILITY* FITCC_KHD_PR_UTILITY::get_existing_instance() {
    return recorded_instance<FITCC_KHD_PR_UTILITY>("FITCC_KHD_PR_UTILITY::get_existing_instance");
}

void FITCC_KHD_PR_UTILITY::post_fit_step_1() { journal_record("FITCC_KHD_PR_UTILITY::post_fit_step", "1"); }
void FITCC_KHD_PR_UTILITY::post_fit_step_2() { journal_record("FITCC_KHD_PR_UTILITY::post_fit_step", "2"); }
void FITCC_KHD_PR_UTILITY::post_fit_step_3() { journal_record("FITCC_KHD_PR_UTILITY::post_fit_step", "3"); }
void FITCC_KHD_PR_UTILITY::post_fit_step_4() { journal_record("FITCC_KHD_PR_UTILITY::post_fit_step", "4"); }
void FITCC_KHD_PR_UTILITY::post_fit_step_5() { journal_record("FITCC_KHD_PR_UTILITY::post_fit_step", "5"); }
