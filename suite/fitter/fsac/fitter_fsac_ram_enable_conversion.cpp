#include "fitter/fsac/fitter_fsac_ram_enable_conversion.h"

FSAC_RAM_ENABLE_CONVERSION_UTIL* FSAC_RAM_ENABLE_CONVERSION_UTIL::s_utility = nullptr;

void FSAC_RAM_ENABLE_CONVERSION_UTIL::destroy_utility() {
    delete s_utility;
    s_utility = nullptr;
}
