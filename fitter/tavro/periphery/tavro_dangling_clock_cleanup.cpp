#include "periphery/tavro_dangling_clock_routing.h"

#include "frame/tavro_placeholder.h"

void tavro_cleanup_dangling_clock_routing(FITCC_ENV*) { tavro_not_built_yet("tavro_cleanup_dangling_clock_routing"); }
