/*
 * Holds the process-wide flags and the host callbacks as atomics, with the flags off and the
 * callbacks null at first.
 */
#include "ccl/ccl_main_globals.h"

namespace {
std::atomic<bool> g_eh_enabled{false};
std::atomic<bool> g_terminate_called{false};
}  // namespace

std::atomic<MAIN_SEH_CALLBACK> main_seh_callback{nullptr};
std::atomic<MAIN_TERMINATOR_CALLBACK> main_terminator_callback{nullptr};

bool main_eh_enabled() { return g_eh_enabled.load(); }
void main_set_eh_enabled(bool enabled) { g_eh_enabled.store(enabled); }

bool main_terminate_called(bool terminating) {
    // exchange tests and sets in one step, so only the first of several threads passing true gets
    // false.
    return terminating ? g_terminate_called.exchange(true) : g_terminate_called.load();
}
