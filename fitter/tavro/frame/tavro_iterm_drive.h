#pragma once
// What drives an input terminal, followed across hierarchy boundaries. This netlist ties an input
// to a constant by connecting it to the output of a constant atom (GND or VCC), so a constant tie
// stands where other netlists keep a tie flag on a terminal without a source.
#include "db/db_cdb_atom.h"

enum class TAVRO_ITERM_DRIVE { SIGNAL, NONE, CONSTANT_LOW, CONSTANT_HIGH };

// NONE for a missing terminal or one whose chain of connections ends unconnected.
TAVRO_ITERM_DRIVE tavro_iterm_drive(const CDB_ATOM_ITERM* iterm);
