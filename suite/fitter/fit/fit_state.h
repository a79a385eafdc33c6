#pragma once
// The fitter-API state: everything the fitter's placement flow and partitioner see of a design,
// in the order in which it is stored.
#include "fit_constraints.h"
#include "fit_device.h"
#include "fit_macros.h"
#include "fit_netlist.h"
#include "fit_placement.h"
#include "fit_routing.h"
#include "fit_symbol_table.h"

namespace FIT {

struct STATE {
    SYMBOL_TABLE symbol_table;
    DEVICE device;
    NETLIST netlist;
    CONSTRAINTS constraints;
    RAW_CONSTRAINTS raw_constraints;
    PLACEMENT placement;
    ROUTING routing;
    FLOAT_PLACEMENT float_placement;
    PLACEMENT guided_hints;  // filled from a hints file
    MACROS macros;
    KTL_TIE(symbol_table, device, netlist, constraints, raw_constraints, placement, routing, float_placement,
            guided_hints, macros)
};

}  // namespace FIT
