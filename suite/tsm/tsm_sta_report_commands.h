#pragma once
// The timing analyser's report commands, for the host's Tcl interpreter. Each makes one panel
// from the latest analysis (clocks from the constraints, slacks and Fmax per corner and clock):
//   report_clocks [-panel_name N] [-stdout]              clock name, period, frequency, source
//   report_clock_fmax_summary [-panel_name N] [-stdout]  Fmax per corner and clock
//   create_timing_summary [-setup|-hold|-recovery|-removal|-mpw] [-panel_name N] [-stdout]
//                                                         worst slack and end-point TNS per corner
//                                                         and latching clock (the analysis has no
//                                                         recovery, removal or pulse-width checks,
//                                                         so those panels have no rows)
// The panel's text is the command's result and, with -stdout, is also printed. Between the timing
// accessories' report preparation and closing, the panel also goes into the compile's timing
// analyser report, replacing a panel of the same name. Words are data: an unknown option is a Tcl
// error; so is a figure command before any analysis.
#include <string>
#include <vector>

// Registers the commands (package "kormund_sta_reports") in the glue's interpreter.
void sta_register_report_commands();

// A panel as rows of cells, the first row the column titles.
struct STA_REPORT_PANEL {
    std::string name;
    std::vector<std::vector<std::string>> rows;
    std::string to_text() const;
};
