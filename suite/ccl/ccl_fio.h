#pragma once
// Paths and the file system. Paths are UTF-8 std::filesystem paths; a "full" path is absolute
// and lexically normal (no "." or ".." parts). No function here throws: failures are results (only
// a writer handed to fio_write_whole_file may throw, through it).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

// The full path of a file name, relative names taken from the current directory; an empty or
// null name gives the empty path (which no open succeeds on).
std::filesystem::path fio_get_unc_full_path(const char* path);

// Why the path cannot be read as an input file: empty when it names a regular file that may be
// read (a link is followed); otherwise "it does not exist", "it is a folder", "it is not a
// regular file" (a pipe, a device, a socket) or "it cannot be read: <the system's reason>". Opens
// nothing, so a named pipe never blocks the caller.
std::string fio_input_file_fault(const std::filesystem::path& path);
// The same for a file of settings (INI options, assignments), which also may hold at most
// FIO_MAX_SETTINGS_FILE_BYTES: "it is larger than 64 MiB" beyond that.
inline constexpr uintmax_t FIO_MAX_SETTINGS_FILE_BYTES = uintmax_t(64) << 20;
std::string fio_settings_file_fault(const std::filesystem::path& path);

// Writes a file whole or not at all. The text goes to a new temporary file beside the final one
// (created exclusively, so it never follows a link); every write, the flush and the close are
// checked; then the temporary file is renamed over the final name. On any failure the temporary
// file is removed and a file already at the final name is left as it was. A final name that is
// a folder, a device or a pipe is never replaced. Returns the empty text on success, else the
// reason ("it is a folder", "it is not a regular file", or the system's text). An exception of
// the writer removes the temporary file and goes on to the caller.
using FIO_WRITER = std::function<void(std::ostream&)>;
std::string fio_write_whole_file(const std::filesystem::path& path, const FIO_WRITER& write);

// Appends the bytes to a regular file (made when missing); on a failed write the file is cut back
// to its length before, so it never holds part of the bytes. Returns the reason on failure, as
// fio_write_whole_file does; a pipe or a device is never opened.
std::string fio_append_to_file(const std::filesystem::path& path, std::string_view bytes);
// Posts the warning "Cannot write file <path>: <reason>" for a file of the suite's that was not
// written.
void fio_post_not_written(const std::string& path, const std::string& reason);

// Lines of outside text files, each at most FIO_MAX_LINE_BYTES long, so that a file without line
// ends cannot take the memory. fio_read_line reads the next line without its "\n" into `line`:
// READ, END when nothing is left, TOO_LONG when the line is longer than `limit` (the stream is
// then left failed and `line` holds the first `limit` bytes).
inline constexpr size_t FIO_MAX_LINE_BYTES = size_t(1) << 20;
enum class FIO_LINE { READ, END, TOO_LONG };
FIO_LINE fio_read_line(std::istream& in, std::string& line, size_t limit = FIO_MAX_LINE_BYTES);

class FIO_PATH {
public:
    FIO_PATH() = default;
    explicit FIO_PATH(std::string_view text) : m_path(text) {}

    // Makes a relative path absolute against `base` (itself taken from the current directory
    // when relative; the current directory when empty). False when the current directory cannot
    // be read; the path is then unchanged.
    bool become_absolute(std::string_view base);
    // The path as text, lexically normal, with "/" separators.
    std::string fullpath() const;

private:
    std::filesystem::path m_path;
};

class FIO_FILE_SYSTEM {
public:
    using PATH = std::filesystem::path;
    using FILTER = std::function<bool(const PATH&)>;

    static bool exists(const PATH& path);
    // Makes the directory and any missing parents; true when the directory exists afterwards.
    static bool create(const PATH& path);
    // Makes one directory whose parent exists; true when the directory exists afterwards.
    static bool mkdir(const PATH& path);
    static FILE* fopen(const PATH& path, const char* mode);  // null when it cannot be opened
    // Removes the path and everything below it, or with a filter only the files below it that
    // the filter accepts. Symbolic links are removed, never followed. `removed_count` (when
    // given) receives the number of entries removed (0 on failure). False for an empty path or
    // on any error.
    static bool remove_recursively(const PATH& path, const FILTER& filter = {}, int* removed_count = nullptr);
};
