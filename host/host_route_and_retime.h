#pragma once
// The host's work around two of the module's stages: after a successful route stage it calls the
// module's route-stage operations (as for a normal compile: the retiming repopulation when its
// options ask for it, then the clock, delay-chain, I/O, PLL, power-up and deskew operations) and
// prints their result, then, when the module asks for it, has the module place the zipi registers
// along the routed connections (the sites the routing picked for registers without a location);
// around a retiming stage it prints what the retiming engine did.
#include "host_module.h"

#include <functional>

// The route stage, then, when it succeeded, the route-stage operations with the line
// "Route-stage operations succeeded" or "Route-stage operations FAILED", then, when those
// succeeded and TAVRO_POSTROUTE_OPS::is_vcm_zipi_repop_enabled holds, the zipi placement along
// routed connections, with "Zipi placement along <n> routed connections succeeded" (or "FAILED")
// when the routing left registers to place. True when all succeeded.
bool host_route_with_stage_ops(const HOST_MODULE& module);

// Runs a retiming stage and prints "Retiming engine moved <n> registers" (the registers the
// engine moved during the stage) and the worst setup slack of the latest analysis before and
// after it. The stage's result.
bool host_retime_with_figures(const std::function<bool()>& stage);
