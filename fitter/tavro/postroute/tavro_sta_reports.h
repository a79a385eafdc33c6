#pragma once
// The timing reports written at the end of finalize: the timing analyser's summary panels,
// linked under "Timing Analyzer" in the compile's report and written as its timing report. Does
// nothing without a timing netlist; a failed lock or load of the report database is an internal
// error; the report commands' own failures are ignored.
void tavro_create_sta_reports();
