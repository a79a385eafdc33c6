/*
 * Each call here leaves one record in the call journal; the conversion's record carries the
 * partition's name.
 */
#include "legality/legality_lale.h"

#include "comp/comp_khd.h"
#include "stand_in/stand_in_journal.h"

void lale_initialize_threads() { journal_record("lale_initialize_threads"); }

void LALE_ATOM_CONVERTER_HV::convert_lcell_to_lm(const KHD_PARTITION& partition) {
    journal_record("LALE_ATOM_CONVERTER_HV::convert_lcell_to_lm", partition.get_name());
}
