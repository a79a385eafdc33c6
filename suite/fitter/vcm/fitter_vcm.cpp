/*
 * Carries out netlist, placement and parameter edits at once and puts an undo step for each into
 * m_journal. Edits that affect routing also mark terminals. implement takes all the marks, plan
 * widens them to whole connections from driver to final sink, and route hands these to the router
 * and moves the registers to the places it chose. Routing is journaled as the difference between
 * the trees before and after the run. Restoring a checkpoint or undoing everything runs the undo
 * steps and then updates the timing if anything was taken back.
 */
#include "fitter/vcm/fitter_vcm.h"

#include "ccl/ccl_internal_error.h"
#include "ccl/ccl_ksym.h"
#include "db/db_a2c.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_placement_rules.h"
#include "fitter/route/fitter_route_device.h"
#include "fitter/vcm/fitter_vcm_delays.h"
#include "fitter/vcm/fitter_vcm_edits.h"
#include "fitter/vcm/fitter_vcm_place.h"
#include "fitter/vcm/fitter_vcm_route_seam.h"
#include "fitter/vcm/fitter_vcm_timing.h"
#include "stand_in/stand_in_journal.h"

#include <algorithm>
#include <unordered_set>

namespace {

CDB_CHIP_DB_ENTRY* chip_of(FITCC_ENV* env) {
    CCL_ASSERT("VCM", env != nullptr && env->get_chip_db_entry() != nullptr);
    return env->get_chip_db_entry();
}

std::shared_ptr<const ROUTE_DEVICE> current_route_device() {
    std::shared_ptr<const ROUTE_DEVICE> device = ROUTE_DEVICE::of_current_device();
    CCL_ASSERT("VCM", device != nullptr);
    return device;
}

std::vector<HYDRA::CONNECTION_ARC> arcs_of(const std::vector<CDB_ATOM_ITERM*>& segment_sinks) {
    std::vector<HYDRA::CONNECTION_ARC> arcs;
    for (CDB_ATOM_ITERM* sink : segment_sinks) arcs.push_back({sink});
    return arcs;
}

// Only -1 means unplaced. Locations below -1 are places on the routing, so a test for negative
// values would wrongly reject placed registers.
bool is_placed(const CDB_ATOM_NODE* atom) { return atom->get_location_index() != -1; }

// A driver without a site of its own (a clock buffer, a netlist port, a constant) reaches its
// sinks outside the fabric the router serves: its connections are no routing work.
bool drives_through_fabric(const CDB_ATOM_NODE* driver) {
    return placement_site_kind(driver) != DEV_ELEMENT_INVALID || placement_on_routing(driver);
}

// Budgets for a connection from the caller's tables, else from the callback.
void attach_budgets(VCM_CONNECTION& connection, const VCM_IMPLEMENT_ARGS& args) {
    // The last arc ends at the connection's final sink, which is the key of the caller's tables;
    // arcs must not be empty.
    CDB_ATOM_ITERM* sink = connection.arcs.back().dest_iterm;
    auto budgets = args.delay_budgets.find(sink);
    if (budgets != args.delay_budgets.end()) {
        connection.budgets = budgets->value;
    } else if (args.callback) {
        // The callback is asked only when the table has no budgets for this sink. It gets a list
        // of one connection and answers by filling in the budgets and criticality of that entry.
        std::vector<HYDRA::HYDRA_ITERM_INFO> infos{{connection.driver, sink, connection.arcs, {}, 0.0f}};
        args.callback(infos);
        connection.budgets = std::move(infos.front().delay_budgets);
        connection.criticality = infos.front().criticality;
    }
    // Keeps at most one budget per arc: three budgets for two arcs lose the last, while one budget
    // for two arcs stays one.
    connection.budgets.resize(std::min(connection.budgets.size(), connection.arcs.size()));
    // Looked up last, so a criticality in the caller's table wins over one from the callback.
    auto criticality = args.criticalities.find(sink);
    if (criticality != args.criticalities.end()) connection.criticality = criticality->value;
}

}  // namespace

// The work of one implement, gathered before anything is changed. With a status other than
// VCM_STATUS_SUCCESS the lists may be cut short and must not be carried out.
struct VCM::PLAN {
    std::vector<VCM_CONNECTION> connections;
    std::vector<CDB_ATOM_ITERM*> disconnected_sinks;  // their routing goes
    VCM_STATUS status = VCM_STATUS_SUCCESS;
};

