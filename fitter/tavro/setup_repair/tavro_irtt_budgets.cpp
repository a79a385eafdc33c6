// The connections of a re-route pass worth re-routing, and the delay budgets and criticality of
// every connection: the minimum-delay router's best delays (estimated once per connection and
// compile, IRTT_COMPILE_MEMORY) against the current ones.
#include "setup_repair/tavro_irtt.h"

#include "ccl/ccl_gen.h"
#include "db/db_cdb_atom.h"
#include "ddb/ddb_dmgr.h"
#include "fitter/hydra/fitter_hydra_mindelay_router.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "kcl/kcl_zipi.h"
#include "setup_repair/tavro_irtt_leaf_budget.h"
#include "setup_repair/tavro_irtt_options.h"
#include "setup_repair/tavro_irtt_texts.h"

namespace {

// The options go to the router when it is built, before the first connection is added, so one set
// of values holds for every estimate of a call.
HYDRA::ROUTER_OPTIONS mindr_options() {
    return {
        {"hydra_rcv_astar_fac", "0.05"},      {"hydra_enable_virtual_nodes", "on"}, {"hydra_redtax_mode", "5"},
        {"hydra_sink_revisit_budget", "0"},   {"hydra_enable_wire_map", "0"},       {"hydra_exit_on_no_route", "off"},
    };
}

// The arc record of the iterm, which must exist; else the message and the internal error.
ARC_INFO& cached_arc(IRTT_ARC_TABLE& arc_info, CDB_ATOM_ITERM* iterm, const char* message, const CDB_ATOM_ITERM* named) {
    // The lookup uses find because indexing would create an empty record, and a missing arc would
    // then be budgeted from start values instead of stopping the run.
    const auto found = arc_info.find(iterm);
    if (found != arc_info.end()) return found->value;
    tavro_debug(message, TAVRO_IR_UTILS::iterm_to_string(named).c_str());
    TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, IRTT_TEXT::NO_CACHED_ARC);
}

}  // namespace

// What the leaves of one call share.
struct TAVRO_IRTT::LEAF_CONTEXT {
    // Keyed by leaf. A leaf that is skipped on the way keeps its current delays here, and these go
    // out unchanged as its budgets.
    IRTT_DELAY_TABLE current;  // edited into the budgets
    // Filled only by the change manager. An empty table tells budget_leaf to take the cell delay
    // from get_cell_delay instead.
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, HYDRA::DELAY_BUDGET> cells;
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, CDB_ATOM_OTERM*> sources;
    // Holds only the connections routed in this call; estimates from earlier calls are read from
    // the compile memory.
    HYDRA::MINDELAY_RESULT estimates;
    KTL::DENSE_HASH<CDB_ATOM_ITERM*, float> criticalities;
    std::vector<std::pair<CDB_ATOM_ITERM*, int>> reroute;
    // Read once per call, so all leaves of a pass are budgeted under the same settings.
    IRTT_BUDGET_SETTINGS settings = IRTT_BUDGET_SETTINGS::from_ini();
    bool allow_manual_ripup = IRTT_OPTION::allow_manual_ripup;
    bool use_criticality = IRTT_OPTION::use_criticality;
    bool leaf_lines = IRTT_OPTION::debug_level.value() >= 2;
};

