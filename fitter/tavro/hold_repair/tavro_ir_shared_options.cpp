/*
 * Gives the four shared option objects their single definition, so users of the header get the
 * same key and default.
 */
#include "hold_repair/tavro_ir_shared_options.h"

namespace IR_SHARED_OPTION {

const CFG_INI_BOOL dump_slack_histogram("tavro_dump_slack_histogram", false);
const CFG_INI_BOOL dump_tlp_slacks("tavro_dump_tlp_slacks", false);
const CFG_INI_BOOL mindr_in_tlp_slacks("tavro_mindr_in_tlp_slacks", false);
const CFG_INI_BOOL report_fmax_per_phase("report_fmax_per_phase", false);

}  // namespace IR_SHARED_OPTION
