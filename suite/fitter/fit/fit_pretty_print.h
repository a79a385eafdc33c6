#pragma once
// The fitter library's own readable listings of the symbol table and of the netlist.
#include "fit_netlist.h"
#include "fit_symbol_table.h"

#include <iosfwd>

namespace FIT {

// Each node type with its ports and parameter names, then the port type names.
void pretty_print(std::ostream& os, const SYMBOL_TABLE& symbol_table);
// Each node with its type name and the connections its output ports drive.
void pretty_print(std::ostream& os, const NETLIST& netlist, const SYMBOL_TABLE& symbol_table);

struct STATE;
// The echo of a state under a name, as the placer flow asks for it around a re-gather: recorded in
// the call journal with the name and the state's node count.
void pretty_echo(const STATE& state, const char* name);

}  // namespace FIT
