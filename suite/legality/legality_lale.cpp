#include "legality/legality_lale.h"

#include "stand_in/stand_in_journal.h"

void lale_initialize_threads() { journal_record("lale_initialize_threads"); }