VCM::VCM(VCM_STATE state, bool timing_driven, FITCC_ENV* env, std::string client_name, OPTIONS options)
    : m_netlist(chip_of(env)->get_atom_netlist()),
      m_routing(chip_of(env)->get_routing()),
      m_route_device(current_route_device()),
      m_client(std::move(client_name)),
      m_options(std::move(options)),
      m_sta_mode(timing_driven ? VCM_IMPLEMENT_STA_INCREMENTAL : VCM_IMPLEMENT_STA_NONE),
      m_no_touch_key(KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "SPaR_NO_TOUCH")) {
    // The name and options have already been moved into the members, so the record is built from
    // those and not from the parameters.
    std::string arguments = std::to_string(state) + ", " + (timing_driven ? "true" : "false") + ", " + m_client;
    for (const auto& [name, value] : m_options) arguments += ", " + name + "=" + value;
    journal_record("VCM::VCM", std::move(arguments));
}

void VCM::set_implement_sta_option(VCM_IMPLEMENT_STA_MODE mode) {
    journal_record("VCM::set_implement_sta_option", std::to_string(mode));
    m_sta_mode = mode;
}

void VCM::force_hydra_instance(std::string name, OPTIONS options) {
    m_client = std::move(name);
    m_options = std::move(options);
}

// ---- Changes ---------------------------------------------------------------------------------

void VCM::mark(CDB_ATOM_ITERM* iterm) {
    // The set drops repeats while the vector keeps the marking order. A repeated mark adds no undo
    // step, so undoing it cannot remove the first one.
    if (!m_marked_set.insert(iterm).second) return;
    m_marked.push_back(iterm);
    // Taken back in reverse order, so the mark is the last one unless implement used it up.
    m_journal.record([this, iterm] {
        // implement empties both containers, so a mark it has used up is not found here and there
        // is nothing to take back.
        if (m_marked_set.erase(iterm) == 0) return;
        if (m_marked.back() == iterm) {
            m_marked.pop_back();
        } else {
            std::erase(m_marked, iterm);
        }
    });
}

// A moved atom makes the routes on both sides stale: those into its connected inputs and those
// from its outputs to every sink.
void VCM::mark_connections_of(const CDB_ATOM_NODE* atom) {
    for (CDB_ATOM_ITERM* iterm : atom->iterms()) {
        if (iterm->is_connected()) mark(iterm);
    }
    for (CDB_ATOM_OTERM* oterm : atom->oterms()) {
        for (CDB_ATOM_ITERM* sink : oterm->fanout(CDB_TRAVERSE_HIERARCHY)) mark(sink);
    }
}

void VCM::reroute(CDB_ATOM_ITERM* iterm, bool) {
    if (iterm) mark(iterm);
}

bool VCM::connect(const CDB_ATOM_LOGICAL_PORT& source, const CDB_ATOM_LOGICAL_PORT& sink, bool, bool) {
    CDB_ATOM_OTERM* oterm = vcm_find_oterm(m_netlist, source);
    CDB_ATOM_ITERM* iterm = vcm_find_iterm(m_netlist, sink);
    if (!oterm || !iterm || oterm->get_my_node()->get_parent_netlist() != iterm->get_my_node()->get_parent_netlist()) {
        return false;
    }
    // Only the sink's atom has to be modifiable; the source's atom is not asked.
    if (!iterm->get_my_node()->is_modifiable()) return false;
    // The edit is recorded before the mark, so undoing drops the mark first and then restores the
    // old connection.
    m_journal.record(vcm_reconnect(iterm, oterm));
    m_netlist_edited = true;
    mark(iterm);
    return true;
}

bool VCM::disconnect(CDB_ATOM_ITERM* iterm, bool) {
    if (!iterm || !iterm->is_connected() || !iterm->get_my_node()->is_modifiable()) return false;
    m_journal.record(vcm_reconnect(iterm, nullptr));
    m_netlist_edited = true;
    // The iterm has no driver any more, but the mark is still needed: plan finds it unconnected
    // and lists its routing for removal.
    mark(iterm);
    return true;
}

bool VCM::insert_atom(CDB_ATOM_NODE* atom, bool) {
    if (!atom) return false;
    // No connection is marked here; connecting the atom's terminals afterwards does that.
    m_journal.record(vcm_adopt_atom(m_netlist, atom));
    m_netlist_edited = true;
    return true;
}

bool VCM::set_location(CDB_ATOM_NODE* atom, int32_t location) {
    if (!atom || !atom->is_modifiable()) return false;
    // The element is found before anything is touched, so a location that cannot hold the atom
    // leaves the atom, journal and marks as they were.
    const std::optional<uint32_t> element = vcm_location_element(atom, location, m_route_device->die());
    if (!element) return false;
    m_journal.record(vcm_move(atom, location, *element));
    mark_connections_of(atom);
    return true;
}

