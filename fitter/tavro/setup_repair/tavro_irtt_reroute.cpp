// One re-route pass of the timing tamer: the forest of the chosen connections, the optional slack
// allocation over it, the change manager's implement with the plan's budgets and its undo, the
// budget callback, and the routing-information records.
#include "setup_repair/tavro_irtt.h"

#include "ccl/ccl_gen.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_file_streams.h"
#include "hold_repair/tavro_spar_slack_alloc.h"
#include "hold_repair/tavro_vcm_status.h"
#include "setup_repair/tavro_irtt_callback_budgets.h"
#include "setup_repair/tavro_irtt_options.h"
#include "setup_repair/tavro_irtt_reroute_order.h"
#include "setup_repair/tavro_irtt_texts.h"
#include "tsm/tsm_tdb.h"

// The forest of each entry comes from the change manager through the lambda, so the merge itself
// needs no access to it. The list is taken by value: a caller that is done with its own can move
// it in, as the budget callback does.
VCM_ITERM_FOREST TAVRO_IRTT::build_iterms_forest(std::vector<IRTT_ARC_ENTRY> entries) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, IRTT_TEXT::BIN_BUILD_FOREST, BIN_LEVEL);
    return irtt_merge_iterm_forests(entries, [this](CDB_ATOM_ITERM* iterm) {
        return m_vcm->get_iterm_forest_for_reroute_with_shared_tlp_iterms(iterm);
    });
}

// The returned function reads m_routing when it is called, not when it is made, so it follows the
// current routing. It captures `this` and must not outlive the object.
IRTT_SHARED_OF TAVRO_IRTT::shared_tlp_iterms() const {
    return [this](CDB_ATOM_ITERM* iterm) { return VCM_UTIL::get_shared_tlp_iterms(iterm, *m_routing, m_route_info); };
}

// Runs the allocator over `pass` and copies the result into m_arc_info. `pass` has to be the arc
// table made from this same forest, because the write-back goes through the two together.
void TAVRO_IRTT::allocate_slacks(const VCM_ITERM_FOREST& forest, IRTT_ARC_TABLE& pass, int iteration) {
    TAVRO_SPAR_SLACK_ALLOC::EDGE_SLACK_FN edge_slack = [this](TDB_EDGE* edge) -> std::pair<int, int> {
        const auto found = m_arc_info.find(edge->get_iterm());
        // An edge without a record gets INT_MAX for both slacks. The pair is hold first, setup
        // second.
        if (found == m_arc_info.end()) return {INT_MAX, INT_MAX};
        return {found->value.hold_slack, found->value.setup_slack};
    };
    // The timing tamer keeps no history of earlier passes.
    TAVRO_SPAR_SLACK_ALLOC::PAST_ARC_INFO_FN no_past = [](CDB_ATOM_ITERM*, int) -> const ARC_INFO* { return nullptr; };
    DYGR_PLACE_INFO* place_info = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_place_info();
    // The allocator is handed a copy, so the caller's forest stays as it was for the write-back
    // and for the plan that reroute_forest builds from it afterwards.
    VCM_ITERM_FOREST allocation_forest = forest;
    TAVRO_SPAR_SLACK_ALLOC allocator(m_tdb_netlist, place_info, &pass, &allocation_forest, std::move(edge_slack),
                                     std::move(no_past), 0.5f, nullptr);
    allocator.run(iteration);
    irtt_write_back_pass_arcs(forest, pass, m_arc_info);
}

// Returns the checkpoint that holds the routing at the end of the pass: a new one after a
// successful implement, otherwise the one passed in. The caller must therefore pass the checkpoint
// of the current routing, since with an empty plan it comes back without being restored.
uint64_t TAVRO_IRTT::reroute_forest(const VCM_ITERM_FOREST& forest, CLOCK_DOMAIN clock_domain, uint64_t checkpoint_id,
                                    int iteration) {
    // Reading m_arc_info here also makes the records that the budgets below look up.
    IRTT_ARC_TABLE pass = irtt_pass_arc_table(forest, m_arc_info, shared_tlp_iterms());
    if (IRTT_OPTION::allocate_slacks) allocate_slacks(forest, pass, iteration);

    // Comes after the slack allocation, which rewrites records in m_arc_info, so that the budgets
    // start from the allocated slacks.
    IRTT_REROUTE_PLAN plan = find_iterms_to_reroute_with_delay_budgets(forest);
    irtt_verbose_debug(IRTT_TEXT::REROUTE_COUNT, clock_domain.first, clock_domain.second, plan.reroute_iterms.size());
    // Fixes the order of the marking loop below: slacks of -50, -120 and -50 are handed over as
    // -120 first, then the two -50 sinks by logical port.
    irtt_sort_reroute_iterms(plan.reroute_iterms);
    // Recorded before the implement, so the entries show the routing and timing the pass starts
    // from. This also happens when the plan turns out empty, and it covers iterms that are already
    // in the set.
    if (IRTT_OPTION::print_routing_info) {
        for (const auto& [iterm, slack] : plan.reroute_iterms) m_rerouted_iterms.insert(iterm);
        record_routing_info(iteration);
    }
    // Nothing worth re-routing: the routing stays as it is and the pass ends here.
    if (plan.reroute_iterms.empty()) return checkpoint_id;
    for (const auto& [iterm, slack] : plan.reroute_iterms) m_vcm->reroute(iterm, false);

    // `args` refers into the plan, which therefore has to live until implement returns.
    VCM_IMPLEMENT_ARGS& args = plan.implement_args;
    args.callback = [this](std::vector<HYDRA::HYDRA_ITERM_INFO>& infos) { return get_dbs_and_crits_irtt_callback(infos); };
    args.autonomous_ripup = IRTT_OPTION::allow_autonomous_ripup;
    // Without racad the field keeps the value the plan gave it.
    if (m_use_racad) args.use_racad_skews = IRTT_OPTION::use_vcm_racad;
    args.timing_tamer = true;
    irtt_verbose_debug("%s", IRTT_TEXT::ROUTING_TO_RESOLVE_CONGESTION);
    const VCM_RESULT result = m_vcm->implement(&args);
    tavro_debug(TAVRO_VCM_IMPLEMENT_RESULT_FORMAT, tavro_vcm_status_text(result.status).c_str());
    // Any other status counts as a failure and sends the routing back to the checkpoint passed in.
    if (result.status == VCM_STATUS_SUCCESS) {
        irtt_verbose_debug("%s", IRTT_TEXT::IMPLEMENT_SUCCEEDED);
        return m_vcm->get_checkpoint_id();
    }
    irtt_verbose_debug("%s", IRTT_TEXT::IMPLEMENT_FAILED);
    // A checkpoint the change manager cannot go back to leaves the routing unknown to the pass.
    if (m_vcm->restore_checkpoint(checkpoint_id) != VCM_RESTORE_RESULT::RESTORED)
        TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, IRTT_TEXT::RESTORE_FAILED);
    return checkpoint_id;
}

