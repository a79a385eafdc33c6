#pragma once
// The files of the state archive and the test-option dumps that are not written through the
// module's whole-file writer: the input file of the archive, and the check after writing a
// compressed dump (a failure is reported by a debug line naming the file, level 2, as the dumps
// are test aids).
#include <iosfwd>
#include <memory>
#include <string>

// A binary input file; null when it cannot be opened.
std::unique_ptr<std::istream> tavro_open_input_file(const char* path);

// Flushes the stream and reports a failure to open or write it; true when everything was written.
bool tavro_check_written(std::ostream& stream, const std::string& path);
