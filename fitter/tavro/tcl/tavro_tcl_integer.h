#pragma once
// Integers typed as Tcl option values, read the way the C library's strtol reads a decimal: white
// space, a sign, then digits; text after the digits is left over.
#include <cstdint>
#include <string_view>

struct TAVRO_TCL_LEADING_INTEGER {
    bool has_digits = false;
    bool fits_int32 = false;
    bool is_whole_text = false;  // nothing before or after the number
    int32_t value = 0;           // when it has digits that fit
};

TAVRO_TCL_LEADING_INTEGER tavro_tcl_leading_integer(std::string_view text);

// The leading integer as std::stoi gives it: std::invalid_argument "invalid stoi argument" without
// digits, std::out_of_range "stoi argument out of range" beyond 32 bits.
int tavro_tcl_stoi(std::string_view text);
