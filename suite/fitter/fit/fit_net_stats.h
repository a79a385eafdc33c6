#pragma once
// Wire-length statistics of the fitter-API state's nets over its float placement.
#include "fit_state.h"

namespace FIT::KI {

// Prints the debug lines "FIT nets: <count>", "FIT total net wire length: <sum>" and "FIT mean net
// wire length: <mean>": a net is an output terminal with fanout, its length the half-perimeter of
// the box around its placed pins (0 with fewer than two). The three switches are accepted for
// the callers' sake; the lines are the same for each.
void print_netlist_net_wl_stats(const STATE& state, bool, bool, bool);

}  // namespace FIT::KI
