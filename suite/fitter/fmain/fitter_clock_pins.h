#pragma once
// Clock pins. An input pin whose buffer feeds a clock buffer or a PLL's reference clock drives the
// device's clock network, which it enters from a clock-capable pad: a pad whose input buffer's
// output drives a clock buffer's input directly. The placer keeps the pads of clock pins on those
// pads (a PLL's pin follows its PLL, which takes the first pad of its tile); the host refuses a
// design with more clock pins than the device has clock-capable pads.
#include "fitter/fmain/fitter_placement_rules.h"

#include <vector>

class CDB_ATOM_NETLIST;
class ROUTE_DEVICE;

// The clock-capable pad sites of the device, in site order.
std::vector<DEV_GID> clock_capable_pads(const ROUTE_DEVICE& device);
// The pads of the netlist's clock pins, in netlist order.
std::vector<CDB_ATOM_NODE*> clock_pin_pads(CDB_ATOM_NETLIST& netlist);

// `base`, and for the pad of a clock pin that `base` leaves free and no PLL takes along: the
// clock-capable pads.
PLACEMENT_REGION_OF placement_with_clock_pin_regions(const ROUTE_DEVICE& device, CDB_ATOM_NETLIST& netlist,
                                                     PLACEMENT_REGION_OF base);
