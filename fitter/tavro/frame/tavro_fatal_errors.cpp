/*
 * Leads fatal signals and std::terminate into one common routine, which either calls the host's
 * callback or prints a text to stderr and exits with code 2. Installing saves the earlier signal
 * actions and terminate handler, and removing puts them back; s_installed pairs the two.
 */
#include "frame/tavro_fatal_errors.h"

#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iterator>

namespace {

constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// Entry i belongs to FATAL_SIGNALS[i].
struct sigaction s_previous_actions[std::size(FATAL_SIGNALS)];
std::terminate_handler s_previous_terminate_handler = nullptr;
bool s_installed = false;

// The code of the structured exception that the signal stands for.
int32_t structured_exception_code(int signal_number) {
    switch (signal_number) {
        case SIGFPE: return static_cast<int32_t>(0xC0000094u);  // integer division by zero
        case SIGILL: return static_cast<int32_t>(0xC000001Du);  // illegal instruction
        default: return static_cast<int32_t>(0xC0000005u);      // access violation
    }
}

[[noreturn]] void print_and_exit(const char* text) {
    std::fflush(stdout);
    std::fputs(text, stderr);
    std::fflush(stderr);
    // _exit runs no exit handlers or static destructors and flushes no streams, hence the explicit
    // flushes above.
    _exit(2);
}

// The frame of both fatal routines: a recursive termination ends at once; the host's callback,
// when `call_host_callback` finds one, decides what follows; otherwise the routine's own text.
template <typename CALL_HOST_CALLBACK>
void run_fatal_routine(CALL_HOST_CALLBACK call_host_callback, const char* text) {
    try {
        if (main_terminate_called(true)) print_and_exit(TAVRO_FATAL_RECURSIVE_TEXT);
        // A callback that returns ends the routine without text or exit, and control goes back to
        // the caller.
        if (call_host_callback()) return;
        print_and_exit(text);
    } catch (...) {
        // Whatever the callback throws ends here, so no exception leaves a signal or terminate
        // handler.
        print_and_exit(TAVRO_FATAL_FAILED_TEXT);
    }
}

void restore_previous_action(int signal_number) {
    for (size_t i = 0; i < std::size(FATAL_SIGNALS); ++i)
        if (FATAL_SIGNALS[i] == signal_number) sigaction(signal_number, &s_previous_actions[i], nullptr);
}

void on_fatal_signal(int signal_number, siginfo_t*, void*) {
    if (main_terminate_called(false)) {
        // A termination is under way: the fault takes its normal course when it recurs.
        restore_previous_action(signal_number);
        return;
    }
    // Lives in this frame, so the callback must not keep the pointer.
    MAIN_EXCEPTION_POINTERS exception_pointers;
    exception_pointers.exception_code = structured_exception_code(signal_number);
    exception_pointers.signal_number = signal_number;
    tavro_fatal_structured_exception(&exception_pointers);
}

}  // namespace

void tavro_install_fatal_handlers() {
    // A second installation would save this module's own handlers as the previous ones, and
    // removal could then no longer bring back the host's.
    if (!main_eh_enabled() || s_installed) return;
    main_terminate_called(false);
    struct sigaction action = {};
    action.sa_sigaction = on_fatal_signal;
    // Selects the three-argument form of the handler.
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(FATAL_SIGNALS); ++i) sigaction(FATAL_SIGNALS[i], &action, &s_previous_actions[i]);
    s_previous_terminate_handler = std::set_terminate(tavro_terminate_handler);
    s_installed = true;
}

void tavro_remove_fatal_handlers() {
    if (!s_installed) return;
    for (size_t i = 0; i < std::size(FATAL_SIGNALS); ++i) sigaction(FATAL_SIGNALS[i], &s_previous_actions[i], nullptr);
    std::set_terminate(s_previous_terminate_handler);
    s_installed = false;
}

void tavro_fatal_structured_exception(MAIN_EXCEPTION_POINTERS* exception_pointers) {
    char text[128];
    // Without exception data the text shows the code -1.
    std::snprintf(text, sizeof text, TAVRO_FATAL_SE_FORMAT, exception_pointers ? exception_pointers->exception_code : -1);
    run_fatal_routine(
        [exception_pointers] {
            // Loaded once, so the pointer tested is also the one called, even if another thread
            // changes it meanwhile.
            const MAIN_SEH_CALLBACK callback = main_seh_callback.load();
            if (callback) callback(exception_pointers);
            return callback != nullptr;
        },
        text);
}

void tavro_terminate_handler() {
    run_fatal_routine(
        [] {
            const MAIN_TERMINATOR_CALLBACK callback = main_terminator_callback.load();
            if (callback) callback();
            return callback != nullptr;
        },
        TAVRO_FATAL_TERMINATION_TEXT);
}
