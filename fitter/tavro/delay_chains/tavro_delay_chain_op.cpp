#include "delay_chains/tavro_delay_chain_op.h"

#include "frame/tavro_placeholder.h"

#include <string>

bool TAVRO_DELAY_CHAIN_OP::work(DELAY_CHAIN_STEP step) {
    return tavro_not_built_yet("TAVRO_DELAY_CHAIN_OP::work", std::to_string(int(step)));
}
