// The steps of the optimiser that are not built yet: the setting search and the dumps. Each is a
// placeholder (frame/tavro_placeholder.h) that records its call and answers true.
#include "delay_chains/tavro_auto_delay_chains.h"
#include "frame/tavro_placeholder.h"

#include <string>

bool TAVRO_AUTO_DELAY_CHAIN_OP::process_optimization_groups(TAVRO_OPT_ELEMENT_GROUP_TYPE group) {
    return tavro_not_built_yet("process_optimization_groups", std::to_string(int(group)));
}

void TAVRO_AUTO_DELAY_CHAIN_OP::dump_optimization_info() { tavro_not_built_yet("dump_optimization_info"); }

void TAVRO_AUTO_DELAY_CHAIN_OP::dump_optimization_timing_info(const std::string& name) {
    tavro_not_built_yet("dump_optimization_timing_info", name);
}

void TAVRO_AUTO_DELAY_CHAIN_OP::dump_atoms() { tavro_not_built_yet("TAVRO_AUTO_DELAY_CHAIN_OP::dump_atoms"); }
