#pragma once
// The module's clock-gate fanout rewirer, registered with FMAIN_ENV for the fitter run. Its
// rewiring comes with the clock-gate fanout pass.
#include "fitter/fmain/fitter_fmain_interfaces.h"

class FITCC_ENV;

class TAVRO_CLKGATE_FANOUT_REWIRER : public FMAIN_CLKGATE_FANOUT_REWIRER {
public:
    explicit TAVRO_CLKGATE_FANOUT_REWIRER(FITCC_ENV*) {}
};
