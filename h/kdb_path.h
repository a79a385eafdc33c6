#pragma once
// Database path components.
#include <string>

// True for a decimal number without leading zeros ("0" is one). Only the bytes '0' to '9' are
// digits, whatever the byte's sign as a char.
inline bool kdb_path_is_numeric(const std::string& component) {
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    if (component.empty()) return false;
    if (component.size() == 1) return is_digit(component[0]);
    for (char c : component) {
        if (!is_digit(c)) return false;
    }
    return component[0] != '0';
}
