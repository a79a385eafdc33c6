/*
 * Maps a design name to a file name one character for one, puts the output folder before it and
 * checks its length.
 */
#include "host_dump_path.h"

#include "ccl/ccl_msg_echo.h"

#include <filesystem>

std::string host_design_file_name(const std::string& design_name) {
    std::string name;
    for (char c : design_name) {
        // Explicit ranges keep the result independent of the locale. Different names can meet in
        // one file name: "a.b" and "a|b" both give "a_b".
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        name += kept ? c : '_';
    }
    // Only an empty name gets here empty, since refused characters are replaced, not dropped:
    // "..." gives "___".
    return name.empty() ? "top" : name;
}

std::string host_dump_path_base(const std::optional<std::string>& out_dir, const std::string& design_name) {
    const std::string name = host_design_file_name(design_name);
    return out_dir ? (std::filesystem::path(*out_dir) / name).string() : name;
}

std::string host_dump_name_fault(const std::string& design_name) {
    // A name of 200 characters passes and one of 201 is refused.
    if (host_design_file_name(design_name).size() <= HOST_DESIGN_FILE_NAME_LIMIT) return {};
    return "the design name " + msg_echo(design_name) + " is too long to name the output files (" +
           std::to_string(design_name.size()) + " characters; at most " + std::to_string(HOST_DESIGN_FILE_NAME_LIMIT) + ")";
}
