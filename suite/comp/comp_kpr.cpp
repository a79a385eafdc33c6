/*
 * Both tests look one connection away from the atom, back to the source of the wire LUT's input or
 * forward over the raw fanout of its outputs, and ask whether the node there is a port.
 */
#include "comp/comp_kpr.h"

#include "db/db_cut.h"

namespace KPR {

bool WIRELUTS::is_pr_input_wirelut(const CDB_ATOM_NODE* atom) {
    const CDB_ATOM_ITERM* input = CUT_LCELL_UTIL::get_wire_lut_iterm(atom);
    const CDB_ATOM_OTERM* source = input ? input->get_source(CDB_TRAVERSE_THIS_NETLIST) : nullptr;
    return source && source->get_my_node()->is_port_in();
}

bool WIRELUTS::is_pr_output_wirelut(const CDB_ATOM_NODE* atom) {
    if (!CUT_LCELL_UTIL::atom_is_wire_lut(atom)) return false;
    // Output slots may be empty, so each is tested before its fanout is walked; a single port
    // among the sinks is enough.
    for (const CDB_ATOM_OTERM* oterm : atom->oterm_slots()) {
        if (!oterm) continue;
        for (CDB_ATOM_ITERM* sink = oterm->begin_raw_iterm_fanout(); sink != oterm->end_raw_iterm_fanout();
             sink = sink->get_next_fanout(CDB_TRAVERSE_RAW))
            if (sink->get_my_node()->is_port_out()) return true;
    }
    return false;
}

}  // namespace KPR
