#pragma once
// The periphery floorplan at plan: the I/O pads, their buffers (with the registers packed into
// their cells) and the PLLs of the current fitter environment's netlist that are not placed yet
// are placed by the placer's periphery rules (macro shapes, site kinds, location constraints, clock
// pins on clock-capable pads), spread evenly over the free sites of their kind in site order, the
// constrained groups first. Atoms already placed keep their
// sites, and a group whose anchor is placed gets its other atoms on the sites the anchor's shape
// gives. Without an environment, netlist or current device it places nothing.
void periph_place_floorplan();
