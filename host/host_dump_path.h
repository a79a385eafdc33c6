#pragma once
// Where the module's debug dumps go: the output folder (the current folder without one) and a file
// name made of the design's name. The design's name comes from the input, so only letters, digits,
// '_' and '-' are kept in it (any other character becomes '_'); it can name no other folder.
#include <optional>
#include <string>

std::string host_dump_path_base(const std::optional<std::string>& out_dir, const std::string& design_name);
// The design's name made safe for a file name, as above ("top" when nothing is left).
std::string host_design_file_name(const std::string& design_name);
