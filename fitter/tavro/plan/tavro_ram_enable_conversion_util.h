#pragma once
// The module's RAM-enable conversion utility: one per fitter run, kept in the suite's
// FSAC_RAM_ENABLE_CONVERSION_UTIL::s_utility and released by its destroy_utility. The conversion
// hooks come with the RAM-enable conversion.
#include "fitter/fsac/fitter_fsac_ram_enable_conversion.h"

class TAVRO_RAM_ENABLE_CONVERSION_UTIL : public FSAC_RAM_ENABLE_CONVERSION_UTIL {
public:
    // Makes the utility, stores it in s_utility and registers it with
    // FMAIN_ENV::set_ram_enable_conversion_util. Internal error "s_utility == NULL" when one
    // exists already.
    static void create_utility();
};
