// The timing tamer's choice of the connections to re-route: by criticality (in parallel over the
// timing edges) or by worst setup slack.
#include "setup_repair/tavro_irtt.h"

#include "ccl/ccl_gen.h"
#include "frame/tavro_debug.h"
#include "setup_repair/tavro_irtt_candidates.h"
#include "setup_repair/tavro_irtt_options.h"
#include "setup_repair/tavro_irtt_texts.h"
#include "setup_repair/tavro_irtt_threshold.h"
#include "setup_repair/tavro_irtt_worst_pick.h"
#include "tsm/tsm_tdb.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/cache_aligned_allocator.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <iostream>

namespace {

using IRTT_DOMAIN_ARCS = KTL::DENSE_HASH<CLOCK_DOMAIN, std::vector<IRTT_ARC_ENTRY>>;

template <typename T>
void append(std::vector<T>& to, const std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// The texts of a connection's driver and sink, for the per-connection debug lines.
std::string source_text(const CDB_ATOM_ITERM* iterm) {
    return TAVRO_IR_UTILS::oterm_to_string(iterm->get_source(CDB_TRAVERSE_HIERARCHY));
}

}  // namespace

IRTT_SLACK_LISTS TAVRO_IRTT::find_arcs_with_worst_setup_slacks() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, IRTT_TEXT::BIN_WORST_SLACK_SELECTION, BIN_LEVEL);
    IRTT_SLACK_LISTS slack_lists;
    IRTT_DOMAIN_ARCS candidates;
    m_reroute_arcs_per_domain = {};
    for (int32_t e = 0; e < m_tdb_netlist->get_edge_count(); ++e) {
        std::optional<IRTT_CANDIDATE> candidate = irtt_find_candidate(*m_tdb_netlist, *m_ir_utils, e);
        if (!candidate) continue;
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
        for (const IRTT_ARC_ENTRY& entry : entries)
            ranked.push_back({entry.arc.setup_slack, TAVRO_IR_UTILS::logical_port_of(entry.iterm)});
        const int32_t worst = m_ir_utils->get_setup_ws_for_domain(domain);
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

IRTT_SLACK_LISTS TAVRO_IRTT::find_reroute_arcs_and_cache_criticality() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, IRTT_TEXT::BIN_CRIT_SELECTION, BIN_LEVEL);
    m_iterm_criticality_cache = {};
    m_reroute_arcs_per_domain = {};
    refresh_ir_utils();
    const int32_t edge_count = m_tdb_netlist->get_edge_count();
    const bool use_external = IRTT_OPTION::use_psyracad_slacks;
    const IRTT_REQUIRED_TIMES required_times =
        use_external ? irtt_required_times(*m_tdb_netlist, *m_ir_utils, std::cout) : IRTT_REQUIRED_TIMES();
    const IRTT_EXTERNAL_INPUTS external{m_psyracad_tlp_slacks, m_psyracad_clock_domain_data, required_times,
                                        IRTT_OPTION::psyracad_verbose_debug.value()};

    using PER_THREAD = tbb::enumerable_thread_specific<THREAD_DATA, tbb::cache_aligned_allocator<THREAD_DATA>>;
    PER_THREAD per_thread;
    if (edge_count > 0) {
        const IRTT_EXTERNAL_INPUTS* inputs = use_external ? &external : nullptr;
        tbb::parallel_for(
            tbb::blocked_range<int>(0, edge_count, 1),
            [&](const tbb::blocked_range<int>& range) {
                THREAD_DATA& data = per_thread.local();
                for (int e = range.begin(); e != range.end(); ++e) record_candidate_by_criticality(e, data, inputs);
            },
            tbb::auto_partitioner());
    }

    // One pass over the threads' records; only the calling thread writes the object.
    IRTT_SLACK_LISTS slack_lists;
    IRTT_DOMAIN_ARCS candidates;
    std::vector<float> criticalities;
    for (const THREAD_DATA& data : per_thread) {
        for (const auto& entry : data.arc_info) m_arc_info[entry.key] = entry.value;
        for (const auto& entry : data.criticality_per_iterm) m_iterm_criticality_cache[entry.key] = entry.value;
        append(criticalities, data.criticalities);
        for (const auto& entry : data.setup_slacks_per_domain) append(slack_lists[entry.key], entry.value);
        for (const auto& entry : data.arcs_per_domain) append(candidates[entry.key], entry.value);
    }
    per_thread.clear();
    // Which thread met which edge varies from run to run: ordered lists make runs repeat.
    for (auto& entry : slack_lists) std::sort(entry.value.begin(), entry.value.end());
    for (auto& entry : candidates)
        std::sort(entry.value.begin(), entry.value.end(), [](const IRTT_ARC_ENTRY& a, const IRTT_ARC_ENTRY& b) {
            return ITERM_PORT_ORDER{}(a.iterm, b.iterm);
        });

    const float threshold = IRTT_OPTION::find_criticality_limit ? find_criticality_lower_limit(criticalities) : 0.8f;
    irtt_verbose_debug(IRTT_TEXT::CRITICALITY_THRESHOLD, double(threshold));
    choose_by_criticality(candidates, threshold);
    return slack_lists;
}

