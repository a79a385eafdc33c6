// The current delays a re-route pass compares with: from the arc records, from the timing
// netlist's cell edges, and their comparison with the change manager's delays.
#include "setup_repair/tavro_irtt.h"

#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "db/db_port_type_symbols.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "ktl_dense_hash_set.h"
#include "setup_repair/tavro_irtt_cell_delay.h"
#include "setup_repair/tavro_irtt_options.h"
#include "setup_repair/tavro_irtt_texts.h"

#include <algorithm>

namespace {

constexpr HYDRA::DELAY_BUDGET NO_RECORD_DELAY{0, 100};

// The zipi-marked register driving the iterm when it is not placed on a site (a negative
// location), else null.
const CDB_ATOM_NODE* unplaced_driving_zipi(const CDB_ATOM_ITERM* iterm) {
    const CDB_ATOM_OTERM* driver = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
    const CDB_ATOM_NODE* reg = driver ? driver->get_my_node() : nullptr;
    return reg && CUT_ATOM_UTIL::is_zipi_marked_reg(reg) && reg->get_location_index() < 0 ? reg : nullptr;
}

}  // namespace

IRTT_DELAY_TABLE TAVRO_IRTT::get_current_delays_from_arcs(VCM_ITERM_FOREST forest) {
    IRTT_DELAY_TABLE result;
    result.reserve(uint32_t(forest.live_node_count()));
    for (const int leaf : forest.leaves()) {
        CDB_ATOM_ITERM* sink = forest.nodes[leaf].value;
        std::vector<HYDRA::DELAY_BUDGET>& delays = result[sink];
        // A chain of registers that loops ends where it meets itself.
        KTL::DENSE_HASH_SET<const CDB_ATOM_NODE*> seen;
        for (const CDB_ATOM_ITERM* iterm = sink; iterm != nullptr;) {
            const auto found = m_arc_info.find(const_cast<CDB_ATOM_ITERM*>(iterm));
            delays.push_back(found == m_arc_info.end() ? NO_RECORD_DELAY
                                                       : HYDRA::DELAY_BUDGET{found->value.min_delay, found->value.max_delay});
            const CDB_ATOM_NODE* reg = unplaced_driving_zipi(iterm);
            if (reg == nullptr || !seen.insert(reg).second) break;
            iterm = reg->get_input_term_by_type(DB_PORT_D, 0);
        }
        std::reverse(delays.begin(), delays.end());
    }
    return result;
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
