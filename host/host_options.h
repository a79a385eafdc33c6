#pragma once
// The command line of kormund_fit. Parsing only reads the arguments; nothing is opened or
// changed until the options are used.
#include <optional>
#include <string>
#include <vector>

// The base family compiled when --family is not given.
inline constexpr int HOST_DEFAULT_FAMILY = 52;

struct HOST_OPTIONS {
    std::string design = "builtin";         // a built-in design name or a design file
    std::optional<int> family;              // base family code
    std::vector<std::string> ini_assignments;  // NAME=VALUE, in command-line order
    std::optional<std::string> ini_file;
    std::vector<std::string> assignments;   // VARIABLE=VALUE[@INSTANCE], in command-line order
    std::optional<std::string> assignment_file;
    std::optional<std::string> out_dir;
    std::optional<std::string> tcl_file;
    std::vector<std::string> stages;        // empty: every stage
    bool help = false;
};

// False with a message naming the bad argument.
bool host_parse_options(int argc, const char* const* argv, HOST_OPTIONS& options, std::string& error);

std::string host_usage();
