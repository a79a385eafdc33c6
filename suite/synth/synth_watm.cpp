#include "synth/synth_watm.h"

#include "db/db_cdb_atom.h"
#include "fitter/fitcc/fitter_debug_line.h"

void WATM_ENV::report_stats(const std::string& title) const {
    int cells = 0;
    int registers = 0;
    if (m_netlist)
        for (const CDB_ATOM_NODE* atom : m_netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
            cells += atom->is_lcell();
            registers += atom->is_ff();
        }
    fitter_debug_line("WATM", "%s", title.c_str());
    fitter_debug_line("WATM", "  Logic cells: %d", cells);
    fitter_debug_line("WATM", "  Registers: %d", registers);
}
