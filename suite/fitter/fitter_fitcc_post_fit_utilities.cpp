/*
 * Holds the two process-wide utilities and journals the calls made on them and on the tracemark.
 * Look-ups and destruction are recorded before they act, so a request that finds no instance
 * leaves an entry too. The static pointers are unguarded, so callers on several threads must
 * synchronise.
 */
#include "fitter/fitter_fitcc_post_fit_utilities.h"

#include "stand_in/stand_in_journal.h"

#include <memory>
#include <string>

namespace {

// These own the instances; callers get raw pointers, which dangle once the matching destroy
// function has run.
std::unique_ptr<FITCC_KHD_PR_UTILITY> s_pr_utility;
std::unique_ptr<FITCC_ASD_UTILITY> s_asd_utility;

void record_step(const char* utility, int step) {
    journal_record(std::string(utility) + "::post_fit_step", std::to_string(step));
}

}  // namespace

FITCC_KHD_PR_UTILITY* FITCC_KHD_PR_UTILITY::get_existing_instance() {
    journal_record("FITCC_KHD_PR_UTILITY::get_existing_instance");
    return s_pr_utility.get();
}

FITCC_KHD_PR_UTILITY* FITCC_KHD_PR_UTILITY::get_new_instance() {
    journal_record("FITCC_KHD_PR_UTILITY::get_new_instance");
    // Despite the name, a live instance is returned again, so pointers handed out earlier stay
    // valid.
    if (!s_pr_utility) s_pr_utility = std::make_unique<FITCC_KHD_PR_UTILITY>();
    return s_pr_utility.get();
}

void FITCC_KHD_PR_UTILITY::destroy_instance() {
    journal_record("FITCC_KHD_PR_UTILITY::destroy_instance");
    // Harmless when there is no instance; a later get_new_instance makes a fresh one.
    s_pr_utility.reset();
}

void FITCC_KHD_PR_UTILITY::post_fit_step_1() { record_step("FITCC_KHD_PR_UTILITY", 1); }
void FITCC_KHD_PR_UTILITY::post_fit_step_2() { record_step("FITCC_KHD_PR_UTILITY", 2); }
void FITCC_KHD_PR_UTILITY::post_fit_step_3() { record_step("FITCC_KHD_PR_UTILITY", 3); }
void FITCC_KHD_PR_UTILITY::post_fit_step_4() { record_step("FITCC_KHD_PR_UTILITY", 4); }
void FITCC_KHD_PR_UTILITY::post_fit_step_5() { record_step("FITCC_KHD_PR_UTILITY", 5); }

FITCC_ASD_UTILITY* FITCC_ASD_UTILITY::get_instance() {
    journal_record("FITCC_ASD_UTILITY::get_instance");
    if (!s_asd_utility) s_asd_utility = std::make_unique<FITCC_ASD_UTILITY>();
    return s_asd_utility.get();
}

void FITCC_ASD_UTILITY::destroy() {
    journal_record("FITCC_ASD_UTILITY::destroy");
    s_asd_utility.reset();
}

void FITCC_ASD_UTILITY::post_fit_step_1() { record_step("FITCC_ASD_UTILITY", 1); }
void FITCC_ASD_UTILITY::post_fit_step_2() { record_step("FITCC_ASD_UTILITY", 2); }

void TRACEMARK::update_oterm_hdb_instance_tappable_flags() {
    journal_record("TRACEMARK::update_oterm_hdb_instance_tappable_flags");
}

bool TRACEMARK::is_save_to_database() {
    const JOURNAL_ANSWER answer = journal_record("TRACEMARK::is_save_to_database");
    // An unscripted call counts as success in as_bool, so a value must also be present for the
    // answer to be true.
    return answer.value.has_value() && answer.as_bool();
}

bool TRACEMARK::save_tracemark_required_info() { return journal_record("TRACEMARK::save_tracemark_required_info").as_bool(); }
