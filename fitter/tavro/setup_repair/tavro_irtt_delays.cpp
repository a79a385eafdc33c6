// The current delays of a re-route pass taken from the arc records and the timing netlist, the
// zipi register in front of a terminal, and the comparison of the arc records' delays with the
// change manager's.
#include "setup_repair/tavro_irtt.h"

#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "db/db_port_type_symbols.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "setup_repair/tavro_irtt_current_delays.h"
#include "setup_repair/tavro_irtt_options.h"
#include "setup_repair/tavro_irtt_texts.h"

IRTT_DELAY_TABLE TAVRO_IRTT::get_current_delays_from_arcs(VCM_ITERM_FOREST forest) {
    return irtt_current_delays_from_arcs(forest, m_arc_info);
}

int TAVRO_IRTT::get_cell_delay(const CDB_ATOM_ITERM* iterm) const { return irtt_cell_delay(*m_tdb_netlist, iterm, m_delay_corner); }

CDB_ATOM_ITERM* TAVRO_IRTT::get_zipi_data_iterm(const CDB_ATOM_ITERM* iterm) {
    const CDB_ATOM_OTERM* source_oterm = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
    if (source_oterm == nullptr) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, IRTT_TEXT::NO_SOURCE_OTERM);
    const CDB_ATOM_NODE* reg = source_oterm->get_my_node();
    if (!CUT_ATOM_UTIL::is_zipi_marked_reg(reg)) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, IRTT_TEXT::NOT_ZIPI);
    return reg->get_input_term_by_type(DB_PORT_D, 0);
}

void TAVRO_IRTT::perform_correlation_analysis(IRTT_DELAY_TABLE current_delays) {
    const bool lines = IRTT_OPTION::verbose();
    for (const auto& [iterm, delays] : current_delays) {
        const int32_t existing = m_arc_info[iterm].max_delay;
        if (lines && !delays.empty())
            tavro_debug(IRTT_TEXT::CORRELATION, TAVRO_IR_UTILS::iterm_to_string(iterm).c_str(), existing, delays[0].max);
    }
}
