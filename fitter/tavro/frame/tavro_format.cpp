/*
 * Catches whatever fmt throws and turns it into a false result; the report then shows which
 * argument is at fault.
 */
#include "frame/tavro_format.h"

namespace {
constexpr const char* UNPRINTABLE = "(unprintable)";
}

bool tavro_try_sprintf(std::string& out, fmt::string_view format, fmt::printf_args args) {
    try {
        out = fmt::vsprintf(format, args);
        return true;
    } catch (...) {
        out = UNPRINTABLE;
        return false;
    }
}

bool tavro_try_format(std::string& out, fmt::string_view format, fmt::format_args args) {
    try {
        out = fmt::vformat(format, args);
        return true;
    } catch (...) {
        out = UNPRINTABLE;
        return false;
    }
}

void tavro_format_error_report(std::string& out, fmt::string_view format, size_t arg_count,
                               fmt::format_args args) {
    // The failed format goes in as an argument, so its own braces are printed and not parsed.
    out = fmt::format("ERROR: args not compatible with format string\nformat: {}\n", format);
    for (size_t i = 0; i < arg_count; ++i) {
        out += fmt::format("arg[{}]: ", i);
        // For i = 2 this gives "{2}", as printf formatting leaves braces alone; vformat then picks
        // that argument by index.
        const std::string one_arg = fmt::sprintf("{%d}\n", static_cast<int>(i));
        try {
            out += fmt::vformat(one_arg, args);
        } catch (...) {
            out += "(unprintable)\n";
        }
    }
}
