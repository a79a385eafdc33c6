// Wire-LUTs for hold: a connection that fails hold by more than the threshold and has the setup
// slack to spare gets a pass-through LUT put in front of its sink, one change-manager transaction
// per connection, kept when it implements and taken back otherwise.
#include "hold_repair/tavro_spar_fallbacks.h"
#include "hold_repair/tavro_spar_impl.h"

#include "ccl/ccl_gen.h"
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "db/db_hdb_name.h"
#include "db/db_place_db.h"
#include "fitter/vcm/fitter_vcm.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_instance_names.h"
#include "hold_repair/tavro_spar_options.h"
#include "hold_repair/tavro_vcm_status.h"
#include "tsm/tsm_tdc.h"

#include <climits>

namespace {

bool is_real_slack(int32_t slack) { return slack != INT_MAX && slack != -INT_MAX; }

DYGR_XY xy_of(const CDB_ATOM_NODE* atom) {
    const PLACE_DB* place_db = PLACE_DB::get();
    return place_db != nullptr ? place_db->get_xy_from_gid(atom->get_location_index()) : DYGR_XY{-1, -1};
}

bool is_usable(const VCM_FIND_RESULT& found) { return found.status == VCM_FIND_FOUND && found.location != -1; }

// A sink moved behind a wire-LUT already (with an earlier sink that shares its routing).
bool is_behind_wirelut(const CDB_ATOM_ITERM* iterm) {
    const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_THIS_NETLIST);
    return source != nullptr && CUT_LCELL_UTIL::atom_is_wire_lut(source->get_my_node());
}

}  // namespace

bool spar_is_wirelut_candidate(int32_t hold_slack, int32_t setup_slack, int threshold) {
    if (!is_real_slack(hold_slack) || !is_real_slack(setup_slack) || hold_slack >= 0) return false;
    return hold_slack < -int64_t{threshold} && int64_t{hold_slack} + setup_slack > 0;
}

void TAVRO_SPAR_IMPL::add_wireluts_for_hold() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "Add wire-LUTs for hold", BIN_LEVEL);
    m_vcm->set_implement_sta_option(VCM_IMPLEMENT_STA_ANNOTATE);
    const int threshold = SPAR_INI::tavro_spar_wirelut_hold_failure_threshold;
    // Sinks rather than edges: an insertion rebuilds the timing netlist, so each candidate's edge
    // is found again before it is tested.
    std::vector<CDB_ATOM_ITERM*> candidates;
    spar_for_each_connection_edge(*m_tdb_netlist, [&](TDB_EDGE* edge, CDB_ATOM_ITERM* iterm) {
        if (!m_ir_utils.has_iterm_routing(iterm) || !m_ir_utils.is_iterm_reroutable(iterm)) return;
        const ARC_INFO arc = unadjusted_arc_timing(edge);
        if (spar_is_wirelut_candidate(arc.hold_slack, arc.setup_slack, threshold)) candidates.push_back(iterm);
    });

    int added = 0;
    for (CDB_ATOM_ITERM* iterm : candidates) {
        if (is_behind_wirelut(iterm)) continue;
        TDB_EDGE* edge = m_tdb_netlist->get_ic_edge_to_iterm(iterm);
        if (edge == nullptr) continue;
        const ARC_INFO arc = unadjusted_arc_timing(edge);
        if (!spar_is_wirelut_candidate(arc.hold_slack, arc.setup_slack, threshold)) continue;
        if (insert_wirelut(iterm)) ++added;
        m_ir_utils.create_slack_calculator();
    }
    if (added > 0) {
        if (SPAR_INI::tavro_spar_debug) tavro_debug("Num wire-LUTs added = %d", added);
        if (SPAR_INI::report_fmax_per_phase) print_fmax("After IRSPAR wire-LUTs added");
    }
    m_vcm->set_implement_sta_option(SPAR_INI::tavro_spar_enable_ista ? VCM_IMPLEMENT_STA_INCREMENTAL : VCM_IMPLEMENT_STA_FULL);
}

bool TAVRO_SPAR_IMPL::insert_wirelut(CDB_ATOM_ITERM* iterm) {
    CDB_ATOM_NODE* sink = iterm->get_my_node();
    CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_THIS_NETLIST);
    const CDB_ATOM_OTERM* driver = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
    HDB_INSTANCE_NAME* name =
        HDB_INSTANCE_NAME::create_synthesized_name(tavro_design_instance_name(sink), "WIRELUT", false, true);
    // Without a driver in the sink's netlist or a name for the cell there is nothing to insert.
    if (source == nullptr || driver == nullptr || name == nullptr) return false;
    CDB_ATOM_NODE* cell = CUT_LCELL_UTIL::create_wire_lcell_atom(name->get_name(), nullptr, nullptr, sink->get_parent_netlist());
    if (cell == nullptr || cell->iterms().empty()) return false;
    m_vcm->insert_atom(cell, true);
    CDB_ATOM_ITERM* cell_input = *cell->begin_iterm();
    const CDB_ATOM_LOGICAL_PORT cell_output(cell->get_single_oterm());

    std::vector<CDB_ATOM_ITERM*> moved = shared_tlp_iterms(iterm);
    moved.push_back(iterm);
    m_vcm->connect(CDB_ATOM_LOGICAL_PORT(source), CDB_ATOM_LOGICAL_PORT(cell_input), false, false);
    for (CDB_ATOM_ITERM* moved_sink : moved) {
        m_vcm->disconnect(moved_sink, true);
        m_vcm->connect(cell_output, CDB_ATOM_LOGICAL_PORT(moved_sink), false, false);
    }

    DYGR_XY xy = xy_of(sink);
    VCM_FIND_RESULT found = m_vcm->find_location_at_xy(cell, xy);
    if (!is_usable(found)) {
        xy = xy_of(driver->get_my_node());
        found = m_vcm->find_location_at_xy(cell, xy);
    }
    bool success = false;
    if (is_usable(found)) {
        m_vcm->set_location(cell, found.location);
        const VCM_RESULT result = m_vcm->implement();
        tavro_debug(TAVRO_VCM_IMPLEMENT_RESULT_FORMAT, tavro_vcm_status_text(result.status).c_str());
        success = result.status == VCM_STATUS_SUCCESS;
    }
    if (!success) {
        m_vcm->undo_all();
        return false;
    }
    if (SPAR_INI::tavro_spar_debug) tavro_debug("Wire-LUT %s added at x=%d, y = %d", name->get_hierarchy_path().c_str(), xy.x, xy.y);
    m_vcm->clear_checkpoint_data();
    return true;
}
