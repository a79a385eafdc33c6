// The timing tamer's choice of the connections to re-route: by criticality (in parallel over the
// timing edges) or by worst setup slack.
#include "setup_repair/tavro_irtt.h"

#include "ccl/ccl_gen.h"
#include "frame/tavro_debug.h"
#include "setup_repair/tavro_irtt_candidates.h"
#include "setup_repair/tavro_irtt_gather.h"
#include "setup_repair/tavro_irtt_options.h"
#include "setup_repair/tavro_irtt_texts.h"
#include "setup_repair/tavro_irtt_threshold.h"
#include "setup_repair/tavro_irtt_worst_pick.h"
#include "tsm/tsm_tdb.h"

#include <iostream>

namespace {

// The text of a connection's driver, for the per-connection debug lines.
std::string source_text(const CDB_ATOM_ITERM* iterm) {
    return TAVRO_IR_UTILS::oterm_to_string(iterm->get_source(CDB_TRAVERSE_HIERARCHY));
}

}  // namespace

// Works in two steps: it gathers every candidate by clock domain, then picks within each domain.
// The returned lists hold all candidates' slacks, while m_reroute_arcs_per_domain gets only the
// picked arcs.
IRTT_SLACK_LISTS TAVRO_IRTT::find_arcs_with_worst_setup_slacks() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, IRTT_TEXT::BIN_WORST_SLACK_SELECTION, BIN_LEVEL);
    IRTT_SLACK_LISTS slack_lists;
    IRTT_DOMAIN_ARCS candidates;
    m_reroute_arcs_per_domain = {};
    for (int32_t e = 0; e < m_tdb_netlist->get_edge_count(); ++e) {
        std::optional<IRTT_CANDIDATE> candidate = irtt_find_candidate(*m_tdb_netlist, *m_ir_utils, e);
        if (!candidate) continue;
        // Set before the copies below, so that both m_arc_info and the candidate list carry the
        // mark. It therefore stands on all candidates, not just on those picked later.
        candidate->arc.selected = ARC_INFO::SELECTED;
        m_arc_info[candidate->iterm] = candidate->arc;
        slack_lists[candidate->arc.clock_domain()].push_back(candidate->arc.setup_slack);
        candidates[candidate->arc.clock_domain()].push_back(IRTT_ARC_ENTRY{candidate->arc, candidate->iterm});
    }

    const IRTT_WORST_SLACK_LIMITS limits = IRTT_WORST_SLACK_LIMITS::from_ini();
    const bool per_arc_lines = IRTT_OPTION::debug_level.value() >= 2;
    for (const auto& [domain, entries] : candidates) {
        irtt_verbose_debug(IRTT_TEXT::WORST_DOMAIN_QUEUED, domain.first, domain.second, entries.size());
        std::vector<IRTT_RANKED_ARC> ranked;
        ranked.reserve(entries.size());
        // Filled in the order of `entries`, so a position returned by the pick is also an index
        // into `entries`. Skipping or sorting here would pair slacks with the wrong sinks.
        for (const IRTT_ARC_ENTRY& entry : entries)
            ranked.push_back({entry.arc.setup_slack, TAVRO_IR_UTILS::logical_port_of(entry.iterm)});
        const int32_t worst = m_ir_utils->get_setup_ws_for_domain(domain);
        // Makes the domain's entry even if nothing gets picked, unlike choose_by_criticality,
        // which adds a domain with its first chosen arc.
        std::vector<IRTT_ARC_ENTRY>& chosen = m_reroute_arcs_per_domain[domain];
        for (const uint32_t position : irtt_pick_worst_setup_arcs(ranked, worst, limits)) {
            const IRTT_ARC_ENTRY& entry = entries[position];
            chosen.push_back(entry);
            if (per_arc_lines)
                tavro_debug(IRTT_TEXT::WORST_ARC_TAKEN, source_text(entry.iterm).c_str(),
                            TAVRO_IR_UTILS::iterm_to_string(entry.iterm).c_str(), entry.arc.setup_slack, worst);
        }
        irtt_verbose_debug(IRTT_TEXT::WORST_DOMAIN_CHOSEN, domain.first, domain.second, chosen.size());
    }
    return slack_lists;
}

