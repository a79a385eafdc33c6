#pragma once
// What preserved partitions hold against the router: the routing elements of the "routing"
// models of the design database's unmodifiable partition netlists (their DEFAULT states) on the
// nets whose driver the routed hierarchy does not hold (the atoms blackboxing hides, matched by
// atom id), and on the paths of a routed driver to the sinks it does not hold (less the elements
// of its paths to routed sinks). No other net may use them: the shares come back whole.
#include "db/db_cdb_atom.h"

#include <cstdint>
#include <vector>

// Ascending, without repeats; empty without a current design.
std::vector<uint32_t> route_elements_of_hidden_preserved_nets(const CDB_ATOM_NETLIST& routed);
