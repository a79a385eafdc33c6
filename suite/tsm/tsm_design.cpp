/*
 * Keeps one process-wide pair of borrowed pointers; set() replaces both together, and the getters
 * return null until it is first called.
 */
#include "tsm/tsm_design.h"

namespace {
struct DESIGN {
    CDB_ATOM_NETLIST* netlist = nullptr;
    const CDB_RE_ROUTING* routing = nullptr;
};
DESIGN& design() {
    static DESIGN d;
    return d;
}
}  // namespace

void TSM_DESIGN::set(CDB_ATOM_NETLIST* netlist, const CDB_RE_ROUTING* routing) { design() = {netlist, routing}; }
CDB_ATOM_NETLIST* TSM_DESIGN::get_atom_netlist() { return design().netlist; }
const CDB_RE_ROUTING* TSM_DESIGN::get_routing() { return design().routing; }
