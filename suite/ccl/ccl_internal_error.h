#pragma once
// Internal errors raised by the suite's own libraries: the sink's report with the library's tag,
// then its stop. Control never comes back.
#include "ccl/ccl_msg.h"

[[noreturn]] inline void ccl_internal_error(const char* module, const char* condition, const char* file, int line) {
    MSG_INTERNAL_ERROR::report(condition, module, file, line);
    MSG_INTERNAL_ERROR::stop();
}

#define CCL_ASSERT(module, condition)                                              \
    do {                                                                           \
        if (!(condition)) ccl_internal_error((module), #condition, __FILE__, __LINE__); \
    } while (false)