// Works in three steps: estimate the best delays of connections not yet in the compile memory,
// fetch the current delays of the whole forest, then let budget_leaf turn those delays into
// budgets leaf by leaf. The result is copied into the members and moved into the plan.
IRTT_REROUTE_PLAN TAVRO_IRTT::find_iterms_to_reroute_with_delay_budgets(VCM_ITERM_FOREST forest) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, IRTT_TEXT::BIN_FIND_BUDGETS, BIN_LEVEL);
    HYDRA::MINDELAY_ROUTER router(IRTT_TEXT::MINDR_CLIENT_NAME, mindr_options());
    const ZIPI::UTIL zipi(DMGR_UTILITY::get_current_device());
    LEAF_CONTEXT context;

    std::vector<CDB_ATOM_ITERM*> leaves;
    for (const int leaf : forest.leaves()) {
        CDB_ATOM_ITERM* sink = forest.nodes[leaf].value;
        const CDB_ATOM_ITERM* root_iterm = forest.nodes[forest.root_of(leaf)].value;
        if (root_iterm == nullptr) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, IRTT_TEXT::NO_ROOT_ITERM);
        CDB_ATOM_OTERM* source = root_iterm->get_source(CDB_TRAVERSE_HIERARCHY);
        if (source == nullptr) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, IRTT_TEXT::NO_SOURCE_OTERM);
        // Kept because the compile memory is asked by source and sink, and budget_leaf receives
        // only the sink.
        context.sources[sink] = source;
        // A known estimate spares the routing. A leaf with neither an estimate nor a possible
        // route joins no list, so it is neither budgeted nor chosen for re-routing.
        if (m_compile_memory->estimate(source, sink)) {
            leaves.push_back(sink);
        } else if (router.can_route_connection(source, sink, ~0u, ~0u)) {
            leaves.push_back(sink);
            // A sink whose node has a timing don't-touch is still estimated, but its connection is
            // not added as timing-driven.
            const bool timing_driven = !m_vcm->has_timing_dont_touch(sink->get_my_node(), m_tdb_netlist, &zipi);
            router.add_connection(source, sink, timing_driven, ~0u, ~0u);
        }
    }
    // Must come before the budgeting loop, which reads a result from here for each leaf that the
    // compile memory lacks.
    context.estimates = router.route_all_new_connections();

    bool from_change_manager = IRTT_OPTION::use_hydra_delays;
    if (from_change_manager) {
        irtt_verbose_debug("%s", IRTT_TEXT::CURRENT_HYDRA_DELAYS);
        if (!m_vcm->get_current_delays_for_iterm_forest(forest, context.current, &context.cells)) {
            // Some leaf has no complete routing: the arc records describe every leaf alike.
            tavro_debug("%s", IRTT_TEXT::CURRENT_DELAYS_INCOMPLETE);
            from_change_manager = false;
            // Drops whatever cell delays the failed call may have left, so that interconnect and
            // cell delays both come from the fallback source.
            context.cells = {};
        }
    }
    if (!from_change_manager) {
        context.current = get_current_delays_from_arcs(forest);
    } else if (IRTT_OPTION::perform_correlation_analysis) {
        // Has to run before the loop below, which overwrites these current delays with budgets.
        perform_correlation_analysis(context.current);
    }
    irtt_verbose_debug("%s", IRTT_TEXT::START_ASSIGNING);
    for (CDB_ATOM_ITERM* leaf : leaves) budget_leaf(leaf, context);

    IRTT_REROUTE_PLAN plan;
    // The member takes its copy first, because the next line moves the table into the plan.
    m_delay_budgets = IRTT_DELAY_TABLE(context.current);
    plan.implement_args.delay_budgets = std::move(context.current);
    if (context.use_criticality) plan.implement_args.criticalities = std::move(context.criticalities);
    // Copied from the plan since the context's table has been moved away. With criticality
    // switched off the plan's table is empty, which also clears the values of the previous pass.
    m_iterm_criticality = KTL::DENSE_HASH<CDB_ATOM_ITERM*, float>(plan.implement_args.criticalities);
    plan.reroute_iterms = std::move(context.reroute);
    return plan;
}

