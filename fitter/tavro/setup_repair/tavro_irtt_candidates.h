#pragma once
// The connections the timing tamer may re-route, and the criticality it gives them.
//
// A candidate is a live interconnect edge of the timing netlist whose sink iterm is routed and
// re-routable and whose arc record has a valid setup slack. The test only reads, so it may run
// on many threads at once.
#include "hold_repair/tavro_ir_utils.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>

class TDB_NETLIST;
class TDB_EDGE;

struct IRTT_CANDIDATE {
    const TDB_EDGE* edge = nullptr;
    ARC_INFO arc;  // as init_arc_timing gives it
    CDB_ATOM_ITERM* iterm = nullptr;
};

// A setup relation exists: neither INT_MAX (none) nor -INT_MAX (also none for these passes).
inline bool irtt_has_valid_setup_slack(int32_t setup_slack) {
    return setup_slack != INT_MAX && setup_slack != -INT_MAX;
}

// The edge with that index when it is a candidate.
std::optional<IRTT_CANDIDATE> irtt_find_candidate(const TDB_NETLIST& netlist, const TAVRO_IR_UTILS& utils,
                                                  int32_t edge_index);

// max(0.011, 0.989 - slack ratio) in single precision.
inline float irtt_criticality(float slack_ratio) { return std::max(0.011f, 0.989f - slack_ratio); }
