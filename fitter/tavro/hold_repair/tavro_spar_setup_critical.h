#pragma once
// The timing tamer's choice of setup-critical connections over a timing netlist: every routed,
// re-routable connection edge gets a record (`selected` 1 chosen, 2 examined; the first edge into
// an iterm gives its record); the candidates are those inside a slack window, or the N most
// critical ones up to a slack limit.
#include "hold_repair/tavro_spar_collect.h"

// The INI values one collection reads, taken once.
struct SPAR_SETUP_CRITICAL_SETTINGS {
    bool count_mode = true;  // the range is a number of connections, else a slack window in ps
    int range = 25;          // negative in count mode: no bound
    int dont_fix = 500;      // count mode: no arc with a larger normalised slack is chosen
    bool debug = false;

    static SPAR_SETUP_CRITICAL_SETTINGS read();
};

// Adds the records of the edges to `arcs` and raises `largest_slack` to the largest normalised
// setup slack seen; `timing` gives an edge's arc timing.
void spar_collect_setup_critical(const TDB_NETLIST& netlist, const TAVRO_IR_UTILS& utils,
                                 const SPAR_SETUP_CRITICAL_SETTINGS& settings, const SPAR_ARC_TIMING& timing,
                                 KTL::DENSE_HASH<CDB_ATOM_ITERM*, ARC_INFO>& arcs, int& largest_slack);
