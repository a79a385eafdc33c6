#include "setup_repair/tavro_noc.h"

#include "frame/tavro_placeholder.h"

bool TAVRO_NOC::run() { return tavro_not_built_yet("TAVRO_NOC::run"); }
