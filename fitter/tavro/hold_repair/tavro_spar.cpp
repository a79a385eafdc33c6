#include "hold_repair/tavro_spar.h"

#include "frame/tavro_placeholder.h"

#include <string>

std::shared_ptr<TAVRO_SPAR> TAVRO_SPAR::create(int mode) {
    tavro_not_built_yet("TAVRO_SPAR::create", std::to_string(mode));
    return std::make_shared<TAVRO_SPAR>();
}
bool TAVRO_SPAR::run() { return tavro_not_built_yet("TAVRO_SPAR::run"); }
