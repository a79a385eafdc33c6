#pragma once
// The clock-constraint commands of the timing analyser, for the host's Tcl interpreter:
//   get_ports NAME                          the name of a top-level port of the design
//   create_clock -name N -period P [--] [TARGET]
//                                           adds clock N of period P ns, driven by the atom named
//                                            TARGET (default: N); ids follow the order of calls;
//                                            after "--" the target may start with "-"
//   get_clocks [PATTERN]                    the names of the clocks (matching the glob pattern)
//   set_input_delay -clock C [-max] [-min] DELAY PORT
//   set_output_delay -clock C [-max] [-min] DELAY PORT
//                                           the input (output) delay of DELAY ns of an input
//                                            (output) port against clock C; without -max and
//                                            -min both
// Arguments are data: a bad period or delay, a missing option or an unknown target, port or
// clock is a Tcl error naming it and changes nothing. The report commands are in tsm_sta_sdc_report.h.
#include <tcl.h>

// Registers the commands (package "kormund_sdc") in the glue's interpreter.
void sta_register_sdc_commands();
