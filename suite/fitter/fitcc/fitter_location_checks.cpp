/*
 * Turns the arguments of each location check into one journal string and returns the scripted
 * answer; the environment is not consulted.
 */
#include "fitter/fitcc/fitter_location_checks.h"

#include "stand_in/stand_in_journal.h"

#include <string>

bool FITCC_MAC_LOCATION_CHECK::check_legality(FITCC_ENV*, const char* stage, bool post_fit) {
    // A null stage is recorded as empty text: "first" before the fit gives "first, false", null
    // gives ", false".
    return journal_record("FITCC_MAC_LOCATION_CHECK::check_legality",
                          std::string(stage ? stage : "") + (post_fit ? ", true" : ", false"))
        .as_bool();
}

bool FITCC_MAC_LOCATION_CHECK::work(bool report_errors) {
    (void)m_env;
    return journal_record("FITCC_MAC_LOCATION_CHECK::work", m_stage_name + (report_errors ? ", true" : ", false"))
        .as_bool();
}

bool FSAC_RAM_LOCATION_CHECK::check_legality(FITCC_ENV*, bool post_fit) {
    return journal_record("FSAC_RAM_LOCATION_CHECK::check_legality", post_fit ? "true" : "false").as_bool();
}
