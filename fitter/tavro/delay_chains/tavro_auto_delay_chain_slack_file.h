#pragma once
// The optimiser's optional edge-slack file "tavro_auto_dc.in": lines of six whitespace-separated
// tokens (source name, destination name, four slack tokens, each an int32 or "x" for no slack);
// a line starting with '-' is a comment. Token (a, b) is the third plus 2a + b.
#include <cstdint>
#include <istream>
#include <optional>
#include <string>

inline constexpr const char* TAVRO_AUTO_DC_SLACK_FILE = "tavro_auto_dc.in";

// The slack token (a, b) of the first line that names the source and destination;
// TAVRO_NO_REQUIREMENT for "x". Lines longer than 1023 characters, with fewer than six tokens, a
// name above 255 or a slack token above 63 characters, or an addressed token that is neither "x"
// nor an int32 are skipped. None when no line matches.
std::optional<int32_t> tavro_read_edge_slack(std::istream& in, const std::string& source, const std::string& destination,
                                            int a, int b);