VCM_FIND_RESULT VCM::find_location_at_xy(const CDB_ATOM_NODE* atom, DYGR_XY xy) const {
    const std::optional<int32_t> site = atom ? vcm_free_site_at(atom, xy, *m_netlist, m_route_device->place_info()) : std::nullopt;
    if (!site) return {};
    return {VCM_FIND_FOUND, *site};
}

bool VCM::set_atom_parameter(CDB_ATOM_NODE* atom, int parameter, int64_t setting) {
    if (!atom || !atom->is_modifiable()) return false;
    // Journaled like the other edits, but no connection is marked, because neither a terminal nor
    // a location changes.
    m_journal.record(vcm_set_parameter(atom, parameter, setting));
    return true;
}

VCM_STATUS VCM::place_zipis_from_iterm_and_update_netlist(const std::vector<int32_t>& locations, CDB_ATOM_ITERM* iterm) {
    if (!iterm) return VCM_STATUS_ILLEGAL_OPERATION;
    const std::vector<CDB_ATOM_ITERM*> chain = vcm_segment_sinks(iterm);
    // The chain runs from the driver's side to the iterm itself, so all its entries but the last
    // are register inputs.
    const size_t registers = chain.size() - 1;
    if (locations.size() > registers) return VCM_STATUS_ILLEGAL_OPERATION;
    // Fewer locations than registers fill the end of the chain. With registers r1 and r2 and one
    // location, first is 2 - 1 = 1, so r2, which drives the iterm, is placed and r1 stays.
    const size_t first = registers - locations.size();
    // All locations are checked before the first register moves, so a bad one in the middle of the
    // list leaves no half-done placement.
    for (size_t i = 0; i < locations.size(); ++i) {
        const CDB_ATOM_NODE* reg = chain[first + i]->get_my_node();
        const bool on_routing = locations[i] < -1;
        if (!on_routing || !reg->is_modifiable() || !vcm_location_element(reg, locations[i], m_route_device->die())) {
            return VCM_STATUS_ILLEGAL_LOCATION;
        }
    }
    for (size_t i = 0; i < locations.size(); ++i) set_location(chain[first + i]->get_my_node(), locations[i]);
    return VCM_STATUS_SUCCESS;
}

// ---- Implement -------------------------------------------------------------------------------

VCM::PLAN VCM::plan(const std::vector<CDB_ATOM_ITERM*>& marked) const {
    PLAN plan;
    std::vector<CDB_ATOM_ITERM*> sinks;
    // Shared by both lists, so a terminal enters the plan once. Marks on a register input and on
    // the sink behind it lead to the same final sink and give one connection, and an unconnected
    // input already listed for removal is not taken up again as a sink.
    std::unordered_set<const CDB_ATOM_ITERM*> seen;
    for (CDB_ATOM_ITERM* iterm : marked) {
        // A register input without a driver leaves its pair in the routing: it goes too.
        if (!iterm->is_connected() && seen.insert(iterm).second) plan.disconnected_sinks.push_back(iterm);
        for (CDB_ATOM_ITERM* sink : vcm_connection_sinks_from(iterm)) {
            if (seen.insert(sink).second) sinks.push_back(sink);
        }
    }
    for (CDB_ATOM_ITERM* sink : sinks) {
        const std::vector<CDB_ATOM_ITERM*> chain = vcm_segment_sinks(sink);
        // The first segment's source is the driver of the whole connection. It is null when a
        // register in front of the sink has lost its input; the sink's own routing then has to go
        // as well.
        CDB_ATOM_OTERM* driver = chain.front()->get_source(CDB_TRAVERSE_HIERARCHY);
        if (driver == nullptr) {
            plan.disconnected_sinks.push_back(sink);
            continue;
        }
        if (!drives_through_fabric(driver->get_my_node())) continue;
        const bool untouchable = std::any_of(chain.begin(), chain.end(), [this](const CDB_ATOM_ITERM* segment_sink) {
            return has_timing_dont_touch(segment_sink->get_my_node(), nullptr, nullptr);
        });
        // The order decides which status is reported when several apply: length, then untouchable
        // atoms, then placement. Four segments mean three registers, one too many. An unplaced
        // register is no obstacle, since the router chooses its place; only the driver and the
        // final sink must be placed.
        if (chain.size() > 3) plan.status = VCM_STATUS_UNSUPPORTED_ROUTE;
        else if (untouchable) plan.status = VCM_STATUS_TIMING_DONT_TOUCH_NODE;
        else if (!is_placed(driver->get_my_node()) || !is_placed(sink->get_my_node())) plan.status = VCM_STATUS_INCOMPLETE_PLACEMENT;
        // The first connection that fails ends the planning. plan is const and implement has not
        // touched the routing yet, so nothing needs to be taken back.
        if (plan.status != VCM_STATUS_SUCCESS) return plan;
        plan.connections.push_back({driver, arcs_of(chain), {}, 0.0f});
    }
    return plan;
}

