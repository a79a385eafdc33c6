/*
 * Keeps the pointer to the current environment, which the constructor sets and get_env hands out
 * without ownership.
 */
#include "fitter/fitter_fitcc_env.h"

#include "stand_in/stand_in_journal.h"

#include <string>

namespace {
FITCC_ENV* g_current_env = nullptr;
}  // namespace

FITCC_ENV::FITCC_ENV(CMP_FACADE* cmp)
    : m_cmp(cmp), m_design(std::make_unique<FITCC_DESIGN>()), m_eco(std::make_unique<FITCC_ECO>()) {
    g_current_env = this;
}

FITCC_ENV::~FITCC_ENV() {
    // A later environment may have taken over: if A and then B are made, deleting A must leave B
    // current.
    if (g_current_env == this) g_current_env = nullptr;
}

FITCC_ENV* FITCC_ENV::get_env() { return g_current_env; }

bool FITCC_ENV::clear_and_reload_zorvel_constraints() {
    return journal_record("FITCC_ENV::clear_and_reload_zorvel_constraints").as_bool();
}

void FITCC_ENV::report_fitter_status(int progress, int phase) {
    journal_record("FITCC_ENV::report_fitter_status", std::to_string(progress) + ", " + std::to_string(phase));
}
