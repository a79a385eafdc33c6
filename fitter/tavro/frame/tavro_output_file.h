#pragma once
// Output files written whole or not at all. The text goes to a new temporary file beside the
// final one; every write, the flush and the close are checked; then the temporary file is renamed
// over the final name. On any failure the temporary file is removed, a file already at the final
// name is left as it was, and the warning "Cannot write file <path>: <reason>" is posted. A final
// name that is a folder, a device or a pipe is never replaced. Relative paths are taken from the
// current folder.
#include <functional>
#include <iosfwd>
#include <string>

using TAVRO_OUTPUT_WRITER = std::function<void(std::ostream&)>;

// True when the file was written.
bool tavro_write_output_file(const std::string& path, const TAVRO_OUTPUT_WRITER& write);
