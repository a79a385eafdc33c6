#pragma once
// The full route of a chip: every connection of its netlist whose two terminals have routing
// elements at their atoms' locations is routed by the route core and written into the chip's
// routing through the routing modifier; zipi registers hang below their data inputs.
//
// Existing routing that is still valid for the present placement (its paths start at the
// source's element and end at the sinks' elements) is kept when it runs through a dedicated
// chain (the hard-wired periphery, I/O and DSP cascade elements that port translation routes),
// or into or out of a zipi register that carries RETIMER_NO_TOUCH = LOCKED, or from an atom of a
// netlist that is not modifiable (a preserved partition's), or, when `keep_valid` is set,
// whatever it runs through; other nets route around what is kept.
// A periphery input's translated chain is kept for its sink and the net is routed to the chain
// (fitter_route_kept.h). The elements of preserved nets that blackboxing hides from the netlist
// are used by no other net (fitter_route_preserved.h). Everything else is torn up and routed
// again. The connections the device makes otherwise (chains, tie-offs, inside I/O cells:
// route_is_routed_connection) are left alone; any other connection without a routing element at
// an end (an atom without a site, a port the device has no pin for) is counted unrouted and
// named. When every connection is kept (a finalize after a legal route) nothing is negotiated: the
// nets whose kept routing shares an element are the congested ones.
#include "db/db_cdb_mgr.h"
#include "fitter/route/fitter_route_verdict.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TIMING_CRITICALITY;

struct ROUTE_CHIP_RESULT {
    bool legal = false;           // every connection routed and no element shared between nets
    uint64_t connections = 0;     // routing connections of the netlist
    uint64_t made_by_device = 0;  // its other connections, made inside cells and chains
    uint64_t unrouted = 0;        // the unreachable ones included
    uint64_t congested_nets = 0;
    ROUTE_CONGESTION_VERDICT congestion;  // where the congested nets share elements, and why
    uint64_t wire_elements = 0;   // routing elements the nets use (the routed wirelength)
    uint64_t nets = 0;            // nets the router negotiated
    uint64_t net_routings = 0;    // times it routed one of them
    int rounds = 0;               // negotiation rounds
    std::vector<std::string> unrouted_nets;  // the nets with an unrouted connection, by driver name, in netlist order
    // The connections the router found no path for, in netlist order.
    std::vector<std::pair<const CDB_ATOM_OTERM*, const CDB_ATOM_ITERM*>> unrouted_connections;
    // The connections without a routing element at an end, "<driver> -> <sink> (port <type>.<index>)", in netlist order.
    std::vector<std::string> unreachable;
};

// Routes the chip on the current device; with no current device nothing changes and the result
// is not legal. Timing-driven, each data connection's search weighs its delay by its setup
// criticality (fitter_timing_criticality.h), from the placement's estimates before the first
// round and from the routes between rounds; clock inputs weigh congestion alone.
ROUTE_CHIP_RESULT route_chip(CDB_CHIP_DB_ENTRY& chip, const std::string& name, bool keep_valid, bool timing_driven = false);
// The same, taking a timing criticality of the chip's netlist made before (the placer's) instead
// of building one; it answers as a new one would.
ROUTE_CHIP_RESULT route_chip(CDB_CHIP_DB_ENTRY& chip, const std::string& name, bool keep_valid, bool timing_driven,
                             std::unique_ptr<TIMING_CRITICALITY> made_timing);
