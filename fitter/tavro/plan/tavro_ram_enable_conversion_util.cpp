#include "plan/tavro_ram_enable_conversion_util.h"

#include "fitter/fmain/fitter_fmain_env.h"
#include "tavro_internal_error.h"

void TAVRO_RAM_ENABLE_CONVERSION_UTIL::create_utility() {
    if (s_utility) TAVRO_INTERNAL_ERROR("s_utility == NULL");
    s_utility = new TAVRO_RAM_ENABLE_CONVERSION_UTIL;
    FMAIN_ENV::set_ram_enable_conversion_util(s_utility);
}
