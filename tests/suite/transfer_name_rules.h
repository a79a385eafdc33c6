#pragma once
// The names the periphery-core transfer placement accepts for the LAB element a chain ends at:
// a LEIM of the family's four transfer flavours (P2C), a LAB output numbered below 20 (C2P).
#include <cstdlib>
#include <string>

inline bool p2c_leim_name_accepted(int base_family, const std::string& name) {
    const auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
    if (base_family == 52) return has("LEIME0") || has("LEIME1") || has("LEIMF0") || has("LEIMF1");
    if (base_family == 50 || base_family == 29) return has("LEIME") || has("LEIMF") || has("LEIMA") || has("LEIMB");
    return false;
}

inline bool c2p_lab_output_name_accepted(const std::string& name) {
    const size_t open = name.find('[');
    return name.find("LABOUT") != std::string::npos && open != std::string::npos &&
           std::atoi(name.c_str() + open + 1) < 20;
}
