#pragma once
// The allocator's debug texts: formatted only when tavro_spar_debug_slalloc was on at load and the
// module's debug output is on.
#include "frame/tavro_debug.h"
#include "frame/tavro_module_load.h"

template <typename... ARGS>
void slack_alloc_debug(const char* format, const ARGS&... args) {
    if (tavro_slack_alloc_options().debug) tavro_debug(format, args...);
}
