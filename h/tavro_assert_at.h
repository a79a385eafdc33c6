#pragma once
// An assertion of the module's headers that reports a fixed source line: the walks and accessors
// over the suite's databases name the line their callers know, whatever the header's layout.
#include "tavro_internal_error.h"

#define TAVRO_ASSERT_AT(condition, line)                                       \
    do {                                                                       \
        if (!(condition)) tavro_internal_error(#condition, TAVRO_SOURCE_FILE, (line)); \
    } while (false)
