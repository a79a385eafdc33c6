/*
 * Sends formatted lines to the message library under the module's tag and asks it whether that tag
 * is enabled at a level.
 */
#include "frame/tavro_debug.h"

#include "tavro_internal_error.h"

#include <cstdarg>

bool tavro_debug_printf(MSG_D_LEVEL level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool printed = msg_local_vdebug(TAVRO_MODULE_TAG, level, format, args);
    va_end(args);
    return printed;
}

bool tavro_debug_enabled(MSG_D_LEVEL level) {
    // The global tests come first, so no MSG_D is built before initialisation.
    if (!msg_initialized() || !MSG_D::debug_messages_enabled(nullptr)) return false;
    const MSG_D debug(nullptr);
    return debug.is_module_enabled(TAVRO_MODULE_TAG, level);
}
