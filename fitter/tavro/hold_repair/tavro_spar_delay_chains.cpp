// Delay chains for hold: a register sitting on a long wire that drives a hold-failing connection
// into a DSP or RAM block gets its delay chain raised, one setting per (x, y) of long wires, so
// the failure is made up without re-routing.
#include "hold_repair/tavro_spar_fallbacks.h"
#include "hold_repair/tavro_spar_impl.h"

#include "atm/atm_cga.h"
#include "ccl/ccl_gen.h"
#include "db/db_cdb_atom.h"
#include "ddb/ddb_dev_element.h"
#include "ddb/ddb_dygr.h"
#include "ddb/ddb_dygr_route_graph.h"
#include "fitter/vcm/fitter_vcm.h"
#include "frame/tavro_debug.h"
#include "hold_repair/tavro_spar_collect.h"
#include "hold_repair/tavro_spar_options.h"
#include "tsm/tsm_tdc.h"

#include <algorithm>

namespace {

constexpr int32_t LEVEL_4_BELOW = -225;
constexpr int32_t LEVEL_2_BELOW = -100;

// The long wire a register sits on; null for an atom placed on a site or not placed at all.
const DYGR_ROUTE_ELEMENT* long_wire_of(const CDB_ATOM_NODE* atom, const DYGR_ROUTE_INFO& route_info) {
    const int32_t location = atom->get_location_index();
    if (location >= -1) return nullptr;
    const DYGR_ROUTE_ELEMENT* element = route_info.get_route_element(static_cast<DEV_GID>(location));
    return element != nullptr && element->get_element_enum() == DEV_ELEMENT_WIRE_LONG ? element : nullptr;
}

// The setting an earlier run wrote; the failure seen now is what is left after it, so a new
// setting never goes below it.
int present_setting(const CDB_ATOM_NODE* atom) {
    unsigned setting = 0;
    return cga_current_interface()->get_uint_data(atom, CGA_UINT_DELAY_CHAIN_SETTING, &setting) ? static_cast<int>(setting) : 0;
}

bool takes_delay_chain(const CDB_ATOM_NODE* sink, bool into_dsp, bool into_ram) {
    return (sink->is_mac() && into_dsp) || (sink->is_ram() && into_ram);
}

}  // namespace

int spar_delay_chain_level(int32_t hold_slack) {
    if (!spar_slack_fails(hold_slack)) return 0;
    if (hold_slack < LEVEL_4_BELOW) return 4;
    if (hold_slack < LEVEL_2_BELOW) return 2;
    return 1;
}

void spar_register_delay_chain(SPAR_DELAY_CHAIN_SITES& sites, std::pair<int, int> xy, int level, CDB_ATOM_NODE* atom) {
    const auto [entry, created] = sites.insert(xy, DELAY_CHAIN_SITE{level, {}});
    DELAY_CHAIN_SITE& site = entry->value;
    site.atoms.push_back(atom);
    if (created) {
        tavro_debug("Set delay chain to %d at %d,%d", level, xy.first, xy.second);
    } else if (level == 4 && (site.setting == 1 || site.setting == 2)) {
        site.setting = 4;
        tavro_debug("Increased delay chain to 3 (%d) at %d,%d", 4, xy.first, xy.second);
    } else if (level == 2 && site.setting == 1) {
        site.setting = 2;
        tavro_debug("Increased delay chain to 2 (%d) at %d,%d", 2, xy.first, xy.second);
    }
}

ARC_INFO TAVRO_SPAR_IMPL::unadjusted_arc_timing(TDB_EDGE* edge) const { return m_ir_utils.init_arc_timing(edge, {}); }

void TAVRO_SPAR_IMPL::apply_delay_chains_for_hold() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "Delay chain for hold", BIN_LEVEL);
    const bool into_dsp = SPAR_INI::tavro_spar_use_delay_chain_for_hold_ob_dsp;
    const bool into_ram = SPAR_INI::tavro_spar_use_delay_chain_for_hold_ob_ram;
    if (!into_dsp && !into_ram) return;

    SPAR_DELAY_CHAIN_SITES sites;
    int registered = 0;
    spar_for_each_connection_edge(*m_tdb_netlist, [&](TDB_EDGE* edge, CDB_ATOM_ITERM* iterm) {
        if (!m_ir_utils.has_iterm_routing(iterm) || !m_ir_utils.is_iterm_reroutable(iterm)) return;
        const int level = spar_delay_chain_level(unadjusted_arc_timing(edge).hold_slack);
        if (level == 0) return;
        const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
        if (source == nullptr) return;
        CDB_ATOM_NODE* driver = source->get_my_node();
        const DYGR_ROUTE_ELEMENT* wire = long_wire_of(driver, *m_route_info);
        if (wire == nullptr || !takes_delay_chain(iterm->get_my_node(), into_dsp, into_ram)) return;
        spar_register_delay_chain(sites, {wire->get_x(), wire->get_y()}, level, driver);
        ++registered;
    });
    if (registered == 0) return;

    for (const auto& entry : sites)
        for (CDB_ATOM_NODE* atom : entry.value.atoms)
            m_vcm->set_atom_parameter(atom, CGA_UINT_DELAY_CHAIN_SETTING, std::max(entry.value.setting, present_setting(atom)));
    if (SPAR_INI::tavro_spar_debug) tavro_debug("Num delay chain applied = %d", registered);
    // The settings become the checkpoint when they are implemented, so that a later undo keeps
    // them; a failed implement takes them back.
    if (m_vcm->implement().status == VCM_STATUS_SUCCESS) {
        m_vcm->clear_checkpoint_data();
    } else {
        m_vcm->undo_all();
    }
    m_ir_utils.create_slack_calculator();
    if (SPAR_INI::report_fmax_per_phase) print_fmax("After IRSPAR Delay Chain Applied");
}
