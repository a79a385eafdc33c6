#pragma once
// The choice of one clock domain's connections by worst setup slack: worst first, taken from a
// heap so that only the chosen ones are ordered.
#include "db/db_cdb_atom_term.h"

#include <cstdint>
#include <vector>

struct IRTT_WORST_SLACK_LIMITS {
    int slack_range = 250;    // ps above the domain's worst slack that is always taken ...
    int min_number = 100;     // ... and at least this many, whatever their slack
    int max_number = 40000;   // never more than this many (at least one)

    static IRTT_WORST_SLACK_LIMITS from_ini();
};

// One candidate as the choice sees it.
struct IRTT_RANKED_ARC {
    int32_t setup_slack = 0;
    CDB_ATOM_LOGICAL_PORT port;  // breaks ties: the greater port is taken first
};

// The positions in `arcs` of the chosen candidates, in the order taken: smallest setup slack
// first, equal slacks by descending logical port. Taking stops at a candidate more than
// slack_range above `worst_slack` once min_number are taken, and after max_number.
std::vector<uint32_t> irtt_pick_worst_setup_arcs(const std::vector<IRTT_RANKED_ARC>& arcs, int32_t worst_slack,
                                                 const IRTT_WORST_SLACK_LIMITS& limits);
