#pragma once
// What the host prints while the module runs: posted messages ("Error (ID): text", sub-messages
// indented), debug lines when debug output is on, and internal errors (condition, module, file
// and line), which it counts. An internal error's stop ends the process with exit status 3.
#include <string>

struct MSG_RECORD;

void host_install_console();
// The internal errors reported so far (those that let the compile go on included).
int host_internal_error_count();
// A posted message as printed: "Error (ID): text", then its sub-messages indented, one a line.
std::string host_message_text(const MSG_RECORD& message);
