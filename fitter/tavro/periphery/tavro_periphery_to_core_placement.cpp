#include "periphery/tavro_periphery_to_core_placement.h"

#include "frame/tavro_placeholder.h"

bool TAVRO_PERIPHERY_TO_CORE_PLACEMENT::uib_esram_c2p() {
    return tavro_not_built_yet("TAVRO_PERIPHERY_TO_CORE_PLACEMENT::uib_esram_c2p");
}

bool TAVRO_PERIPHERY_TO_CORE_PLACEMENT::p2c_c2p_register_placement() {
    return tavro_not_built_yet("TAVRO_PERIPHERY_TO_CORE_PLACEMENT::p2c_c2p_register_placement");
}
