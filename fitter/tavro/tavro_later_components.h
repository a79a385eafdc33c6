#pragma once
// Module components that the route and finalize stages drive but that come with later work: IRSPAR
// hold repair, the IRTT timing tamer, the network-on-chip router, the time-borrowing flip-flop
// optimisation, the automatic I/O delay chains and the dangling clock-routing clean-up. Each is
// declared as its callers use it; until it lands its body is a placeholder (tavro_placeholder.h):
// it prints "not built yet: <operation>", records the call and answers true unless scripted.
#include <memory>

class FITCC_ENV;

// IRSPAR hold repair: mode 0 after routing, 1 after post-route physical synthesis.
class TAVRO_SPAR {
public:
    static std::shared_ptr<TAVRO_SPAR> create(int mode);
    virtual ~TAVRO_SPAR() = default;
    virtual bool run();
};

// The IRTT timing tamer; it gathers what it needs itself.
class TAVRO_IRTT {
public:
    bool run();
};

// The network-on-chip router of the zipi connections.
class TAVRO_NOC {
public:
    bool run();
};

void tavro_optimize_tbff(FITCC_ENV* env);
bool tavro_auto_delay_chain_work(FITCC_ENV* env);
void tavro_cleanup_dangling_clock_routing(FITCC_ENV* env);
