#include "delay_chains/tavro_auto_delay_chains.h"

#include "frame/tavro_placeholder.h"

bool TAVRO_AUTO_DELAY_CHAIN_OP::work_new() { return tavro_not_built_yet("TAVRO_AUTO_DELAY_CHAIN_OP::work_new"); }
