#pragma once
// The atom netlist as one JSON document: every atom, blackbox contents included, through the
// suite's subgraph exporter, written with the module's JSON writer, whole or not at all
// (frame/tavro_output_file.h: a file that cannot be written is a warning naming it).
class CDB_ATOM_NETLIST;

void tavro_dump_netlist_json(CDB_ATOM_NETLIST* netlist, const char* path);
