#pragma once
// The change manager's one call into the timing side after a change: unless the mode is
// VCM_IMPLEMENT_STA_NONE and when the process has a timing netlist, bring it in line with a
// changed atom netlist, annotate every loaded corner against the routing and analyse the timing
// again. True when the timing was analysed again.
#include "fitter/vcm/fitter_vcm_records.h"

class CDB_RE_ROUTING;

bool vcm_update_timing(VCM_IMPLEMENT_STA_MODE mode, bool netlist_changed, const CDB_RE_ROUTING& routing);
