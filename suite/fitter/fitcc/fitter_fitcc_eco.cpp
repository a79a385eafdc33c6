/*
 * Returns two stored settings, both false until set, and journals each question before answering.
 */
#include "fitter/fitcc/fitter_fitcc_eco.h"

#include "stand_in/stand_in_journal.h"

bool FITCC_ECO::is_eco_compile() const {
    journal_record("FITCC_ECO::is_eco_compile");
    return m_eco_compile;
}

bool FITCC_ECO::eco_skip_vpr() const {
    journal_record("FITCC_ECO::eco_skip_vpr");
    return m_skip_vpr;
}
