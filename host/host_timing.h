#pragma once
// The timing side of a compile in the host: the design the timing libraries work on, the
// design's clock constraints read through the host's Tcl interpreter, and the closing timing
// summary per corner.
#include "project/project_design.h"

#include <string>

// Sets the project's netlist as the timing design, registers the timing analyser's constraint and
// report commands, creates the project's clocks with create_clock (each clock on its driver
// atom, the period in nanoseconds) and sets its I/O delays with set_input_delay and
// set_output_delay. An error text when a clock or delay is refused.
std::string host_load_timing_constraints(const PROJECT_DESIGN& design);

// Analyses the design as it stands (its routing when routed) in every corner and prints, per
// corner, the worst setup and hold slack, the end points failing hold, the worst slacks of the I/O
// paths, the longest pin paths without I/O delays with their critical path and Fmax, and Fmax per
// clock, or a line saying that the design could not be analysed.
void host_print_timing_summary();
