#pragma once
// Partition blackboxing: the module-wide active flag and what the stage driver calls. The host's
// entry points are in tavro_rudi_exports.h.
#include "tavro_rudi_exports.h"

// True from a successful initialisation until the restore at the "final" snapshot.
bool tavro_rudi_active();
void rudi_set_active(bool active);
// Copies the chip routing into the partitions' routing models.
void rudi_push_routing_to_partitions();
// The end of a blackboxed run in finalize: restores the full contents, re-creates the
// partial-reconfiguration utility and checks the restored netlist's legality.
void tavro_rudi_finish();