void TAVRO_IRTT::budget_leaf(CDB_ATOM_ITERM* leaf, LEAF_CONTEXT& context) {
    const bool lines = context.leaf_lines;
    const CDB_ATOM_OTERM* source = context.sources[leaf];
    // The first pass that meets this pair stores its result, including one without a route, so the
    // lookup below finds an entry.
    if (!m_compile_memory->estimate(source, leaf))
        m_compile_memory->keep(source, leaf, context.estimates.get_delay_estimate(leaf));
    const HYDRA::CONNECTION_RESULT& cached = *m_compile_memory->estimate(source, leaf);
    const HYDRA::DELAY_BUDGET cell_estimate = cached.cell_delay;
    if (lines) tavro_debug(IRTT_TEXT::LEAF_ITERM, TAVRO_IR_UTILS::iterm_to_string(leaf).c_str());
    // Without an estimate there is nothing to compare against: the leaf keeps its current delays
    // as budgets and is not re-routed, even if it was named for manual rip-up.
    if (cached.delays.empty()) {
        if (lines) tavro_debug("%s", IRTT_TEXT::MINDR_NO_ROUTE);
        return;
    }
    const HYDRA::DELAY_BUDGET mindr = cached.delays[0];
    if (lines) {
        tavro_debug(IRTT_TEXT::MINDR_IC_DELAY, mindr.min, mindr.max);
        tavro_debug(IRTT_TEXT::MINDR_CELL_DELAY, cell_estimate.min, cell_estimate.max);
    }

    const auto current = context.current.find(leaf);
    if (current == context.current.end() || current->value.empty()) return;
    std::vector<HYDRA::DELAY_BUDGET>& segments = current->value;
    const size_t n = segments.size();
    // One segment per register in front of the leaf plus one: a direct connection has 1, two
    // registers give 3, and longer chains are not supported.
    if (n > 3) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, IRTT_TEXT::TOO_MANY_SEGMENTS);
    const size_t k = irtt_budgeted_segment(n);
    if (lines) tavro_debug(IRTT_TEXT::CURRENT_IC_DELAY, segments[k].min, segments[k].max);
    int32_t cell_delay = 0;
    // If the table has entries but none for this leaf, the cell delay stays 0.
    if (context.cells.empty()) {
        cell_delay = get_cell_delay(leaf);
    } else if (const auto cell = context.cells.find(leaf); cell != context.cells.end()) {
        cell_delay = cell->value.max;
        if (lines) tavro_debug(IRTT_TEXT::CURRENT_CELL_DELAY, cell->value.min, cell->value.max);
    }

    // The budgeted arc: the leaf's own, or the one ending at the register in front of it.
    CDB_ATOM_ITERM* arc_iterm = leaf;
    const char* label = IRTT_TEXT::LABEL_LEAF;
    ARC_INFO* first_arc = nullptr;
    CDB_ATOM_ITERM* first_arc_iterm = nullptr;
    if (n == 2) {
        if (lines) tavro_debug("%s", IRTT_TEXT::ONE_ZIPI);
        arc_iterm = get_zipi_data_iterm(leaf);
        // Called only for its check; the record itself is fetched by index further down.
        cached_arc(m_arc_info, arc_iterm, IRTT_TEXT::NO_ARC_ONE_LEVEL, leaf);
        label = IRTT_TEXT::LABEL_ZIPI;
    } else if (n == 3) {
        tavro_debug("%s", IRTT_TEXT::TWO_ZIPIS);
        arc_iterm = get_zipi_data_iterm(leaf);
        // This check also means that indexing m_arc_info below inserts nothing while first_arc
        // points into the same table.
        cached_arc(m_arc_info, arc_iterm, IRTT_TEXT::NO_ARC_ONE_LEVEL, leaf);
        // Two registers back from the leaf: arc_iterm is the data input of the nearer one, and
        // this is the data input of the one before it.
        first_arc_iterm = get_zipi_data_iterm(arc_iterm);
        first_arc = &cached_arc(m_arc_info, first_arc_iterm, IRTT_TEXT::NO_ARC_TWO_LEVELS, leaf);
        label = IRTT_TEXT::LABEL_ZIPI;
    }
    ARC_INFO& arc = m_arc_info[arc_iterm];
    const IRTT_ARC_SLACK slack{arc.setup_slack, m_ir_utils->get_setup_ws_for_domain(arc.clock_domain())};
    std::optional<IRTT_ARC_SLACK> first_slack;
    // The first arc is measured against the worst slack of its own clock domain, which can differ
    // from that of the budgeted arc.
    if (first_arc) first_slack = IRTT_ARC_SLACK{first_arc->setup_slack, m_ir_utils->get_setup_ws_for_domain(first_arc->clock_domain())};

    // Rewrites the segments in place, so the lines after this call read budgets where the current
    // delays used to be.
    const IRTT_LEAF_BUDGET budget =
        irtt_budget_leaf(segments, {mindr.max, cell_estimate.max}, cell_delay, slack, first_slack, context.settings);
    if (first_arc) {
        tavro_debug(IRTT_TEXT::FIRST_ARC_MAXDB, TAVRO_IR_UTILS::iterm_to_string(first_arc_iterm).c_str(), budget.first_arc_max_db);
        first_arc->min_delay_budget = 0;
        first_arc->max_delay_budget = budget.first_arc_max_db;
    }
    // Manual rip-up forces a leaf in even when no faster route is expected. The entry names the
    // leaf, but its slack is that of the budgeted arc.
    if (budget.faster_route || (context.allow_manual_ripup && m_manual_ripup_iterms.contains(leaf)))
        context.reroute.emplace_back(leaf, arc.setup_slack);
    if (lines) {
        tavro_debug(IRTT_TEXT::LEAF_SLACKS, label, TAVRO_IR_UTILS::iterm_to_string(arc_iterm).c_str(), arc.src_clock_id,
                    arc.dst_clock_id, slack.wns, slack.setup_slack, budget.d0, budget.d_min);
        if (context.settings.relax_max_db) tavro_debug(IRTT_TEXT::REQUIRED_TIME, budget.required);
    }
    // Written back to the arc's record, which belongs to the register's data input rather than to
    // the leaf when registers lie between.
    arc.min_delay_budget = segments[k].min;
    arc.max_delay_budget = segments[k].max;
    if (lines) tavro_debug(IRTT_TEXT::NEW_BUDGET, segments[k].min, segments[k].max, budget.d0);

    if (context.use_criticality) {
        // The criticality is looked up under the budgeted arc's terminal but stored under the
        // leaf, the key used throughout the plan.
        const float criticality = m_iterm_criticality_cache[arc_iterm];
        const float adjusted = filter_criticality(criticality);
        if (lines) tavro_debug(IRTT_TEXT::ASSIGNING_CRIT, double(criticality), double(adjusted));
        context.criticalities[leaf] = adjusted;
    }
}
