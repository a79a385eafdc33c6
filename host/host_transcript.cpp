/*
 * Prints result lines at once and keeps them, without the added newline, in a list that only
 * grows.
 */
#include "host_transcript.h"

#include "host_output.h"

namespace {
// The list is built on first use.
std::vector<std::string>& printed_lines() {
    static std::vector<std::string> lines;
    return lines;
}
}  // namespace

void host_print_line(const std::string& line) {
    host_out(line + '\n');
    printed_lines().push_back(line);
}

const std::vector<std::string>& host_printed_lines() { return printed_lines(); }