bool VCM::route(PLAN& plan, const VCM_IMPLEMENT_ARGS& args, VCM_RESULT& result) {
    for (VCM_CONNECTION& connection : plan.connections) attach_budgets(connection, args);
    std::unordered_set<const CDB_ATOM_ITERM*> preserved;
    for (const auto& [iterm, not_reroutable] : args.preserve) preserved.insert(iterm);
    // Only connections the caller keeps records of may be torn up by the router on its own.
    HYDRA::TERMINAL_FILTER filter = [this, &args, preserved](CDB_ATOM_ITERM* iterm) {
        // The filter holds args by reference, so it must not be used after this call has returned;
        // the preserved set is copied into it.
        const bool has_record = args.delay_budgets.contains(iterm) || args.criticalities.contains(iterm);
        return has_record && !preserved.contains(iterm) && !has_timing_dont_touch(iterm->get_my_node(), nullptr, nullptr);
    };
    HYDRA::IR_PARAMS params;
    params.autonomous_ripup = args.autonomous_ripup;
    params.budget_callback = args.callback;
    const VCM_ROUTE_REQUEST request{m_client, m_options, std::move(filter), std::move(params), plan.connections};
    VCM_ROUTE_OUTCOME outcome = vcm_route_and_commit(*m_routing, m_route_device->graph(), request);
    // Stored before the commit is checked, so the caller gets the router's result for a failed run
    // too. It is a copy because the placements are still read from the outcome below.
    result.ir_result = std::make_unique<HYDRA::IR_RESULT>(outcome.result);
    if (!outcome.committed) return false;
    const DYGR_ROUTE_INFO& route_info = m_route_device->route_info();
    for (const VCM_CONNECTION& connection : plan.connections) {
        CDB_ATOM_ITERM* sink = connection.arcs.back().dest_iterm;
        const std::vector<int32_t> placements = outcome.result.get_zipi_placements(connection.driver, sink);
        // The last arc ends at the final sink, which is not a register, so i + 1 stays below the
        // arc count: three arcs allow for two registers.
        for (size_t i = 0; i < placements.size() && i + 1 < connection.arcs.size(); ++i) {
            CDB_ATOM_NODE* reg = connection.arcs[i].dest_iterm->get_my_node();
            if (reg->get_location_index() == placements[i]) continue;
            // Moved directly and not through set_location, which would mark the connections just
            // routed for another run.
            m_journal.record(vcm_move(reg, placements[i], route_info.get_dev_element_from_gid(static_cast<DEV_GID>(placements[i]))));
        }
        result.routed_iterms.push_back(sink);
    }
    return true;
}

void VCM::clear_routing_of(const std::vector<CDB_ATOM_ITERM*>& sinks) {
    CDB_RE_ROUTING_MODIFIER modifier(m_routing, m_client);
    for (CDB_ATOM_ITERM* sink : sinks) {
        // The first route node is asked for again after each removal, since a sink may have
        // several and the last id found is gone. A node's children are erased before the node
        // itself, which must be a leaf by then.
        for (int32_t node = m_routing->get_first_iterm_route_id(sink); node != CDB_RE_NONE;
             node = m_routing->get_first_iterm_route_id(sink)) {
            while (m_routing->nodes[node].first_child != CDB_RE_NONE) modifier.erase(m_routing->nodes[node].first_child);
            modifier.erase_leaf(node);
        }
    }
}

void VCM::record_routing_change(const std::vector<VCM_TREE>& before) {
    VCM_TREE_CHANGE change = vcm_tree_change(before, vcm_sorted_trees_of(*m_routing));
    // A run that left the trees as they were adds no undo step.
    if (change.empty()) return;
    m_journal.record([this, change = std::move(change)] { vcm_revert_tree_change(*m_routing, change, m_client); });
}

