#pragma once
// Fatal events of the process while the module is loaded and the host's exception handling is on
// (main_eh_enabled()): a processor fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, reported with the code
// of the equivalent structured exception) or a termination request (std::terminate) goes to the
// host's callback when one is installed, and otherwise prints a fixed text to standard error and
// ends the process at once with exit code 2, without destructors or exit handlers. The handlers
// are process-wide, so every thread is covered.
#include "ccl/ccl_main_globals.h"

// Installs the fault handlers and the terminate handler when the host's exception handling is on
// (and they are not installed yet); otherwise nothing.
void tavro_install_fatal_handlers();
// Puts back the handlers that were in force before the install, so that none of them points into
// an unloaded module.
void tavro_remove_fatal_handlers();

// The two fatal routines. Null exception pointers stand for a fault without details (code -1).
void tavro_fatal_structured_exception(MAIN_EXCEPTION_POINTERS* exception_pointers);
void tavro_terminate_handler();

// The fixed texts, written after standard output has been flushed.
inline constexpr const char* TAVRO_FATAL_SE_FORMAT = "Fatal error: SE %d thrown. The Kormund software will now exit.\n";
inline constexpr const char* TAVRO_FATAL_TERMINATION_TEXT =
    "Fatal error: Program termination requested. The Kormund software will now exit.\n";
inline constexpr const char* TAVRO_FATAL_RECURSIVE_TEXT = "\n*** Internal Error: Recursive termination requested.\n";
inline constexpr const char* TAVRO_FATAL_FAILED_TEXT = "\n*** Fatal Error: Failed to complete termination procedures\n";
