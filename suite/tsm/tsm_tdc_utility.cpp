/*
 * Serves timing requests on the one timing netlist held by TDB_MANAGER, so all utilities share its
 * corners and delays. A request obtains that netlist by snapshot, build or update, loads the
 * wanted corners, annotates them where needed and runs a full analysis. Slack queries read the
 * stored results of the last analysis, not the delays. New delays set on a connection or by a
 * model switch therefore need another analysis before the slacks can show them.
 */
#include "tsm/tsm_tdc_utility.h"

#include "db/db_cdb_atom.h"
#include "pti/tsm_pti.h"
#include "pti/tsm_pti_delays.h"
#include "stand_in/stand_in_journal.h"
#include "tsm/tsm_design.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_tdbg.h"
#include "tsm/tsm_tdc.h"

#include <fmt/format.h>

#include <algorithm>

namespace {
// A count rather than a flag, so scopes can nest: with two alive it is 2, and the mode stays
// active when the inner one ends and leaves 1.
int g_retimer_mode_scopes = 0;
}

FITCC_TDC_RETIMER_MODE::FITCC_TDC_RETIMER_MODE() { ++g_retimer_mode_scopes; }
FITCC_TDC_RETIMER_MODE::~FITCC_TDC_RETIMER_MODE() { --g_retimer_mode_scopes; }
bool FITCC_TDC_RETIMER_MODE::is_active() { return g_retimer_mode_scopes > 0; }

FITCC_TDC_UTILITY::FITCC_TDC_UTILITY(CMP_FACADE* cmp, CDB_ATOM_NETLIST* netlist, const CDB_RE_ROUTING* routing,
                                     const FITCC_TDC_REQUEST& first)
    : m_cmp(cmp), m_netlist(netlist), m_routing(routing) {
    // The analysis result is part of the request's result, so a failed analysis also counts as an
    // init error.
    m_init_errors = !request(first);
}

bool FITCC_TDC_UTILITY::request(const FITCC_TDC_REQUEST& r) {
    std::string models;
    for (const TDB_TIMING_MODEL& model : r.models) models.append(models.empty() ? "" : " ").append(model.get_debug_string());
    // A failure scripted in the journal ends the request here, before the current design or the
    // timing netlist is touched.
    if (journal_record("FITCC_TDC_UTILITY::request", fmt::format("{},{},{}", r.request_type, r.invoke_mode, models)).failed)
        return false;
    TSM_DESIGN::set(m_netlist, m_routing);
    TDB_MANAGER* manager = TDB_MANAGER::get();
    TDC_ATOM_NETLIST_TAINT_MANAGER* taints = tdc_get_atom_netlist_taint_manager();
    // A read request with no readable snapshot is served like the others, from the atom netlist.
    const bool read = r.request_type == 2 && manager->read_tdb_netlist_from_disk(true);
    // Three cases follow: a successful read keeps the snapshot, a missing netlist is built, which
    // needs an atom netlist, and an existing one is updated only if the atom netlist has changed
    // since.
    if (!read && manager->get_tdb_netlist() == nullptr) {
        if (m_netlist == nullptr) return false;
        manager->set_tdb_netlist(tdbg_build_netlist(m_netlist));
    } else if (!read && !taints->tdc_reflects_atom_netlist_exactly()) {
        tdbg_update_netlist(*manager->get_tdb_netlist());
    }
    const std::vector<TDB_TIMING_MODEL> wanted =
        r.models.empty() ? std::vector<TDB_TIMING_MODEL>{TDB_TIMING_MODEL::create_default_timing_model(m_cmp, 0)} : r.models;
    TDB_NETLIST& netlist = *manager->get_tdb_netlist();
    // Set before the corners are loaded and annotated. The end of the scope does not reset the
    // mark on the netlist.
    if (FITCC_TDC_RETIMER_MODE::is_active()) netlist.set_retimer_mode(true);
    for (const TDB_TIMING_MODEL& model : wanted) netlist.get_corner_manager()->load_corner(model);
    // Must follow the loading, as it covers the corners loaded by then. After a snapshot read the
    // delays are not computed again.
    if (!read) pti_annotate_all_corners(netlist, m_routing);
    taints->clear_tainted_atom_ids();
    // Later requests rely on this mark to skip the update, so it is set only once the netlist has
    // been brought up to date or read.
    taints->indicate_tdc_reflects_atom_netlist_exactly();
    return sta_full_update_timing();
}

bool FITCC_TDC_UTILITY::perform_quick_timing_analysis() { return sta_full_update_timing_of_path_type(STA_LONG_PATH); }
bool FITCC_TDC_UTILITY::perform_quick_min_timing_analysis() {
    return sta_full_update_timing_of_path_type(STA_SHORT_PATH);
}

