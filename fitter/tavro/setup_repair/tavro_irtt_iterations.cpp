// The convergence iterations of the timing tamer: the base entry, the convergence numbers with
// their stops, the choice of the best entry and the restore of its checkpoint, and one
// convergence number's re-route, timing, next selection and figure of merit.
#include "setup_repair/tavro_irtt.h"

#include "ccl/ccl_gen.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "setup_repair/tavro_irtt_options.h"
#include "setup_repair/tavro_irtt_texts.h"

#include <cmath>
#include <limits>
#include <string>

// Entry k of the list belongs to convergence number k, and entry 0 is the routing before any
// re-route. That match lets the chosen number index the entries directly, so each number may add
// one entry at most.
TAVRO_IRTT::CONVERGENCE_OUTCOME TAVRO_IRTT::run_convergence_section(const IRTT_SLACK_LISTS& slack_lists) {
    const IRTT_FOM_KIND kind = irtt_fom_kind();
    CONVERGENCE_OUTCOME outcome;
    std::vector<IRTT_ITERATION_INFO>& entries = outcome.entries;

    // Entry 0 always takes its worst slack from the utilities, whatever table drives the numbers.
    const int worst = get_worst_setup_slack(utilities_wns_table());
    const int total = get_total_setup_slack();
    const uint64_t checkpoint = m_vcm->get_checkpoint_id();
    const IRTT_WNS_TABLE table = domain_table();
    if (!IRTT_OPTION::use_fti_fom) {
        irtt_verbose_debug("%s", IRTT_TEXT::BASE_RAW_FOM);
        m_base_fom_pair_per_domain = Compute_raw_fom_per_domain(slack_lists, table);
        // The new table starts as a copy of the base, so both are filled before the first
        // re-routed entry is measured.
        m_new_fom_pair_per_domain = IRTT_FOM_TABLE(m_base_fom_pair_per_domain);
    }
    entries.push_back(IRTT_ITERATION_INFO{worst, total, figure_of_merit(kind, 0, slack_lists, table), checkpoint});
    m_base_iteration = 0;

    const int numbers = IRTT_OPTION::number_of_iterations.value();
    for (int k = 1; k <= numbers; ++k) {
        run_convergence_iteration(k, entries);
        // A number that re-routed nothing adds no entry. For k = 2 the list holds 2 entries before
        // the call and 3 after a re-route; if it still holds 2, a further number would start from
        // the same routing, so the loop ends.
        if (entries.size() != size_t(k) + 1) break;
        if (IRTT_OPTION::early_exit_on_fom && irtt_exits_early(kind, entries.back().figure_of_merit)) {
            tavro_debug("%s", IRTT_TEXT::EARLY_EXIT_ON_FOM);
            break;
        }
    }

    // Only the base entry is left when the first number re-routed nothing or when the number of
    // iterations is below 1.
    if (entries.size() == 1) tavro_debug("%s", IRTT_TEXT::COULD_NOT_CONVERGE);
    outcome.chosen_number = irtt_choose_entry(entries, m_base_iteration, kind, IRTT_OPTION::always_commit);
    tavro_debug(IRTT_TEXT::BEST_CONVERGENCE, outcome.chosen_number);
    // Going on from routing the change manager no longer has would leave the run on unknown routing.
    if (m_vcm->restore_checkpoint(entries[size_t(outcome.chosen_number)].checkpoint_id) != VCM_RESTORE_RESULT::RESTORED)
        TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, IRTT_TEXT::RESTORE_FAILED);
    // The restore may have changed the routing, so the timing is computed again under the same
    // condition as after a re-route.
    if (m_use_racad && !IRTT_OPTION::use_vcm_racad) run_timing_analysis_with_old_racad();
    return outcome;
}

