#include "delay_chains/tavro_auto_delay_chains.h"

#include "frame/tavro_placeholder.h"

bool tavro_auto_delay_chain_work(FITCC_ENV*) { return tavro_not_built_yet("tavro_auto_delay_chain_work"); }
