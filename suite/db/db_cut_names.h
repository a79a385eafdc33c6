#pragma once
// Name checks of a finished netlist: atoms with the same hierarchical name, and output terminals
// with the same name (their atom's hierarchical name, port type and index). The duplicates found
// are recorded in the call journal as a count.
class CDB_ATOM_NETLIST;

class CUT_UTIL {
public:
    static void check_duplicate_atom_names(const CDB_ATOM_NETLIST* netlist);
    static void check_duplicate_oterm_names(const CDB_ATOM_NETLIST* netlist);
};
