#pragma once
// The clean-up at finalize of the dangling ends (wire and virtual leaves) of the routing trees
// driven by low-power clock (LPCLK) clock buffers. The atom netlist is marked modified only when
// something was erased.

class FITCC_ENV;

void tavro_cleanup_dangling_clock_routing(FITCC_ENV* env);
