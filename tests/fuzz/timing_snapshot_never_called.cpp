// What the timing netlist's sources name but the snapshot reader and its seed never call: the
// device manager's loaded timing model (only the default timing model asks for it), which would
// bring the whole device in.
#include "ddb/ddb_dmgr.h"

#include <cstdlib>

DEV_TIMING_MODEL_ENUM DMGR_UTILITY::get_loaded_timing_model_enum(int) { std::abort(); }
