#pragma once
// Text formatting that never throws: a format that does not fit its arguments yields a readable
// report in place of the text. printf-style formats go through fmt's printf engine, "{}" formats
// through fmt::vformat.
#include <fmt/format.h>
#include <fmt/printf.h>

#include <cstring>
#include <string>

// Formats into `out` (assigned); on any exception `out` becomes "(unprintable)" and the result is
// false.
bool tavro_try_sprintf(std::string& out, fmt::string_view format, fmt::printf_args args);
bool tavro_try_format(std::string& out, fmt::string_view format, fmt::format_args args);

// Replaces `out` with the report of a format that failed: the format and each argument alone.
void tavro_format_error_report(std::string& out, fmt::string_view format, size_t arg_count,
                               fmt::format_args args);

// The format as a view; the arguments only let the call site's printf check see them.
template <typename... ARGS>
fmt::string_view tavro_printf_format_view(const char* format, const ARGS&...) {
    return {format, std::strlen(format)};
}

// printf-style formatting with the error report as the text of a failed format.
template <typename... ARGS>
std::string tavro_format(const char* format, const ARGS&... args) {
    std::string out;
    const fmt::string_view view = tavro_printf_format_view(format, args...);
    if (!tavro_try_sprintf(out, view, fmt::make_printf_args(args...)))
        tavro_format_error_report(out, view, sizeof...(ARGS), fmt::make_format_args(args...));
    return out;
}

// The same for "{}" formats.
template <typename... ARGS>
std::string tavro_format_braces(const char* format, const ARGS&... args) {
    std::string out;
    const fmt::string_view view{format, std::strlen(format)};
    if (!tavro_try_format(out, view, fmt::make_format_args(args...)))
        tavro_format_error_report(out, view, sizeof...(ARGS), fmt::make_format_args(args...));
    return out;
}
