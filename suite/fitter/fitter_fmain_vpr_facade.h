#pragma once
// The suite's placer facade as FMAIN_ENV makes it. It records its life in the call journal;
// placing and routing come with the placer and router.
#include "fitter/fitter_fmain_interfaces.h"
#include "stand_in/stand_in_lifetime.h"

class FMAIN_VPR20K_FACADE : public FMAIN_VPR_FACADE {
private:
    STAND_IN_LIFETIME m_lifetime{"FMAIN_VPR20K_FACADE"};
};
