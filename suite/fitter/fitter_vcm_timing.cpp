/*
 * Answers false in either case; for a mode other than VCM_IMPLEMENT_STA_NONE it first writes a
 * level 2 debug line under "VCM".
 */
#include "fitter/fitter_vcm_timing.h"

#include "ccl/ccl_msg.h"

#include <cstdarg>

namespace {

void debug_line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    msg_local_vdebug("VCM", MSG_D_LEVEL_2, format, args);
    va_end(args);
}

}  // namespace

bool vcm_update_timing(VCM_IMPLEMENT_STA_MODE mode) {
    if (mode == VCM_IMPLEMENT_STA_NONE) return false;
    debug_line("not built yet: %s", "delay annotation and timing analysis after a change");
    return false;
}
