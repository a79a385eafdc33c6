#pragma once
// The RAM-enable conversion utility of the family-support library: a family module derives its
// utility from it, makes one per fitter run, keeps it in s_utility and registers it with FMAIN_ENV.
// The conversion algorithm and its hooks come with the RAM-enable conversion.
#include "fitter/fmain/fitter_fmain_interfaces.h"
#include "stand_in/stand_in_lifetime.h"

class FSAC_RAM_ENABLE_CONVERSION_UTIL : public FMAIN_RAM_ENABLE_CONVERSION_UTIL {
public:
    static FSAC_RAM_ENABLE_CONVERSION_UTIL* s_utility;  // the run's utility; null when none

    static FSAC_RAM_ENABLE_CONVERSION_UTIL* get_utility() { return s_utility; }
    // Deletes the utility and empties s_utility; clearing FMAIN_ENV's slot is the caller's.
    static void destroy_utility();

private:
    STAND_IN_LIFETIME m_lifetime{"FSAC_RAM_ENABLE_CONVERSION_UTIL"};
};
