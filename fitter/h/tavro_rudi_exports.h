#pragma once
// The partition-blackboxing entry points that the host calls around a compile: initialise after
// the module's initialisation, switch between the reduced and the full contents at will, shut down
// before the module's shutdown.
#include "ddb/ddb_dev_family.h"
#include "khd_enum_sys.h"
#include "tavro_exports.h"

// Chooses the partitions and blackboxes them. False only when committed intermediate snapshots
// forbid it (with an error posted); true whether it activated or not. The snapshot is not read.
TAVRO_EXPORT bool tavro_rudi_initialize(KHD_ENUM_IMPL<KHD_SNAPSHOT_BASE> snapshot, bool split_fit, bool fast_forward,
                                        DEV_FAMILY_ENUM family);
TAVRO_EXPORT bool tavro_rudi_is_active();
// While active: every blackboxed partition shows its reduced contents.
TAVRO_EXPORT void tavro_rudi_empty_state();
// While active: every blackboxed partition shows its full contents; at the "final" snapshot this
// also refreshes the design's databases and ends the blackboxing.
TAVRO_EXPORT void tavro_rudi_restore_state();
// Removes the reduced states and ends the blackboxing.
TAVRO_EXPORT void tavro_rudi_shutdown();