VCM_RESULT VCM::implement(VCM_IMPLEMENT_ARGS* args) {
    static const VCM_IMPLEMENT_ARGS NO_ARGS;
    // The marks are taken before any return, so a run that fails early uses them up as well.
    const std::vector<CDB_ATOM_ITERM*> marked = std::exchange(m_marked, {});
    m_marked_set.clear();
    VCM_RESULT result;
    // A test may make the run fail with a chosen status before anything is done.
    const JOURNAL_ANSWER scripted = journal_record("VCM::implement", m_client);
    if (scripted.failed || scripted.value) {
        // A failed answer gives VCM_STATUS_ILLEGAL_OPERATION whatever its value; otherwise the
        // value itself is the status.
        result.status = static_cast<int8_t>(scripted.failed ? VCM_STATUS_ILLEGAL_OPERATION : scripted.as_int(VCM_STATUS_SUCCESS));
        return result;
    }
    PLAN plan = this->plan(marked);
    if (plan.status != VCM_STATUS_SUCCESS) {
        result.status = plan.status;
        return result;
    }
    // Must be taken before clear_routing_of, or undoing could not bring back the trees removed
    // there.
    const std::vector<VCM_TREE> before = vcm_sorted_trees_of(*m_routing);
    clear_routing_of(plan.disconnected_sinks);
    // With only disconnected sinks to clear, the router is not run and the step counts as done.
    const bool routed = plan.connections.empty() || route(plan, args ? *args : NO_ARGS, result);
    // Recorded even when routing failed, since clear_routing_of may already have changed the
    // trees. It comes after the register moves of route, so undoing restores the trees first and
    // the register places after them.
    record_routing_change(before);
    if (!routed) {
        result.status = VCM_STATUS_NO_ROUTE;
        return result;
    }
    if (update_timing()) result.timing_update = VCM_IMPLEMENT_STA_INCREMENTAL;
    if (!m_skip_iu2b2) journal_record("VCM::incremental_u2b2", m_client);
    return result;
}

// ---- Checkpoints -----------------------------------------------------------------------------

bool VCM::update_timing() {
    const bool analysed = vcm_update_timing(m_sta_mode, m_netlist_edited, *m_routing);
    m_netlist_edited = false;
    return analysed;
}

// What was taken back may have included netlist edits.
void VCM::retime_after_undo() {
    m_netlist_edited = true;
    update_timing();
}

VCM_RESTORE_RESULT VCM::restore_checkpoint(uint64_t id) {
    const size_t before = m_journal.size();
    if (!m_journal.restore(id)) return VCM_RESTORE_RESULT::UNKNOWN_CHECKPOINT;
    // An unchanged journal size means that nothing was taken back, and the timing is then left
    // alone.
    if (m_journal.size() != before) retime_after_undo();
    return VCM_RESTORE_RESULT::RESTORED;
}

VCM_RESTORE_RESULT VCM::undo_all() {
    const size_t before = m_journal.size();
    m_journal.undo_all();
    if (m_journal.size() != before) retime_after_undo();
    return VCM_RESTORE_RESULT::RESTORED;
}

// ---- Queries ---------------------------------------------------------------------------------

VCM_ITERM_FOREST VCM::get_iterm_forest_for_reroute_with_shared_tlp_iterms(CDB_ATOM_ITERM* iterm) const {
    return vcm_reroute_forest(iterm, *m_routing);
}

bool VCM::get_current_delays_for_iterm_forest(const VCM_ITERM_FOREST& forest,
                                              KTL::DENSE_HASH<CDB_ATOM_ITERM*, std::vector<HYDRA::DELAY_BUDGET>>& delays,
                                              KTL::DENSE_HASH<CDB_ATOM_ITERM*, HYDRA::DELAY_BUDGET>* cell_delays) const {
    const ROUTE_DEVICE& device = *m_route_device;
    // The lambda supplies the delay of a single routing node from the device; vcm_current_delays
    // gathers these into the delays of each leaf's segments.
    const bool complete = vcm_current_delays(forest, *m_routing, [&device](uint32_t node) {
        const ROUTE_DELAY& delay = device.delay(node);
        return HYDRA::DELAY_BUDGET{delay.min, delay.max};
    }, delays);
    if (cell_delays) {
        for (int leaf : forest.leaves()) {
            CDB_ATOM_ITERM* sink = forest.nodes[leaf].value;
            // A leaf without an entry in delays gets no cell delay either.
            if (delays.contains(sink)) (*cell_delays)[sink] = m_cell_delays.of(sink);
        }
    }
    return complete;
}

bool VCM::has_timing_dont_touch(const CDB_ATOM_NODE* node, const TDB_NETLIST*, const ZIPI::UTIL*) const {
    if (node == nullptr) return false;
    if (!node->is_modifiable()) return true;
    const A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
    // The presence of the key counts, not its value. Without an A2C instance, only the modifiable
    // test above decides.
    return a2c && !a2c->get_atom_metadata(node, m_no_touch_key).is_null();
}
