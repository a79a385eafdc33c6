#pragma once
// IRSPAR hold repair, as the route and finalize stages and the Tcl command drive it: create an
// object for one run (mode 0 after routing or in finalize, 1 after post-route physical
// synthesis), call `run` once and release it. `run` answers true when the project does not ask
// for hold repair, or when the run ends hold-clean.
#include <memory>

class TAVRO_SPAR {
public:
    static std::shared_ptr<TAVRO_SPAR> create(int mode);
    virtual ~TAVRO_SPAR() = 0;
    virtual bool run() = 0;
};
