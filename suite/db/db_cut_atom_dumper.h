#pragma once
// The atom-netlist dump writers of the suite's db_cut library: the text dump of the current atom
// netlist or of a given netlist, and the export of a filtered subgraph as a JSON object.
//
// Text dump format, one line per atom, child netlists included, sorted by atom id:
//   <id> <atom type> <hierarchical name>[ @<location index>]{ <input port>[<index>]=<driver id>}
// the location only for a placed atom, one "port[index]=driver" per connected input in terminal
// order (the driver seen within the atom's own netlist).
#include "ccl/ccl_fio.h"
#include "db/db_cdb_atom_types.h"
#include "json_elements.h"

#include <unordered_set>

class CDB_ATOM_NETLIST;
class CDB_CHIP_DB_ENTRY;

class CUT_ATOM_DUMPER {
public:
    explicit CUT_ATOM_DUMPER(CDB_CHIP_DB_ENTRY* chip) : m_chip(chip) {}
    // Records "CUT_ATOM_DUMPER::dump_current_atom_netlist" with the path and the two flags, then
    // writes the text dump of the chip entry's atom netlist (nothing without a chip entry).
    void dump_current_atom_netlist(const FIO_PATH& path, bool first, bool second);
    // Writes the text dump of the netlist into the file, created or replaced. The two flags are
    // accepted as callers pass them. False, and nothing written, when the file cannot be written
    // or the name is a symbolic link (a dump never writes through a link).
    bool dump_atom_netlist(const FIO_PATH& path, CDB_ATOM_NETLIST* netlist, bool first, bool second);

private:
    CDB_CHIP_DB_ENTRY* m_chip;
};

// Writes the text dump of the netlist to the path (recorded in the call journal with the path and
// the two flags).
void cut_dump_atom_netlist(const FIO_PATH& path, CDB_ATOM_NETLIST* netlist, bool first, bool second);

class CUT_ATOM_NETLIST_SUBGRAPH_IMPORT_EXPORT {
public:
    // The atoms of the netlist whose ids are in either set, as
    // {"netlist": name, "selected": size of the first set, "nodes": [{"id": id, "name": hierarchical
    //  name, "type": atom type name, "location": location index, "zipi": whether it is a zipi register,
    //  "inputs": [{"port": input port
    //  type, "index": terminal index, "driver": id of the driving atom across the hierarchy}, ...]},
    //  ...]} in walk order; "inputs" lists the connected input terminals. The netlist is walked with
    // the traversal; a traversal that stays in one netlist goes on into the child netlists of its
    // blackboxes after it, so the atoms of child partitions are written too.
    static json::Object filter_and_export_subgraph(const std::unordered_set<int>& nodes,
                                                   const std::unordered_set<int>& boundary_nodes,
                                                   CDB_ATOM_NETLIST* netlist, CDB_TRAVERSE traverse);
};
