#pragma once
// The change manager's one call into the timing side after a change: annotate the delays of the
// routing as it is now and, as the mode says, analyse the timing again. True when the timing was
// analysed again.
#include "fitter/fitter_vcm_records.h"

bool vcm_update_timing(VCM_IMPLEMENT_STA_MODE mode);
