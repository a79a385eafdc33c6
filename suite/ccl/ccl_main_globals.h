#pragma once
// The host's globals for fatal-event handling: whether the module installs its exception
// handling, the process-wide termination flag and the host's two fatal callbacks. The host owns
// and sets them; the module only reads them.
#include <atomic>
#include <cstdint>

// What a fatal processor fault hands to the host: the code of the equivalent structured
// exception (0xC0000005 for SIGSEGV and SIGBUS, ...) and the signal that raised it.
struct MAIN_EXCEPTION_POINTERS {
    int32_t exception_code = -1;
    int signal_number = 0;
};

using MAIN_SEH_CALLBACK = long (*)(MAIN_EXCEPTION_POINTERS* exception_pointers);
using MAIN_TERMINATOR_CALLBACK = void (*)();

// Off until the host switches it on (unit tests leave it off).
bool main_eh_enabled();
void main_set_eh_enabled(bool enabled);

// With true: marks a termination as under way. Either way returns whether one already was.
bool main_terminate_called(bool terminating);

// Null when the host has none; read once per event.
extern std::atomic<MAIN_SEH_CALLBACK> main_seh_callback;
extern std::atomic<MAIN_TERMINATOR_CALLBACK> main_terminator_callback;
