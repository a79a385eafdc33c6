#pragma once
// Debug output of the module: one finished line at a time under the module tag.
#include "ccl/ccl_msg.h"
#include "frame/tavro_format.h"

// The level of the module's profiling bins (GEN_PROFILER): shown at every profiling level.
inline constexpr int BIN_LEVEL = 0x7fffffff;

bool tavro_debug_printf(MSG_D_LEVEL level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// False before the message library is initialised or while the module's debug output is off at
// the level.
bool tavro_debug_enabled(MSG_D_LEVEL level);

// Prints a finished text at level 2.
inline void tavro_debug_text(const std::string& text) { tavro_debug_printf(MSG_D_LEVEL_2, "%s", text.c_str()); }

// Formats (printf style) and prints at level 2; the text is built only when debug output is on.
template <typename... ARGS>
void tavro_debug(const char* format, const ARGS&... args) {
    if (tavro_debug_enabled(MSG_D_LEVEL_2)) tavro_debug_text(tavro_format(format, args...));
}

// The same for "{}" formats.
template <typename... ARGS>
void tavro_debug_braces(const char* format, const ARGS&... args) {
    if (tavro_debug_enabled(MSG_D_LEVEL_2)) tavro_debug_text(tavro_format_braces(format, args...));
}
