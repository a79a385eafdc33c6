#pragma once
// Register clock skews from the clock network: after an analysis, each register's clock skew in a
// corner is its clock arrival at its clock pin less the earliest arrival at a register clock pin
// of the same clock (late and early arrivals apart), scaled and rounded to whole picoseconds.
// The retiming-aware analysis leaves the skews on the registers' clock edges, where the
// retiming-aware exchange reads them; the slacks of that analysis are those computed before.
#include <cstdint>

class STA_RESULTS;
class TDB_NETLIST;

// Writes every analysed corner's skews onto the clock edges of the registers that the clock
// reaches; returns how many clock edges got a skew other than 0.
int32_t sta_write_register_clock_skews(TDB_NETLIST& netlist, const STA_RESULTS& results, float scaling);
