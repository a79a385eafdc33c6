#include "setup_repair/tavro_irtt.h"

#include "frame/tavro_placeholder.h"

bool TAVRO_IRTT::run() { return tavro_not_built_yet("TAVRO_IRTT::run"); }