// Given to the change manager as the implement callback; it fills the budgets into the infos in
// place. The tables it reads are members, so they must stay valid while the implement runs.
bool TAVRO_IRTT::get_dbs_and_crits_irtt_callback(std::vector<HYDRA::HYDRA_ITERM_INFO>& iterm_info_vec) {
    if (IRTT_OPTION::allocate_slacks) {
        std::vector<IRTT_ARC_ENTRY> entries;
        // Each connection of the batch becomes one entry, with the record of its sink as the
        // timing.
        for (const HYDRA::HYDRA_ITERM_INFO& info : iterm_info_vec)
            for (const HYDRA::CONNECTION_ARC& arc : info.arcs)
                entries.push_back(IRTT_ARC_ENTRY{m_arc_info[arc.dest_iterm], arc.dest_iterm});
        const VCM_ITERM_FOREST forest = build_iterms_forest(std::move(entries));
        IRTT_ARC_TABLE pass = irtt_pass_arc_table(forest, m_arc_info, shared_tlp_iterms());
        // The callback's parameters carry no convergence number, so the allocator gets 1 on every
        // call.
        allocate_slacks(forest, pass, 1);
    }
    IRTT_CALLBACK_TABLES tables{m_arc_info, m_delay_budgets, m_iterm_criticality_cache};
    // Read once before the loop, so that all connections of a batch are budgeted under the same
    // settings.
    const IRTT_CALLBACK_SETTINGS settings = IRTT_CALLBACK_SETTINGS::from_ini();
    for (HYDRA::HYDRA_ITERM_INFO& info : iterm_info_vec) irtt_fill_connection_budgets(info, tables, settings);
    return true;
}

float TAVRO_IRTT::filter_criticality(float criticality) const {
    return irtt_filter_criticality(criticality, IRTT_CRIT_FILTER::from_ini());
}

void TAVRO_IRTT::record_routing_info(int iteration) {
    for (CDB_ATOM_ITERM* iterm : m_rerouted_iterms) {
        // Asked before routing_info_slots: if that call makes the iterm's record, a later test
        // would no longer show a first meeting.
        const bool first_met = !m_iterm_routing_info.contains(iterm);
        IRTT_ROUTING_INFO_SLOTS& slots = routing_info_slots(iterm);
        // Slot 0 holds the state before an iterm's first re-route. One first chosen at number 3 is
        // written to slot 0, and a recording at number 4 then goes to slot 4.
        const size_t slot = first_met ? 0 : size_t(iteration);
        // The cast to size_t turns a negative number into a huge one, so this test catches both
        // ends of the range.
        if (slot >= slots.size()) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, IRTT_TEXT::SLOT_OUT_OF_RANGE);
        std::unique_ptr<IRTT_ROUTING_INFO_ENTRY>& entry = slots[slot];
        if (!entry) entry = std::make_unique<IRTT_ROUTING_INFO_ENTRY>();
        const ARC_INFO& arc = m_arc_info[iterm];
        entry->setup_slack = arc.setup_slack;
        entry->min_delay = arc.min_delay;
        entry->max_delay = arc.max_delay;
        entry->criticality = m_iterm_criticality_cache[iterm];
        const std::vector<int32_t> elements = irtt_routing_elements_above(*m_routing, iterm);
        entry->routing.insert(entry->routing.end(), elements.begin(), elements.end());
    }
}

void TAVRO_IRTT::print_routing_info() const {
    std::vorlig_ofstream out;
    out.open(dump_name(IRTT_TEXT::ROUTING_INFO_FILE).c_str(), std::ios::out, TAVRO_SHARE_ANY);
    irtt_write_routing_info(out, m_rerouted_iterms, m_iterm_routing_info, IRTT_OPTION::number_of_iterations.value(),
                            [this](int32_t element) { return m_route_info->get_gid_name(static_cast<DEV_GID>(element)); });
}
