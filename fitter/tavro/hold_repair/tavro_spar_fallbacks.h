#pragma once
// The two cheaper fixes the hold repair tries before its re-routing iterations: delay chains on
// the long-wire registers that drive hold-failing connections into DSP and RAM blocks, and
// wire-LUTs put into large hold failures whose setup slack covers one cell delay. Both walk the
// connection edges of the timing netlist; this header holds their rules, the site table of the
// delay chains and that walk.
#include "ktl_dense_hash.h"
#include "tsm/tsm_tdb.h"

#include <cstdint>
#include <utility>
#include <vector>

class CDB_ATOM_ITERM;
class CDB_ATOM_NODE;

// The delay-chain setting for a hold slack: 4 below -225 ps, 2 from -225 to below -100, 1 from
// -100 to below 0; 0 for a slack that does not fail (0 or more, or -INT_MAX).
int spar_delay_chain_level(int32_t hold_slack);

// The long-wire registers of one (x, y): the setting to write to all of them, only ever raised,
// and one entry per qualifying connection they drive, in registration order. A register keeps a
// higher setting an earlier run wrote.
struct DELAY_CHAIN_SITE {
    int32_t setting = 0;
    std::vector<CDB_ATOM_NODE*> atoms;
};
using SPAR_DELAY_CHAIN_SITES = KTL::DENSE_HASH<std::pair<int, int>, DELAY_CHAIN_SITE>;

// Registers one connection driven by the atom at the site with the level (1, 2 or 4): a new site
// takes the level ("Set delay chain to %d at %d,%d"); a present one is raised to 4 from 1 or 2,
// or to 2 from 1, with its raise line; the atom is appended either way.
void spar_register_delay_chain(SPAR_DELAY_CHAIN_SITES& sites, std::pair<int, int> xy, int level, CDB_ATOM_NODE* atom);

// A connection takes a wire-LUT when its hold failure exceeds the threshold and its setup slack
// covers it: hold < -threshold and hold + setup > 0, hold and setup both real slacks (neither
// INT_MAX nor -INT_MAX). The sum is taken in 64 bits.
bool spar_is_wirelut_candidate(int32_t hold_slack, int32_t setup_slack, int threshold);

// Calls f(edge, iterm) for each live interconnect edge that ends at an iterm, in edge-id order.
template <class F>
void spar_for_each_connection_edge(const TDB_NETLIST& netlist, F&& f) {
    const int32_t count = netlist.get_edge_count();
    for (int32_t id = 0; id < count; ++id) {
        TDB_EDGE* edge = netlist.get_edge(id);
        if (edge == nullptr || !edge->is_ic_edge()) continue;
        if (CDB_ATOM_ITERM* iterm = edge->get_iterm()) f(edge, iterm);
    }
}
