#pragma once
// The files of the state archive, printer and dumps: the one place that opens them, and the check
// after writing. A file that could not be opened or written is reported by a debug line naming it
// (level 2); nothing else happens, as the files are diagnostics and test aids.
#include <iosfwd>
#include <memory>
#include <string>

// An output file (binary or text) opened for writing from the start.
std::unique_ptr<std::ostream> tavro_open_output_file(const char* path, bool binary);
// A binary input file; null when it cannot be opened.
std::unique_ptr<std::istream> tavro_open_input_file(const char* path);

// Flushes the stream and reports a failure to open or write it; true when everything was written.
bool tavro_check_written(std::ostream& stream, const std::string& path);
