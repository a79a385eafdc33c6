/*
 * Either assignment ignores its source and returns the unchanged target object.
 */
#include "tavro_retimer.h"

TAVRO_RETIMER& TAVRO_RETIMER::operator=(const TAVRO_RETIMER&) { return *this; }
TAVRO_RETIMER& TAVRO_RETIMER::operator=(TAVRO_RETIMER&&) { return *this; }