// Both tables are emptied first, so nothing from an earlier selection survives. The edges are then
// collected per thread and merged, and the merge fills the criticality cache that the choice below
// reads.
IRTT_SLACK_LISTS TAVRO_IRTT::find_reroute_arcs_and_cache_criticality() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, IRTT_TEXT::BIN_CRIT_SELECTION, BIN_LEVEL);
    m_iterm_criticality_cache = {};
    m_reroute_arcs_per_domain = {};
    refresh_ir_utils();
    const bool use_external = IRTT_OPTION::use_psyracad_slacks;
    // The required times are worked out only for external slacks; otherwise the table stays empty.
    const IRTT_REQUIRED_TIMES required_times =
        use_external ? irtt_required_times(*m_tdb_netlist, *m_ir_utils, std::cout) : IRTT_REQUIRED_TIMES();
    const IRTT_EXTERNAL_INPUTS external{m_psyracad_tlp_slacks, m_psyracad_clock_domain_data, required_times,
                                        IRTT_OPTION::psyracad_verbose_debug.value()};

    IRTT_PER_THREAD per_thread;
    // A null pointer tells the collector that no external slacks are in use. The per-thread data
    // is not read until the merge, after the parallel loop has ended.
    irtt_collect_by_criticality(*m_tdb_netlist, *m_ir_utils, use_external ? &external : nullptr, per_thread);
    IRTT_MERGED_CANDIDATES merged = irtt_merge_thread_data(per_thread, m_arc_info, m_iterm_criticality_cache);

    // One limit serves all clock domains, either derived from the criticalities of all candidates
    // together or fixed at 0.8.
    const float threshold = IRTT_OPTION::find_criticality_limit ? find_criticality_lower_limit(merged.criticalities)
                                                                : 0.8f;
    irtt_verbose_debug(IRTT_TEXT::CRITICALITY_THRESHOLD, double(threshold));
    choose_by_criticality(merged.candidates, threshold);
    // The lists are a member of a local object, which a plain return would copy, so the move is
    // written out.
    return std::move(merged.slack_lists);
}

// Only appends to m_reroute_arcs_per_domain, so the caller must have emptied it, and the
// criticality cache must already hold the candidates.
void TAVRO_IRTT::choose_by_criticality(const IRTT_DOMAIN_ARCS& candidates, float threshold) {
    const bool chosen_lines = IRTT_OPTION::debug_level.value() >= 2;
    const bool left_lines = IRTT_OPTION::print_all_conn_crit.value();
    for (const auto& [domain, entries] : candidates) {
        irtt_verbose_debug(IRTT_TEXT::CRIT_DOMAIN_CANDIDATES, domain.first, domain.second, entries.size());
        const int32_t worst = m_ir_utils->get_setup_ws_for_domain(domain);
        size_t chosen_count = 0;
        for (const IRTT_ARC_ENTRY& entry : entries) {
            const float criticality = m_iterm_criticality_cache[entry.iterm];
            // The limit itself is included: with 0.8, an arc at 0.8 is taken and one at 0.79 is
            // left.
            const bool chosen = criticality >= threshold;
            if (chosen) {
                m_reroute_arcs_per_domain[domain].push_back(entry);
                ++chosen_count;
            }
            // Taken and left arcs have separate switches: debug level 2 prints the taken ones,
            // print_all_conn_crit the left ones.
            if (chosen ? chosen_lines : left_lines)
                tavro_debug(chosen ? IRTT_TEXT::CRIT_ARC_TAKEN : IRTT_TEXT::CRIT_ARC_LEFT,
                            source_text(entry.iterm).c_str(), TAVRO_IR_UTILS::iterm_to_string(entry.iterm).c_str(),
                            double(criticality), entry.arc.setup_slack, worst);
        }
        irtt_verbose_debug(IRTT_TEXT::CRIT_DOMAIN_CHOSEN, domain.first, domain.second, double(threshold), chosen_count);
    }
}

// The vector is passed on by non-const reference and may come back in another order, so callers
// should not match it to the candidates by position afterwards.
float TAVRO_IRTT::find_criticality_lower_limit(std::vector<float>& criticalities) const {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, IRTT_TEXT::BIN_THRESHOLD, BIN_LEVEL);
    irtt_verbose_debug(IRTT_TEXT::THRESHOLD_CANDIDATES, criticalities.size());
    return irtt_criticality_threshold(criticalities, IRTT_THRESHOLD_SETTINGS::from_ini());
}
