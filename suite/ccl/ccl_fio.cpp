/*
 * Wraps std::filesystem and a few C calls so that failures come back as results instead of
 * exceptions. The fault functions build on each other: the settings check runs the input check
 * first and adds a size limit. FIO_PATH keeps the path as given and normalizes only when it is
 * turned into text, while the static file system calls hold no state between them.
 */
#include "ccl/ccl_fio.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Absolute and lexically normal; empty when the current directory cannot be read.
fs::path full_path(const fs::path& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    return error ? fs::path() : absolute.lexically_normal();
}

int remove_filtered_files(const fs::path& top, const FIO_FILE_SYSTEM::FILTER& filter, std::error_code& error) {
    // Paths are gathered before anything is deleted, because removing entries during the walk
    // could change what the iterator still visits. Directories are not offered to the filter, so
    // they stay even when emptied.
    std::vector<fs::path> chosen;
    for (fs::recursive_directory_iterator it(top, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_directory(error) && filter(it->path())) chosen.push_back(it->path());
    }
    int removed = 0;
    for (const fs::path& file : chosen) {
        // The first failure ends the removal; files deleted before it stay deleted.
        if (error) break;
        removed += fs::remove(file, error) ? 1 : 0;
    }
    return removed;
}

}  // namespace

fs::path fio_get_unc_full_path(const char* path) {
    if (path == nullptr || *path == '\0') return {};
    return full_path(path);
}

std::string fio_input_file_fault(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // Tested before the error code, since a missing file may set that too and would then get the
    // wrong reason.
    if (status.type() == fs::file_type::not_found) return "it does not exist";
    if (error) return "it cannot be read: " + error.message();
    if (fs::is_directory(status)) return "it is a folder";
    if (!fs::is_regular_file(status)) return "it is not a regular file";
    if (::access(path.c_str(), R_OK) != 0) return "it cannot be read: " + std::generic_category().message(errno);
    return {};
}

std::string fio_settings_file_fault(const fs::path& path) {
    if (std::string fault = fio_input_file_fault(path); !fault.empty()) return fault;
    std::error_code error;
    // On failure file_size returns the largest uintmax_t, which exceeds the limit, so the error
    // must be ruled out too. A file of exactly 64 MiB passes.
    if (fs::file_size(path, error) > FIO_MAX_SETTINGS_FILE_BYTES && !error)
        return "it is larger than " + std::to_string(FIO_MAX_SETTINGS_FILE_BYTES >> 20) + " MiB";
    return {};
}

bool FIO_PATH::become_absolute(std::string_view base) {
    if (m_path.is_absolute()) return true;
    const fs::path anchor = full_path(base.empty() ? fs::path(".") : fs::path(base));
    if (anchor.empty()) return false;
    // The join is left unnormalized: base "/work" with "../a" stores "/work/../a", which
    // fullpath() gives as "/a".
    m_path = anchor / m_path;
    return true;
}

std::string FIO_PATH::fullpath() const {
    std::string text = m_path.lexically_normal().generic_string();
    // The length test keeps the root "/" intact.
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool FIO_FILE_SYSTEM::exists(const PATH& path) {
    std::error_code error;
    return fs::exists(path, error);
}

bool FIO_FILE_SYSTEM::create(const PATH& path) {
    std::error_code error;
    fs::create_directories(path, error);
    // create_directories returns false for a folder that already exists, so the outcome is read
    // from the folder itself.
    return !error && fs::is_directory(path, error);
}

bool FIO_FILE_SYSTEM::mkdir(const PATH& path) {
    std::error_code error;
    fs::create_directory(path, error);
    return !error && fs::is_directory(path, error);
}

FILE* FIO_FILE_SYSTEM::fopen(const PATH& path, const char* mode) {
    if (path.empty() || mode == nullptr) return nullptr;
    return std::fopen(path.c_str(), mode);
}

bool FIO_FILE_SYSTEM::remove_recursively(const PATH& path, const FILTER& filter, int* removed_count) {
    if (removed_count) *removed_count = 0;
    if (path.empty()) return false;
    std::error_code error;
    const auto removed = filter ? remove_filtered_files(path, filter, error)
                                : static_cast<int>(fs::remove_all(path, error));
    // remove_all returns the largest uintmax_t on failure, so its result counts only without an
    // error. A missing path succeeds with 0 here, but fails when a filter is given.
    if (removed_count && !error) *removed_count = removed;
    return !error;
}