// Needs exactly `iteration` entries on entry. It appends one entry after a re-route and none when
// the routing stayed as it was, which the caller reads as the sign to stop.
void TAVRO_IRTT::run_convergence_iteration(int iteration, std::vector<IRTT_ITERATION_INFO>& iteration_info) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, IRTT_TEXT::BIN_CONVERGENCE, BIN_LEVEL);
    if (iteration < 1) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, IRTT_TEXT::ITERATION_BELOW_ONE);
    if (iteration_info.size() != size_t(iteration))
        TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IRTT_SOURCE, IRTT_TEXT::ITERATION_INFO_SIZE);
    tavro_debug(IRTT_TEXT::BEFORE_REROUTE, iteration);
    const uint64_t previous = iteration_info.back().checkpoint_id;
    // The domain table is read before the re-route, so the domains are ordered by the slacks of
    // the previous routing. An unchanged checkpoint id means that nothing was re-routed.
    if (reroute_domains(iteration, previous, domain_table()) == previous) {
        tavro_debug(IRTT_TEXT::NO_REROUTING, iteration);
        return;
    }

    if (m_use_racad && !IRTT_OPTION::use_vcm_racad) run_timing_analysis_with_old_racad();
    report_fmax_for_phase(IRTT_TEXT::PHASE_AFTER_ITERATION + std::to_string(iteration));
    if (IRTT_OPTION::use_tcl_scripts) run_tcl_hook(false);  // the refresh below follows at once
    // The histogram, the next selection and the worst slacks below are all taken after this
    // refresh; moved further down, it would leave them describing the routing before the re-route.
    refresh_ir_utils();
    m_ir_utils->write_slack_histogram(dump_name(tavro_format(IRTT_TEXT::HISTOGRAM_AFTER_ITERATION, iteration)));
    tavro_debug(IRTT_TEXT::AFTER_REROUTE, iteration);

    const std::optional<IRTT_SLACK_LISTS> slack_lists = select_reroute_arcs();
    if (IRTT_OPTION::print_routing_info) record_routing_info(iteration);
    // Runs after the selection so that the manual arcs join the lists the next number re-routes.
    // The slack lists are already returned by then, so these arcs do not enter the figure of
    // merit.
    if (IRTT_OPTION::allow_manual_ripup) apply_manual_ripup();
    // Both branches give a temporary, a copy or an empty table, and binding it to a const
    // reference keeps it alive to the end of the function.
    const IRTT_SLACK_LISTS& lists = slack_lists ? *slack_lists : IRTT_SLACK_LISTS{};
    const IRTT_WNS_TABLE table = domain_table();
    const int total = get_total_setup_slack();
    const int worst = get_worst_setup_slack(table);

    const IRTT_FOM_KIND kind = irtt_fom_kind();
    double fom = std::numeric_limits<double>::quiet_NaN();
    // A routing that was not measured can be neither the best nor a new base.
    if (slack_lists)
        fom = figure_of_merit(kind, iteration, lists, table);
    else
        tavro_debug(IRTT_TEXT::FOM_NOT_MEASURED, iteration);
    const uint64_t checkpoint = m_vcm->get_checkpoint_id();
    irtt_verbose_debug(IRTT_TEXT::FOM_VALUE, fom);
    print_rerouting_iteration_summary(iteration, worst, total, fom);

    // A NaN compares false here, so an unmeasured routing keeps the old base. With the limit at
    // 0.8, a merit of 0.75 makes this iteration the new base, while 0.85 is recorded as it is.
    if (kind == IRTT_FOM_KIND::RAW && fom < double(IRTT_OPTION::update_base_fom_limit.value())) {
        irtt_verbose_debug("%s", IRTT_TEXT::BASE_UPDATE);
        // With the base table empty, every domain is measured against its own new worst slack.
        m_base_fom_pair_per_domain = {};
        m_base_fom_pair_per_domain = Compute_raw_fom_per_domain(lists, table);
        m_new_fom_pair_per_domain = IRTT_FOM_TABLE(m_base_fom_pair_per_domain);
        // The new base counts as 1.0, like entry 0, and later merits are relative to it. The
        // summary above has already printed the measured value.
        fom = 1.0;
        m_base_iteration = iteration;
        irtt_verbose_debug(IRTT_TEXT::BASE_ITERATION_UPDATED, iteration);
        irtt_verbose_debug(IRTT_TEXT::FOM_UPDATED, fom);
    }
    iteration_info.push_back(IRTT_ITERATION_INFO{worst, total, fom, checkpoint});
}

// Returns the checkpoint reached, or `previous` when nothing was re-routed. Domains are either
// re-routed one by one, each from the checkpoint the one before it left, or merged into one forest
// and re-routed in a single pass from `previous`.
uint64_t TAVRO_IRTT::reroute_domains(int iteration, uint64_t previous, const IRTT_WNS_TABLE& domain_table) {
    uint64_t checkpoint = previous;
    VCM_ITERM_FOREST combined;
    for (const auto& [domain, worst] : irtt_domain_order(domain_table)) {
        // Works on a copy, because the forest builder consumes its input while the member's list
        // stays as selected.
        std::vector<IRTT_ARC_ENTRY> arcs = m_reroute_arcs_per_domain[domain];
        irtt_verbose_debug(IRTT_TEXT::DOMAIN_REROUTABLE, domain.first, domain.second, arcs.size());
        VCM_ITERM_FOREST forest = build_iterms_forest(std::move(arcs));
        if (IRTT_OPTION::individual_domains) {
            checkpoint = reroute_forest(forest, domain, checkpoint, iteration);
            continue;
        }
        // The merge matches by logical port, so the children are brought into that order first.
        sort_forest_children_by_logical_port(forest, forest.first_root, -1, true);
        merge_forest_by_logical_port(combined, -1, forest, -1);
    }
    if (IRTT_OPTION::individual_domains) return checkpoint;
    // The pair (-1, -1) stands for no single domain, since the forest mixes them all.
    return reroute_forest(combined, CLOCK_DOMAIN{-1, -1}, previous, iteration);
}

// Only the raw kind uses the base: its entry 0 is 1.0 by definition, and a later entry first
// replaces the new table and then compares it with the base. The call therefore changes member
// state for that kind.
double TAVRO_IRTT::figure_of_merit(IRTT_FOM_KIND kind, int entry, const IRTT_SLACK_LISTS& slack_lists,
                                   const IRTT_WNS_TABLE& domain_table) {
    switch (kind) {
    case IRTT_FOM_KIND::STATISTICAL:
        return compute_stat_fom(slack_lists);
    case IRTT_FOM_KIND::FTI:
        if (entry > 0) irtt_verbose_debug("%s", IRTT_TEXT::FOM_FROM_FTI);
        return m_timing_result.figure_of_merit;
    case IRTT_FOM_KIND::RAW:
        break;
    }
    if (entry == 0) return 1.0;
    irtt_verbose_debug("%s", IRTT_TEXT::NEW_RAW_FOM);
    m_new_fom_pair_per_domain = Compute_raw_fom_per_domain(slack_lists, domain_table);
    return double(compute_fom());
}

IRTT_WNS_TABLE TAVRO_IRTT::utilities_wns_table() const { return IRTT_WNS_TABLE(m_ir_utils->get_setup_ws_per_domain()); }

// Chooses the worst slacks that order the domains and feed the raw merit. The utilities' table
// follows the last refresh, so callers ask again after a re-route instead of keeping an old one.
IRTT_WNS_TABLE TAVRO_IRTT::domain_table() const {
    if (IRTT_OPTION::use_psyracad_slacks) return IRTT_WNS_TABLE(m_psyracad_wns_per_domain);
    return utilities_wns_table();
}
