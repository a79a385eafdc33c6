#pragma once
// The fitter core's routing-problem solver for the core registers of periphery-core transfers.
//
// Each destination (a route node id of graph type 0, a periphery port's far end) is served by one
// chain of routing elements, or listed in `leftovers`. P2C (`p2c` true): root = the destination,
// leaf = a LEIM whose register (by the family's transfer table) exists at that LAB. C2P: root = a
// LAB output of the family's register window, leaf = the destination. The forest holds one chain
// per served destination in the given order; leftovers keep the given order; a destination given
// twice is served at most once.
//
// Usable elements: those of `switch_delays` when it holds any entry, else those of
// `wire_weights`; the destination is always allowed. Never an element of `occupied`, a live wire
// of the environment's chip routing, a LAB of `blocked`, or an element or LAB of another chain of
// the call. Counted wires (elements with flag or weight 1, destination and LAB element excluded)
// lie within `min_wire` and `max_wire` (-1: unset). Unless `wire_based`, the chain's summed
// switch delays (times `delay_scaling`) lie within the delay limits (negative: no limit). A
// `location` other than (-1, -1, -1) admits that LAB and sub-location only, a `region` with a
// constraint the LABs inside its box. `tough` serves the destinations with the fewest reachable
// LABs first. A P2C register is served only where a fanout of its LAB output stays free, and
// that exit is kept for the register's own fanout. Every chain's elements and every kept exit are
// added to `occupied`; nothing else given is written.
//
// Each call is recorded in the call journal as "fitcc_solve_c2p_routing_problem" with
// "<P2C|C2P> dests=<d,...> wires=<min>..<max> delays=<min>..<max> location=<x,y,z>
// region=<x0,y0,x1,y1|none> wire_based=<0|1> tough=<0|1>". A scripted value
// "<chain>;<chain>|<leftovers>" (node values root first, comma-separated) is the answer instead
// of the search (std::invalid_argument when malformed); a scripted failure serves nothing.
#include "fitter/fitcc/fitter_fitcc_c2p_search.h"
#include "kgl_forest.h"

#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

class DEV_DEVICE;
class FITCC_ENV;

KGL::FOREST<int32_t, int32_t> fitcc_solve_c2p_routing_problem(
    FITCC_ENV* env, const DEV_DEVICE* device, KTL_HASH_LITE<int, CDB_ATOM_NODE*> port_to_core_ff,
    const FDI_TIMING_MODEL* timing_model, float delay_scaling, const std::vector<int>& destinations, int min_wire,
    int max_wire, float min_delay, float max_delay, std::tuple<int, int, int> location,
    std::shared_ptr<FMAIN_LOCKED_CONSTRAINT> region, bool p2c, bool wire_based, bool tough, KTL_HASH_SET_LITE<int>& occupied,
    FITCC_C2P_BLOCKED_LOCATIONS& blocked, FITCC_C2P_SWITCH_DELAY_CACHE& switch_delays,
    std::unordered_map<int, int>& wire_weights, std::vector<int>& leftovers);
