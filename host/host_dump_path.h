#pragma once
// Where the module's debug dumps go: the output folder (the current folder without one) and a file
// name made of the design's name. The design's name comes from the input, so only letters, digits,
// '_' and '-' are kept in it (any other character becomes '_'); it can name no other folder.
#include <optional>
#include <string>

std::string host_dump_path_base(const std::optional<std::string>& out_dir, const std::string& design_name);
// The design's name made safe for a file name, as above ("top" when nothing is left).
std::string host_design_file_name(const std::string& design_name);

// File names are made of the design's name and a suffix of the run's files (".fit.rpt",
// ".fit_sta.rpt", a temporary name's ".tmp<process>_<n>", ...), and a file system takes names of
// at most 255 bytes: the name may have at most HOST_DESIGN_FILE_NAME_LIMIT characters. Empty when
// it fits, else the error naming the design and the limit.
inline constexpr size_t HOST_DESIGN_FILE_NAME_LIMIT = 200;
std::string host_dump_name_fault(const std::string& design_name);
