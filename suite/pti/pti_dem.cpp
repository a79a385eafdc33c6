#include "pti/pti_dem.h"

#include "stand_in/stand_in_journal.h"

void PTI_DEM::shutdown() { journal_record("PTI_DEM::shutdown"); }
