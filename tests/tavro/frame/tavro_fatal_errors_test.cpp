/*
 * Checks how the module ends a process on a fault or a termination request, and how it passes on
 * the result of a load notification. Fatal cases run in an EXPECT_EXIT child that switches
 * handling on, provokes the event and is judged by its exit code and its stderr text. Callbacks,
 * the handling flag and the terminate flag belong to the whole process, so a fatal case sets them
 * inside its child, where they cannot reach later tests. The cases that install, remove or merely
 * call through run in the test process itself.
 */
#include "ccl/ccl_main_globals.h"
#include "frame/tavro_fatal_errors.h"
#include "frame/tavro_library_entry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <ostream>
#include <string>
#include <thread>

// Each fatal path ends the process, so each runs in a child process of its own (death tests).
namespace {

using testing::ExitedWithCode;
using testing::HasSubstr;
using testing::Not;
using testing::StrEq;

// The flag must come first: installing does nothing while it is off, as
// NothingIsInstalledWhileTheHostsHandlingIsOff checks.
void enable_fatal_handling() {
    main_set_eh_enabled(true);
    tavro_install_fatal_handlers();
}

// Builds the complete expected output. The tests compare it with StrEq, so any extra byte on
// stderr, or a missing newline, fails them.
std::string se_text(int code) {
    char text[128];
    std::snprintf(text, sizeof text, "Fatal error: SE %d thrown. The Kormund software will now exit.\n", code);
    return text;
}

const std::string termination_text = "Fatal error: Program termination requested. The Kormund software will now exit.\n";

struct FAULT_CASE {
    const char* name;
    int signal_number;
    int code;
};
// GoogleTest finds this overload by argument type and prints the name; otherwise it would dump the
// raw bytes of the struct.
void PrintTo(const FAULT_CASE& c, std::ostream* out) { *out << c.name; }

class TavroFatalSignals : public testing::TestWithParam<FAULT_CASE> {};

TEST_P(TavroFatalSignals, PrintTheStructuredExceptionCodeAndExitWithTwo) {
    const FAULT_CASE& c = GetParam();
    EXPECT_EXIT(
        {
            enable_fatal_handling();
            std::raise(c.signal_number);
        },
        ExitedWithCode(2), StrEq(se_text(c.code)));
}

// SIGSEGV and SIGBUS expect the same code, since both report a bad memory access. The names become
// part of the test names, so they must be unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(FatalErrors, TavroFatalSignals,
                         testing::Values(FAULT_CASE{"SegmentationFault", SIGSEGV, -1073741819},
                                         FAULT_CASE{"BusError", SIGBUS, -1073741819},
                                         FAULT_CASE{"ArithmeticFault", SIGFPE, -1073741676},
                                         FAULT_CASE{"IllegalInstruction", SIGILL, -1073741795}),
                         [](const testing::TestParamInfo<FAULT_CASE>& info) { return std::string(info.param.name); });

// Makes the processor raise the fault, where the cases above use std::raise. The pointer is
// volatile so that the compiler cannot reason about the address, and its target is volatile so
// that the write is not dropped.
void write_to_unmapped_memory() {
    volatile int* volatile address = reinterpret_cast<int*>(16);
    *address = 1;
}

TEST(TavroFatalErrors, AccessViolationPrintsItsCodeAndExitsWithTwo) {
    EXPECT_EXIT(
        {
            enable_fatal_handling();
            write_to_unmapped_memory();
        },
        ExitedWithCode(2), StrEq(se_text(-1073741819)));
}

TEST(TavroFatalErrors, TerminationRequestPrintsItsTextAndExitsWithTwo) {
    EXPECT_EXIT(
        {
            enable_fatal_handling();
            std::terminate();
        },
        ExitedWithCode(2), StrEq(termination_text));
}

// The runtime calls std::terminate when an exception leaves a thread function. The join makes the
// child wait for that; destroying a thread that is still joinable would call std::terminate too
// and hide the case under test.
TEST(TavroFatalErrors, ExceptionEscapingAnotherThreadIsATerminationRequest) {
    EXPECT_EXIT(
        {
            enable_fatal_handling();
            std::thread([] { throw std::runtime_error("escaped"); }).join();
        },
        ExitedWithCode(2), StrEq(termination_text));
}

// Leaves through _Exit, so the declared result is never produced. _Exit need not flush streams,
// but stderr is unbuffered and the text still gets out.
long report_fault_to_host(MAIN_EXCEPTION_POINTERS* pointers) {
    std::fprintf(stderr, "host saw code %d from signal %d", pointers->exception_code, pointers->signal_number);
    std::_Exit(3);
}

void report_termination_to_host() {
    std::fputs("host terminates", stderr);
    std::_Exit(4);
}

// Exit codes 3 and 4 differ from the module's own 2, so the code alone shows that the host's
// callback ended the process. The expected signal 11 is SIGSEGV on Linux.
TEST(TavroFatalErrors, HostCallbacksDecideInsteadOfTheModule) {
    EXPECT_EXIT(
        {
            main_seh_callback.store(report_fault_to_host);
            enable_fatal_handling();
            write_to_unmapped_memory();
        },
        ExitedWithCode(3), StrEq("host saw code -1073741819 from signal 11"));
    EXPECT_EXIT(
        {
            main_terminator_callback.store(report_termination_to_host);
            enable_fatal_handling();
            std::terminate();
        },
        ExitedWithCode(4), StrEq("host terminates"));
}

