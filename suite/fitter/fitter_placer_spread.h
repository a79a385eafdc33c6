#pragma once
// How full the placer fills a LAB: at most the placement rules' limit, and while other LABs still
// have room, about the design's mean share of nets per LAB tile with some slack; a cell whose own
// nets exceed that cap may still start an empty LAB. Packing LABs to
// their limit in one corner of a die sized for the design leaves the fabric around them more nets
// than its wires can carry; spreading them over the die keeps every region routable.
#include "db/db_cdb_atom.h"
#include "fitter/fitter_route_device.h"

struct PLACER_FILL_CAPS {
    int inputs = 0;   // nets entering a LAB's cells
    int outputs = 0;  // nets its cells drive
};

PLACER_FILL_CAPS placer_fill_caps(const ROUTE_DEVICE& device, const CDB_ATOM_NETLIST& netlist);
