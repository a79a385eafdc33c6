#pragma once
// Paths and the file system. Paths are UTF-8 std::filesystem paths; a "full" path is absolute
// and lexically normal (no "." or ".." parts). No function here throws: failures are results.
#include <cstdio>
#include <filesystem>
#include <functional>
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
