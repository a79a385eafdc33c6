#pragma once
// The structural netlist writer of the synthesis libraries. Host thread only.
#include <string>

class CDB_ATOM_NETLIST;

class VLGO_NETLIST_WRITER {
public:
    // Recorded with the flavour and the name; unless the journal's script fails the call, writes
    // "<name>.vo" into the run's output folder (the folder of the current fitter environment's
    // dump path base, else the working folder): a module named after the file with one line per
    // atom, its type and instance name. False when the call failed or the file was not written.
    static bool write(const CDB_ATOM_NETLIST* netlist, const std::string& flavour, const std::string& name);
};
