/*
 * Connects the module's message system to the host's output through listeners that
 * host_install_console registers. Posted messages and debug lines go to host_out, internal errors
 * to host_err. Reporting an internal error and stopping for it are separate callbacks, so a report
 * alone lets the compile go on.
 */
#include "host_console.h"

#include "ccl/ccl_msg.h"
#include "host_output.h"

#include <fmt/format.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int INTERNAL_ERROR_EXIT_STATUS = 3;

// Atomic, so that reports from several threads at once are not lost from the count.
std::atomic<int> internal_errors{0};

// Ends the compile without running the module's unload steps on a state it gave up on.
[[noreturn]] void stop_compile(const MSG_INTERNAL_ERROR_ABORT&) {
    host_err("The compile stops after the internal error.\n");
    // Unlike exit, _Exit runs no static destructors and no atexit handlers.
    std::_Exit(INTERNAL_ERROR_EXIT_STATUS);
}

// Appends depth first, four more spaces a level: a sub-message of a sub-message starts at column
// 8.
void append_message_text(const MSG_RECORD& message, const std::string& indent, std::string& text) {
    text += fmt::format("{}{} ({}): {}\n", indent, msg_severity_name(message.severity), message.id, message.text);
    for (const MSG_RECORD& sub : message.sub_messages) append_message_text(sub, indent + "    ", text);
}

}  // namespace

std::string host_message_text(const MSG_RECORD& message) {
    std::string text;
    append_message_text(message, "", text);
    return text;
}

int host_internal_error_count() { return internal_errors; }

void host_install_console() {
    msg_set_post_listener([](const MSG_RECORD& message) {
        host_out(host_message_text(message));
    });
    msg_set_debug_listener([](const MSG_DEBUG_LINE& line) { host_out(fmt::format("Debug ({}): {}\n", line.module, line.text)); });
    MSG_INTERNAL_ERROR::set_report_listener([](const MSG_INTERNAL_ERROR_ABORT& report) {
        ++internal_errors;
        host_err(fmt::format("Internal Error: {}\n    Module: {}, File: {}, Line: {}\n", report.condition, report.module,
                             report.file, report.line));
    });
    MSG_INTERNAL_ERROR::set_stop_handler(stop_compile);
}
