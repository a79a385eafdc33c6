#pragma once
// The module's internal error: the suite sink's report with the module tag, then its stop.
// Control never comes back. Sources name themselves as "fitter/tavro/<file>" or "h/<header>"
// (without extension) through TAVRO_SOURCE_FILE.
#include "ccl/ccl_msg.h"

#include <cstddef>

inline constexpr const char* TAVRO_MODULE_TAG = "TAVRO";

[[noreturn]] inline void tavro_internal_error(const char* condition, const char* file, int line) {
    MSG_INTERNAL_ERROR::report(condition, TAVRO_MODULE_TAG, file, line);
    MSG_INTERNAL_ERROR::stop();
}

// A source path without its extension, computed at compile time.
template <size_t N>
struct TAVRO_SOURCE_NAME {
    char text[N]{};
    consteval TAVRO_SOURCE_NAME(const char (&path)[N]) {
        size_t end = N - 1;
        for (size_t i = N - 1; i-- > 0;) {
            if (path[i] == '/') break;
            if (path[i] == '.') {
                end = i;
                break;
            }
        }
        for (size_t i = 0; i < end; ++i) text[i] = path[i];
    }
};

#define TAVRO_SOURCE_FILE                                                      \
    ([]() -> const char* {                                                     \
        static constexpr TAVRO_SOURCE_NAME tavro_source_name(__FILE__);        \
        return tavro_source_name.text;                                         \
    }())

// Internal error with the asserted expression as its condition text.
#define TAVRO_ASSERT(condition)                                                \
    do {                                                                       \
        if (!(condition)) tavro_internal_error(#condition, TAVRO_SOURCE_FILE, __LINE__); \
    } while (false)

#define TAVRO_INTERNAL_ERROR(text) tavro_internal_error((text), TAVRO_SOURCE_FILE, __LINE__)
