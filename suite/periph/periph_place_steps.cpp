#include "periph/periph_place_steps.h"

#include "stand_in/stand_in_journal.h"

bool PCC_PERIPH_FLOW::early_place_load() { return journal_record("PCC_PERIPH_FLOW::early_place_load").as_bool(); }
bool PCC_PERIPH_FLOW::late_place_load() { return journal_record("PCC_PERIPH_FLOW::late_place_load").as_bool(); }

namespace {
// The stand-in's designs have no transceivers: nothing to deskew unless a test scripts otherwise.
bool has_channels_to_deskew(const char* operation) {
    const JOURNAL_ANSWER answer = journal_record(operation);
    return answer.value.has_value() && answer.as_bool();
}
}  // namespace

bool HSSI_HV_TX_DESKEW_OP::init() { return has_channels_to_deskew("HSSI_HV_TX_DESKEW_OP::init"); }
bool HSSI_HV_TX_DESKEW_OP::work() { return journal_record("HSSI_HV_TX_DESKEW_OP::work").as_bool(); }

bool HSSI_PK_TX_DESKEW_OP::init() { return has_channels_to_deskew("HSSI_PK_TX_DESKEW_OP::init"); }
bool HSSI_PK_TX_DESKEW_OP::work() { return journal_record("HSSI_PK_TX_DESKEW_OP::work").as_bool(); }

bool CCLK::init_pr() { return journal_record("CCLK::init_pr").as_bool(); }
