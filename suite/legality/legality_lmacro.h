#pragma once
// User macros: groups of atoms that the user asked to be placed together, loaded for a fitter run.
class CDB_ATOM_NETLIST;

namespace LMACRO {

class MANAGER {
public:
    static MANAGER* get();  // the process-wide manager
    // Loads the user macros of the netlist (recorded with the netlist's name); false when they
    // cannot be loaded, as the journal's script says.
    bool initialize(CDB_ATOM_NETLIST* netlist);
    CDB_ATOM_NETLIST* get_netlist() const { return m_netlist; }

private:
    CDB_ATOM_NETLIST* m_netlist = nullptr;
};

}  // namespace LMACRO
