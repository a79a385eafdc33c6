#pragma once
// The prototype fit router: a full route of the current fitter environment's chip with the route
// core (fitter_route_chip.h), the same route the placer facade runs.
class FIT_ROUTER_SHELL {
public:
    FIT_ROUTER_SHELL();
    ~FIT_ROUTER_SHELL();
    // True when every routing connection is routed and no element is shared; false without a
    // fitter environment, chip entry or current device.
    bool run();
};
