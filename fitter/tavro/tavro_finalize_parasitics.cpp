/*
 * Gives the shared flag its one definition, false at program start.
 */
#include "tavro_finalize_parasitics.h"

bool TAVRO_FINALIZE_PARASITICS::has_written_out_tdb = false;
