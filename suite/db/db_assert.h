#pragma once
// Broken invariants of the database libraries: the internal-error sink's report under the
// library's tag, then its stop. Control never comes back.
#include "ccl/ccl_msg.h"

[[noreturn]] inline void db_internal_error(const char* condition, const char* file, int line) {
    MSG_INTERNAL_ERROR::report(condition, "DB", file, line);
    MSG_INTERNAL_ERROR::stop();
}

#define DB_ASSERT(condition)                                                   \
    do {                                                                       \
        if (!(condition)) db_internal_error(#condition, __FILE__, __LINE__);   \
    } while (false)
