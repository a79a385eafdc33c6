#pragma once
// The late timing fix-ups' record that the timing netlist of the final snapshot was written
// already (set by the parasitic hold fixing when the route fix-up gave up; cleared by finalize).
#include "tavro_exports.h"

class TAVRO_EXPORT TAVRO_FINALIZE_PARASITICS {
public:
    static bool has_written_out_tdb;
};
