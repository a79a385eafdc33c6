/*
 * Passes the step's name to the placeholder call, ignoring the environment.
 */
#include "late_fixes/tavro_tbff.h"

#include "frame/tavro_placeholder.h"

void tavro_optimize_tbff(FITCC_ENV*) { tavro_not_built_yet("tavro_optimize_tbff"); }
