#pragma once
// The route-stage operations that the host calls: a class of static operations without data,
// exported with the module's interface.
#include "tavro_exports.h"

class TAVRO_EXPORT TAVRO_POSTROUTE_OPS {
public:
    TAVRO_POSTROUTE_OPS() = default;
    TAVRO_POSTROUTE_OPS(const TAVRO_POSTROUTE_OPS&) = default;
    TAVRO_POSTROUTE_OPS(TAVRO_POSTROUTE_OPS&&) = default;
    // Nothing to assign: the class has no data.
    TAVRO_POSTROUTE_OPS& operator=(const TAVRO_POSTROUTE_OPS&);
    TAVRO_POSTROUTE_OPS& operator=(TAVRO_POSTROUTE_OPS&&);

    // Whether the host should place zipi registers along routed connections: never under
    // constrained repopulation; always unless the router repopulates for retiming; otherwise as
    // INI vpr_use_vcm_repop (default on) says.
    static bool is_vcm_zipi_repop_enabled();
    // Makes the current compile the base of the next incremental recompile.
    static void reset_rapid_recompile_to_current();
};
