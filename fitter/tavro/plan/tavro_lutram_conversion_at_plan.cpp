#include "plan/tavro_lutram_conversion_at_plan.h"

#include "frame/tavro_placeholder.h"

bool TAVRO_LUTRAM_CONVERSION_AT_PLAN::run() { return tavro_not_built_yet("TAVRO_LUTRAM_CONVERSION_AT_PLAN::run"); }
