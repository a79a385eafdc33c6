#pragma once
// IRSPAR hold repair, as the route and finalize stages and the Tcl command drive it: create an
// object for one run (mode 0 after routing or in finalize, 1 after post-route physical
// synthesis), call `run` once and release it. `run` answers true when the project does not ask
// for hold repair, or when the run ends hold-clean.
#include <memory>
#include <string>

class TAVRO_SPAR {
public:
    // What a run needs and the compile does not hold yet: empty when the current device, the
    // routing and a timing netlist with the hold repair's slow hot corner are there; otherwise
    // the first that is missing, as a phrase ("the design is not routed", ...).
    static std::string missing_input();
    static std::shared_ptr<TAVRO_SPAR> create(int mode);
    virtual ~TAVRO_SPAR() = 0;
    virtual bool run() = 0;
};
