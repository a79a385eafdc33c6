#pragma once
// The atom netlist as one JSON document: every atom, blackbox contents included, through the
// suite's subgraph exporter, written with the module's JSON writer. A file that cannot be opened
// is not written.
class CDB_ATOM_NETLIST;

void tavro_dump_netlist_json(CDB_ATOM_NETLIST* netlist, const char* path);
