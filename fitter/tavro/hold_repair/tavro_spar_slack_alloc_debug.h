#pragma once
// The allocator's debug texts: formatted only when tavro_spar_debug_slalloc was on at load and the
// module's debug output is on.
#include "frame/tavro_debug.h"
#include "frame/tavro_module_load.h"

#include <tuple>

inline bool slack_alloc_debug_on() { return tavro_slack_alloc_options().debug && tavro_debug_enabled(MSG_D_LEVEL_2); }

template <typename... ARGS>
void slack_alloc_debug(const char* format, const ARGS&... args) {
    if (slack_alloc_debug_on()) tavro_debug_text(tavro_format(format, args...));
}

// The same where an argument is costly to make: `make_args()` returns them as a tuple and runs
// only when the text is printed.
template <typename MAKE_ARGS>
void slack_alloc_debug_with(const char* format, MAKE_ARGS&& make_args) {
    if (slack_alloc_debug_on())
        std::apply([&](const auto&... args) { tavro_debug_text(tavro_format(format, args...)); }, make_args());
}
