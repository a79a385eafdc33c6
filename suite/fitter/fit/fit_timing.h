#pragma once
// The fitter API's timing engine: one arrival and required pass over the state's netlist on its
// float placement as it stands at each run.
//
// Paths start at the outputs of registers, memories, DSPs and nodes without fan-in, and end at
// their inputs and at the inputs of nodes without fan-out. A connection's delay is the suite's
// slow-hot estimate for the Manhattan distance between the float locations of its ends (2 tiles
// when either is unplaced) plus the driver's cell arc (when the environment's atom netlist holds
// the driver). The period is the largest arrival at an end; a connection's slack is its required
// time less its arrival, its ratio the slack over the period (0 for a period of 0), and its
// magnitude the fanout of its driving terminal. A combinational loop is cut at the connection
// where the walk closes it; that connection is an end.
#include "fit_state.h"
#include "ktl_dense_hash.h"

#include <memory>

namespace FIT {

// The results of a run, per connected input terminal.
struct TIMING {
    KTL::DENSE_HASH<ITERM, float> magnitude;    // the driver's fanout
    KTL::DENSE_HASH<ITERM, float> slack;        // seconds
    KTL::DENSE_HASH<ITERM, float> slack_ratio;  // slack / period
    float period = 0;                           // seconds
};

struct TIMING_OPTIONS {};

class TIMING_ENGINE_BASE {
public:
    virtual ~TIMING_ENGINE_BASE() = default;
    virtual TIMING run(const TIMING_OPTIONS& options) = 0;
};

TIMING timing_run(TIMING_ENGINE_BASE& engine, const TIMING_OPTIONS& options = {});

namespace KI {
// An engine on the state, which must outlive it; the two switches select nothing here.
std::unique_ptr<TIMING_ENGINE_BASE> create_kormund_engine(const STATE& state, bool, bool);
}  // namespace KI

}  // namespace FIT