void TAVRO_IRTT::record_candidate_by_criticality(int32_t edge_index, THREAD_DATA& data,
                                                 const IRTT_EXTERNAL_INPUTS* external) const {
    const std::optional<IRTT_CANDIDATE> candidate = irtt_find_candidate(*m_tdb_netlist, *m_ir_utils, edge_index);
    if (!candidate) return;
    if (external && apply_psyracad_slack(*external, *candidate, data)) return;
    data.record(candidate->arc, candidate->iterm, irtt_criticality(candidate->edge->get_slack_ratio()));
}

void TAVRO_IRTT::choose_by_criticality(KTL::DENSE_HASH<CLOCK_DOMAIN, std::vector<IRTT_ARC_ENTRY>>& candidates,
                                       float threshold) {
    const bool chosen_lines = IRTT_OPTION::debug_level.value() >= 2;
    const bool left_lines = IRTT_OPTION::print_all_conn_crit.value();
    for (const auto& [domain, entries] : candidates) {
        irtt_verbose_debug(IRTT_TEXT::CRIT_DOMAIN_CANDIDATES, domain.first, domain.second, entries.size());
        const int32_t worst = m_ir_utils->get_setup_ws_for_domain(domain);
        size_t chosen_count = 0;
        for (const IRTT_ARC_ENTRY& entry : entries) {
            const float criticality = m_iterm_criticality_cache[entry.iterm];
            const bool chosen = criticality >= threshold;
            if (chosen) {
                m_reroute_arcs_per_domain[domain].push_back(entry);
                ++chosen_count;
            }
            if (chosen ? chosen_lines : left_lines)
                tavro_debug(chosen ? IRTT_TEXT::CRIT_ARC_TAKEN : IRTT_TEXT::CRIT_ARC_LEFT,
                            source_text(entry.iterm).c_str(), TAVRO_IR_UTILS::iterm_to_string(entry.iterm).c_str(),
                            double(criticality), entry.arc.setup_slack, worst);
        }
        irtt_verbose_debug(IRTT_TEXT::CRIT_DOMAIN_CHOSEN, domain.first, domain.second, double(threshold), chosen_count);
    }
}

float TAVRO_IRTT::find_criticality_lower_limit(std::vector<float>& criticalities) const {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, IRTT_TEXT::BIN_THRESHOLD, BIN_LEVEL);
    irtt_verbose_debug(IRTT_TEXT::THRESHOLD_CANDIDATES, criticalities.size());
    return irtt_criticality_threshold(criticalities, IRTT_THRESHOLD_SETTINGS::from_ini());
}

bool TAVRO_IRTT::apply_psyracad_slack(const IRTT_EXTERNAL_INPUTS& inputs, const IRTT_CANDIDATE& candidate,
                                      THREAD_DATA& data) const {
    return irtt_apply_external_slack(inputs, *m_ir_utils, candidate, data);
}
