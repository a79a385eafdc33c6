#pragma once
// The host's standard output and error. Writes never throw: a failed write (a full disk, a closed
// pipe) is kept, so that the run can end with the reason instead of an abort or a silent loss.
// A standard stream that is not open at start-up gets /dev/null, so no file the run opens can
// take its place.
#include <string>
#include <string_view>

// Opens /dev/null on each standard stream that is closed; empty when standard output was open,
// else "the standard output is closed".
std::string host_open_standard_streams();
void host_out(std::string_view text);
// "kormund_fit: <text>" and a line end, on standard error.
void host_error_line(std::string_view text);
void host_err(std::string_view text);
// Flushes standard output; empty when everything printed on it was written, else
// "cannot write the standard output: <reason>".
std::string host_standard_output_fault();
