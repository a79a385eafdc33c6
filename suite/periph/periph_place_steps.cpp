/*
 * Turns each periphery step into a journal entry whose answer becomes the step's result. The two
 * floorplan steps, before and after register packing, also run the placer, and only on a true
 * answer. The deskew set-ups go through a helper that reads a missing answer as no.
 */
#include "periph/periph_place_steps.h"

#include "fitter/fitcc/fitter_debug_line.h"
#include "periph/periph_floorplan.h"
#include "stand_in/stand_in_journal.h"

bool PCC_PERIPH_FLOW::early_place_load() { return journal_record("PCC_PERIPH_FLOW::early_place_load").as_bool(); }
bool PCC_PERIPH_FLOW::late_place_load() { return journal_record("PCC_PERIPH_FLOW::late_place_load").as_bool(); }
bool PCC_PERIPH_FLOW::pre_regpack() {
    const bool ready = journal_record("PCC_PERIPH_FLOW::pre_regpack").as_bool();
    // The call is recorded first because its answer decides whether anything is placed.
    if (ready) periph_place_floorplan();
    return ready;
}

bool PCC_PERIPH_FLOW::post_plan_rerun_fpp() {
    fitter_debug_line("PCC", "Rerunning the periphery floorplan after register packing");
    const bool done = journal_record("PCC_PERIPH_FLOW::post_plan_rerun_fpp").as_bool();
    if (done) periph_place_floorplan();
    return done;
}

namespace {
// The stand-in's designs have no transceivers: nothing to deskew unless a test scripts otherwise.
bool has_channels_to_deskew(const char* operation) {
    const JOURNAL_ANSWER answer = journal_record(operation);
    // The steps above count as successful by default, so the presence of a scripted value is
    // tested before the value itself.
    return answer.value.has_value() && answer.as_bool();
}
}  // namespace

bool HSSI_HV_TX_DESKEW_OP::init() { return has_channels_to_deskew("HSSI_HV_TX_DESKEW_OP::init"); }
bool HSSI_HV_TX_DESKEW_OP::work() { return journal_record("HSSI_HV_TX_DESKEW_OP::work").as_bool(); }

bool HSSI_PK_TX_DESKEW_OP::init() { return has_channels_to_deskew("HSSI_PK_TX_DESKEW_OP::init"); }
bool HSSI_PK_TX_DESKEW_OP::work() { return journal_record("HSSI_PK_TX_DESKEW_OP::work").as_bool(); }

bool CCLK::init_pr() { return journal_record("CCLK::init_pr").as_bool(); }