int FITCC_TDC_UTILITY::get_slack_of_iterm(const CDB_ATOM_ITERM* iterm) const {
    // A scripted slack wins even when there is no netlist or no analysis result.
    if (const auto scripted = m_scripted_slacks.find(iterm); scripted != m_scripted_slacks.end()) return scripted->second;
    const TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist();
    std::shared_ptr<const STA_RESULTS> results = sta_get_db_mgr()->get_results();
    const TDB_EDGE* edge = netlist ? netlist->get_ic_edge_to_iterm(iterm) : nullptr;
    if (edge == nullptr || !results) return TDB_NO_SLACK;
    // One kind is chosen for the whole query: a single corner with long-path results makes it
    // setup, and corners without them are then skipped, so setup and hold slacks never mix.
    const bool setup = std::any_of(results->corners().begin(), results->corners().end(),
                                   [](const STA_CORNER_RESULT& corner) { return corner.long_path; });
    int worst = TDB_NO_SLACK;
    for (const STA_CORNER_RESULT& corner : results->corners()) {
        if (!(setup ? corner.long_path : corner.short_path)) continue;
        const STA_SLACK s = results->worst_edge_slack(corner, setup, *edge);
        // Invalid slacks are left out. With 120 and -35 from two corners the answer is -35; with
        // no valid slack it stays TDB_NO_SLACK.
        if (s.valid()) worst = std::min(worst, s.slack);
    }
    return worst;
}

int FITCC_TDC_UTILITY::get_slack_of_iterm(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port_type, int index) const {
    // The index is narrowed to 16 bits, so callers must keep it within 0 to 65535; 65536 would
    // become 0.
    const CDB_ATOM_ITERM* iterm = atom ? atom->get_input_term_by_type(port_type, static_cast<uint16_t>(index)) : nullptr;
    return iterm ? get_slack_of_iterm(iterm) : TDB_NO_SLACK;
}

bool FITCC_TDC_UTILITY::annotate_delays_of_connection(const CDB_ATOM_ITERM* iterm) {
    TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist();
    const TDB_EDGE* edge = netlist ? netlist->get_ic_edge_to_iterm(iterm) : nullptr;
    if (edge == nullptr) return false;
    // The delay is computed per corner from that corner's own model, so the same connection can
    // get different values in each.
    for (const auto& corner : netlist->get_corner_manager()->corners())
        netlist->set_4_delays(edge->get_id(), PTI_CORNER_DELAYS(corner->get_model()).interconnect_delay(m_routing, iterm), corner.get());
    return true;
}

bool FITCC_TDC_UTILITY::annotate_delays_of_connection(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port_type, int index,
                                                      int max_delay, int min_delay) {
    const CDB_ATOM_ITERM* iterm = atom ? atom->get_input_term_by_type(port_type, static_cast<uint16_t>(index)) : nullptr;
    TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist();
    const TDB_EDGE* edge = netlist && iterm ? netlist->get_ic_edge_to_iterm(iterm) : nullptr;
    if (edge == nullptr) return false;
    // The order is maximum rise and fall, then minimum rise and fall: 300 and 100 give {300, 300,
    // 100, 100}.
    const TDB_4_DELAYS delays{max_delay, max_delay, min_delay, min_delay};
    for (const auto& corner : netlist->get_corner_manager()->corners()) netlist->set_4_delays(edge->get_id(), delays, corner.get());
    return true;
}

void FITCC_TDC_UTILITY::prepare_for_retiming() { journal_record("FITCC_TDC_UTILITY::prepare_for_retiming"); }

bool FITCC_TDC_UTILITY::switch_annotated_timing_model(int dat_timing_models) {
    journal_record("FITCC_TDC_UTILITY::switch_annotated_timing_model", std::to_string(dat_timing_models));
    TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist();
    const TDB_TIMING_MODEL model = TDB_TIMING_MODEL::create_default_timing_model(m_cmp, dat_timing_models);
    if (netlist == nullptr || !model.is_valid()) return false;
    const TDB_CORNER* corner = netlist->get_corner_manager()->load_corner(model);
    // Annotated before it becomes current, so the current corner never lacks delays for this
    // routing. No analysis is run here.
    pti_annotate_corner(*netlist, corner, m_routing);
    return netlist->get_corner_manager()->change_corner(corner);
}

int FITCC_TDC_UTILITY::get_tapi_mode() const { return journal_record("FITCC_TDC_UTILITY::get_tapi_mode").as_int(0); }
