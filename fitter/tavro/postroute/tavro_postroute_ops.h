#pragma once
// The route-stage operations that the host calls: a class of static operations without data,
// exported with the module's interface.
#include "postroute/tavro_zipi_repop_chains.h"
#include "tavro_exports.h"

#include <utility>
#include <vector>

class CDB_ATOM_ITERM;

// A routed sink terminal with the root node of its chain of wanted register locations.
using TAVRO_ROUTED_SINKS = std::vector<std::pair<CDB_ATOM_ITERM*, int>>;

class TAVRO_EXPORT TAVRO_POSTROUTE_OPS {
public:
    TAVRO_POSTROUTE_OPS() = default;
    TAVRO_POSTROUTE_OPS(const TAVRO_POSTROUTE_OPS&) = default;
    TAVRO_POSTROUTE_OPS(TAVRO_POSTROUTE_OPS&&) = default;
    // Nothing to assign: the class has no data.
    TAVRO_POSTROUTE_OPS& operator=(const TAVRO_POSTROUTE_OPS&);
    TAVRO_POSTROUTE_OPS& operator=(TAVRO_POSTROUTE_OPS&&);

    // The operations around the host's own routing: repopulation for retiming (only when the flag
    // is false; its result is the answer, true otherwise), then programmable clock skew, automatic
    // delay chains, I/O current strengths, PLL delay chains, register power-up and transmit
    // deskew, whose results do not count.
    static bool run_route_stage_ops(bool flag);
    // Places the zipi registers in front of each routed sink at the locations of its chain in the
    // forest, through the change manager; on the Halvik family also re-routes unrouted zipi clock
    // inputs of preserved partitions. True when every placement and the implementation succeeded.
    // Host input that names a node outside the forest, a cyclic chain, a null sink or a chain
    // longer than the registers in front of its sink gives false (with a debug line) and changes
    // nothing.
    static bool run_vcm_zipi_repop(const TAVRO_ZIPI_FOREST& forest, const TAVRO_ROUTED_SINKS& sinks);
    // Whether the host should place zipi registers along routed connections: never under
    // constrained repopulation; always unless the router repopulates for retiming; otherwise as
    // INI vpr_use_vcm_repop (default on) says.
    static bool is_vcm_zipi_repop_enabled();
    // Makes the current compile the base of the next incremental recompile.
    static void reset_rapid_recompile_to_current();
};
