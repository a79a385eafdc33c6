#pragma once
// The option objects that the hold repair and the timing tamer both declare: one object per key,
// so one INI entry sets both. Each use reads the INI store.
#include "ccl/ccl_cfg_ini.h"

namespace IR_SHARED_OPTION {

extern const CFG_INI_BOOL dump_slack_histogram;  // tavro_dump_slack_histogram, off
extern const CFG_INI_BOOL dump_tlp_slacks;       // tavro_dump_tlp_slacks, off
extern const CFG_INI_BOOL mindr_in_tlp_slacks;   // tavro_mindr_in_tlp_slacks, off
extern const CFG_INI_BOOL report_fmax_per_phase; // report_fmax_per_phase, off

}  // namespace IR_SHARED_OPTION
