#pragma once
// Debug output of partition blackboxing: numbered dumps of atom-metadata directives, netlists and
// the chip routing (with khd_rudi_debug on; each kind counts from 000 in a process), the keep-set
// statistics line and the start, progress and end banners. Nothing here changes any data.
#include "rudi/tavro_rudi_node_set.h"

#include <cstdint>
#include <string>

class A2C_INTERFACE;
class CDB_ATOM_NETLIST;

// "rudi-directives-NNN-<tag>.dump" with A2C_INTERFACE::debug_dump.
void dump_rudi_directives(CDB_ATOM_NETLIST* netlist, const A2C_INTERFACE* a2c, const std::string& tag);
// "rudi-netlist-NNN-<tag>.dump" with CUT_ATOM_DUMPER::dump_atom_netlist.
void dump_rudi_netlist(CDB_ATOM_NETLIST* netlist, const std::string& tag);
// "rudi-routing-NNN-<tag>.rt": the routing of the current design state's chip entry; nothing (and
// no number used) when the state has no chip entry.
void dump_rudi_routing(const std::string& tag);

// "RUDI stats @ <label>: ..." for the atoms of the netlist (all levels) and the kept ones, ports
// and blackboxes left out of both counts.
void print_rudi_stats(CDB_ATOM_NETLIST* netlist, const RUDI_NODE_SET& keep_set, std::string label);

void print_rudi_start_banner();
// The share of atoms kept, after * 100 / before (0 when before is 0).
void print_rudi_progress_banner(int32_t before, int32_t after);
void print_rudi_end_banner();
