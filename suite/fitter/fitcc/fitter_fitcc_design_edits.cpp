// The fitter design's connection edits of the atom netlist.
#include "db/db_cdb_atom.h"
#include "fitter/fitcc/fitter_fitcc_design.h"

namespace {

// The input port of the terminal's netlist whose outer input is driven by the output terminal
// across the hierarchy; null when the netlist is the top or no port is fed by it.
CDB_ATOM_OTERM* boundary_oterm_fed_by(const CDB_ATOM_NETLIST& netlist, const CDB_ATOM_OTERM* oterm) {
    for (uint32_t number = 0; number < netlist.num_input_ports(); ++number) {
        const CDB_ATOM_NODE* port = netlist.get_input_port(number);
        CDB_ATOM_OTERM* inner = port ? port->get_single_oterm() : nullptr;
        const CDB_ATOM_ITERM* outer = inner ? cdb_hier_get_equivalent_iterm(inner) : nullptr;
        if (outer && outer->get_source(CDB_TRAVERSE_HIERARCHY) == oterm) return inner;
    }
    return nullptr;
}

}  // namespace

bool FITCC_DESIGN::break_connection_between_iterm_and_oterm(CDB_ATOM_ITERM* iterm, CDB_ATOM_OTERM* oterm) {
    if (!iterm || !oterm || !iterm->is_connected()) return false;
    if (iterm->get_source(CDB_TRAVERSE_THIS_NETLIST) != oterm && iterm->get_source(CDB_TRAVERSE_HIERARCHY) != oterm)
        return false;
    iterm->get_my_node()->get_parent_netlist()->disconnect(iterm);
    return true;
}

bool FITCC_DESIGN::insert_fanout(CDB_ATOM_OTERM* oterm, CDB_ATOM_ITERM* iterm) {
    if (!oterm || !iterm) return false;
    CDB_ATOM_NETLIST* netlist = iterm->get_my_node()->get_parent_netlist();
    if (oterm->get_my_node()->get_parent_netlist() == netlist) {
        netlist->connect(iterm, oterm);
        return true;
    }
    CDB_ATOM_OTERM* boundary = boundary_oterm_fed_by(*netlist, oterm);
    if (!boundary) return false;
    netlist->connect(iterm, boundary);
    return true;
}
