#pragma once
// The host's own result lines (each stage's progress line, the closing timing summary, the run's
// summary): printed on standard output and kept in order for the compile report.
#include <string>
#include <vector>

void host_print_line(const std::string& line);
const std::vector<std::string>& host_printed_lines();