// Setting the flag by hand plays the part of a first event already in progress. Both entry points
// are then called directly and must give the same text, in place of their usual one.
TEST(TavroFatalErrors, SecondFatalEventIsARecursiveTermination) {
    EXPECT_EXIT(
        {
            enable_fatal_handling();
            main_terminate_called(true);
            tavro_terminate_handler();
        },
        ExitedWithCode(2), StrEq("\n*** Internal Error: Recursive termination requested.\n"));
    EXPECT_EXIT(
        {
            enable_fatal_handling();
            main_terminate_called(true);
            tavro_fatal_structured_exception(nullptr);
        },
        ExitedWithCode(2), StrEq("\n*** Internal Error: Recursive termination requested.\n"));
}

// Needs no installed handlers, because the routine is called directly; the null pointer leaves it
// no code to report.
TEST(TavroFatalErrors, FaultWithoutDetailsHasCodeMinusOne) {
    EXPECT_EXIT(tavro_fatal_structured_exception(nullptr), ExitedWithCode(2), StrEq(se_text(-1)));
}

void throw_from_host_callback() { throw std::runtime_error("host callback failed"); }

// The exception leaves the host callback in the middle of the termination. The exit code stays 2,
// and the failure text is all that is printed.
TEST(TavroFatalErrors, FailureInsideTheRoutineStillEndsTheProcess) {
    EXPECT_EXIT(
        {
            main_terminator_callback.store(throw_from_host_callback);
            enable_fatal_handling();
            std::terminate();
        },
        ExitedWithCode(2), StrEq("\n*** Fatal Error: Failed to complete termination procedures\n"));
}

// While a termination is under way the module leaves a fault alone: it ends the process the way
// it would without the module.
TEST(TavroFatalErrors, FaultDuringATerminationTakesItsNormalCourse) {
    // The predicate accepts any end except a normal exit with code 2. A child killed by the signal
    // makes WIFEXITED false and passes.
    EXPECT_EXIT(
        {
            enable_fatal_handling();
            main_terminate_called(true);
            write_to_unmapped_memory();
        },
        [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 2); }, Not(HasSubstr("Fatal error")));
}

// A null new action makes sigaction a pure query. Just the handler addresses are compared, not the
// flags or the mask.
bool same_actions(int signal_number, const struct sigaction& before) {
    struct sigaction now = {};
    sigaction(signal_number, nullptr, &now);
    return now.sa_sigaction == before.sa_sigaction;
}

TEST(TavroFatalErrors, NothingIsInstalledWhileTheHostsHandlingIsOff) {
    struct sigaction before = {};
    sigaction(SIGSEGV, nullptr, &before);
    const std::terminate_handler terminate_before = std::get_terminate();
    main_set_eh_enabled(false);
    tavro_install_fatal_handlers();
    EXPECT_TRUE(same_actions(SIGSEGV, before));
    EXPECT_EQ(std::get_terminate(), terminate_before);
}

// Installs in the test process itself, so the removal also matters for the tests that follow. The
// checks in the middle show that the handlers really changed; without them the final comparison
// would pass even if nothing had been installed. The handling flag stays on afterwards.
TEST(TavroFatalErrors, RemovingPutsThePreviousHandlersBack) {
    struct sigaction before = {};
    sigaction(SIGFPE, nullptr, &before);
    const std::terminate_handler terminate_before = std::get_terminate();
    enable_fatal_handling();
    EXPECT_EQ(std::get_terminate(), &tavro_terminate_handler);
    EXPECT_FALSE(same_actions(SIGFPE, before));
    tavro_remove_fatal_handlers();
    EXPECT_TRUE(same_actions(SIGFPE, before));
    EXPECT_EQ(std::get_terminate(), terminate_before);
}

bool succeeding_notification() { return true; }
bool failing_notification() { return false; }
bool throwing_notification() { throw std::runtime_error("initialiser failed"); }
void returning_terminator() { std::fputs("host callback returned", stderr); }

TEST(TavroLibraryEntry, ReportsTheNotificationsResult) {
    // The result must pass through unchanged whether handling is on or off.
    for (bool handling : {false, true}) {
        main_set_eh_enabled(handling);
        EXPECT_TRUE(tavro_library_entry(succeeding_notification));
        EXPECT_FALSE(tavro_library_entry(failing_notification));
    }
}

// Only the flag is set here and no handlers are installed by the test, so the entry function
// itself must bring the exception to the module's handler.
TEST(TavroLibraryEntry, EscapedExceptionReachesTheTerminateHandler) {
    EXPECT_EXIT(
        {
            main_set_eh_enabled(true);
            tavro_library_entry(throwing_notification);
        },
        ExitedWithCode(2), StrEq(termination_text));
}

// When the host's terminator callback returns, the notification did not complete: it must not
// be reported as a good load.
TEST(TavroLibraryEntry, EscapedExceptionIsAFailureWhenTheHostCallbackReturns) {
    EXPECT_EXIT(
        {
            main_set_eh_enabled(true);
            main_terminator_callback.store(returning_terminator);
            std::_Exit(tavro_library_entry(throwing_notification) ? 1 : 0);
        },
        ExitedWithCode(0), StrEq("host callback returned"));
}

}  // namespace
