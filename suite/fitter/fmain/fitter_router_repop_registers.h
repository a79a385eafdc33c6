#pragma once
// The zipi registers that the route stage repopulates. With INI tavro_router_rtm_repop on, the
// zipi registers that depopulation left without a location keep none through placement: the
// placer weighs them in as registers on routing (the logic around them is placed with them in
// mind) and gives their sites up; the route picks sites along their connections' paths
// (fitter_route_zipi_stretches.h) and the route stage places them there. Registers the retimer
// must not touch (RETIMER_NO_TOUCH = LOCKED: forced and periphery-core zipi registers), locked
// and unmodifiable ones, and those the placement regions hold (a location constraint, a clock
// pin's or a clock gate's sector, whose clock the change manager's router does not make) are
// placed as usual.
#include "fitter/fmain/fitter_placement_rules.h"

#include <vector>

class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;

// Whether the route stage repopulates: INI tavro_router_rtm_repop (default off).
bool fmain_router_repopulates();

// The netlist's registers that stay without a location; none with the option off.
std::vector<CDB_ATOM_NODE*> fmain_registers_left_to_route(CDB_ATOM_NETLIST& netlist, const PLACEMENT_REGION_OF& region_of);
