/*
 * Packs the variable arguments into a va_list for the message library's level-2 debug output.
 */
#include "fitter/fitcc/fitter_debug_line.h"

#include "ccl/ccl_msg.h"

#include <cstdarg>

void fitter_debug_line(const char* module, const char* format, ...) {
    va_list args;
    va_start(args, format);
    msg_local_vdebug(module, MSG_D_LEVEL_2, format, args);
    va_end(args);
}
