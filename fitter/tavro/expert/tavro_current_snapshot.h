#pragma once
// The current snapshot of the design database, which tells the retime, fast-forward and finalize
// stages apart.
#include "khd_enum_sys.h"

// The name in the current-snapshot record of the design's database state, parsed (an empty or
// unknown name is an internal error). Internal error "design" without a design.
KHD_SNAPSHOT current_snapshot();
