/*
 * Each step records its own qualified name in the call journal; only the packing step reads the
 * reply, which it returns as a bool.
 */
#include "fitter/fitter_frams.h"

#include "stand_in/stand_in_journal.h"

namespace FRAMS {

void insert_ob_rblk_ce_synchronizer_chain(FITCC_ENV*, KHD_DESIGN*) {
    journal_record("FRAMS::insert_ob_rblk_ce_synchronizer_chain");
}

bool perform_ram_packing(FITCC_ENV*) { return journal_record("FRAMS::perform_ram_packing").as_bool(); }

void pipeline_rblk_ce_synchronizer_path(KHD_DESIGN*, FITCC_ENV*) {
    journal_record("FRAMS::pipeline_rblk_ce_synchronizer_path");
}

}  // namespace FRAMS
