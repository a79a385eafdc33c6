/*
 * Turns the setup slacks of a private timing netlist into one weight per connection, by its sink
 * terminal. Delays come in first, estimated from the placement or set from routes, and stay
 * annotated in one corner; analyse reads whatever stands there, so a delay set later shows only
 * after the next analyse. The timing graph, the known clocks and the criticality map are kept from
 * one analysis to the next for reuse.
 */
#include "fitter/route/fitter_timing_criticality.h"

#include "pti/tsm_pti.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_tdbg.h"
#include "parallel_hand_off.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

TIMING_CRITICALITY::TIMING_CRITICALITY(CDB_ATOM_NETLIST& netlist) : m_netlist(tdbg_build_netlist(&netlist)) {
    m_corner = m_netlist->get_corner_manager()->load_corner(sta_get_default_timing_models(false, nullptr).front());
}

TIMING_CRITICALITY::~TIMING_CRITICALITY() = default;

void TIMING_CRITICALITY::estimate_from_placement() { pti_annotate_corner(*m_netlist, m_corner, nullptr); }

void TIMING_CRITICALITY::set_route_delay(const CDB_ATOM_ITERM* sink, const ROUTE_DELAY& delay) {
    // A sink without an interconnect edge in the timing netlist is passed over silently.
    if (const TDB_EDGE* edge = m_netlist->get_ic_edge_to_iterm(sink)) set_edge_delay(edge->get_id(), delay);
}

void TIMING_CRITICALITY::set_route_delays(const CONNECTION_DELAYS& delays) {
    std::vector<const TDB_EDGE*> edges(delays.size());
    // Each worker writes only its own slot of edges, so the lookups need no lock. The delays are
    // then set on the calling thread in list order.
    par::parallel_for(size_t(0), delays.size(), [&](size_t i) { edges[i] = m_netlist->get_ic_edge_to_iterm(delays[i].first); });
    for (size_t i = 0; i < delays.size(); ++i)
        if (edges[i]) set_edge_delay(edges[i]->get_id(), delays[i].second);
}

void TIMING_CRITICALITY::set_edge_delay(int32_t edge, const ROUTE_DELAY& delay) {
    // A route has one max and one min, so each fills two of the four delays.
    m_netlist->set_4_delays(edge, {delay.max, delay.max, delay.min, delay.min}, m_corner);
}

const CONNECTION_CRITICALITIES& TIMING_CRITICALITY::analyse() {
    // Reset first, so that an analysis that times no connection leaves INT_MAX.
    m_worst_slack = INT_MAX;
    const std::shared_ptr<const STA_RESULTS> results = STA_RESULTS::analyse(
        *m_netlist, m_clocks.of(*m_netlist, sta_get_clock_constraints()), {{m_corner, true, false}}, m_graph);
    m_graph = results->shared_graph();
    const STA_CORNER_RESULT* corner = results->find(m_corner);
    if (corner == nullptr) {
        m_criticalities.clear();
        return m_criticalities;
    }
    // The timed edges' slacks are read on the oneTBB workers, by edge id, and the connections' taken
    // in id order.
    const int32_t edges = m_netlist->get_edge_count();
    std::vector<STA_SLACK> edge_slacks(size_t(std::max(0, edges)));
    results->worst_edge_slacks(*corner, true, edge_slacks);
    std::vector<std::pair<const CDB_ATOM_ITERM*, int32_t>> slacks;
    int32_t largest_requirement = 0;
    for (int32_t id = 0; id < edges; ++id) {
        const STA_SLACK& slack = edge_slacks[size_t(id)];
        if (!slack.valid()) continue;
        const TDB_EDGE* edge = m_netlist->get_edge(id);  // live: the analysis timed it
        if (!edge->is_ic_edge() || !edge->get_iterm()) continue;
        slacks.emplace_back(edge->get_iterm(), slack.slack);
        m_worst_slack = std::min(m_worst_slack, slack.slack);
        largest_requirement = std::max(largest_requirement, slack.relation);
    }
    // With a largest requirement of 1000 and a worst slack of -200 the longest path is 1200: slack
    // -200 weighs 1, slack 400 weighs 1 - 600/1200 = 0.5. The subtraction is done in double
    // because it could overflow int32_t, and the floor of 1.0 rules out a division by zero.
    const double longest_path = std::max(1.0, double(largest_requirement) - double(m_worst_slack));
    std::vector<std::pair<const CDB_ATOM_ITERM*, float>> weighed;
    weighed.reserve(slacks.size());
    for (const auto& [sink, slack] : slacks)
        weighed.emplace_back(sink, float(std::clamp(1.0 - (double(slack) - double(m_worst_slack)) / longest_path, 0.0, 1.0)));
    // A failed set_in_place may leave entries at -1, so the map is cleared before it is filled
    // again.
    if (!set_in_place(weighed)) {
        m_criticalities.clear();
        m_criticalities.reserve(weighed.size());
        for (const auto& [sink, criticality] : weighed) m_criticalities.emplace(sink, criticality);
    }
    return m_criticalities;
}

bool TIMING_CRITICALITY::set_in_place(const std::vector<std::pair<const CDB_ATOM_ITERM*, float>>& weighed) {
    if (m_criticalities.size() != weighed.size()) return false;
    // The entries are found on the workers, each marked unset as it is found, so that a connection
    // weighed twice (the map then holds one connection not weighed) finds its entry marked.
    constexpr float UNSET = -1.0f;
    // Equal sizes and distinct entries together prove equal key sets. With A and B in the map and
    // A weighed twice, the second A finds -1 and the call fails. Real criticalities lie in 0 to 1,
    // so none is mistaken for the mark.
    std::vector<float*> entries(weighed.size());
    std::atomic<bool> in_place = true;
    par::parallel_for(size_t(0), weighed.size(), [&](size_t i) {
        const auto found = m_criticalities.find(weighed[i].first);
        if (found == m_criticalities.end() || std::atomic_ref<float>(found->second).exchange(UNSET, std::memory_order_relaxed) == UNSET)
            in_place.store(false, std::memory_order_relaxed);
        else
            entries[i] = &found->second;
    });
    if (!in_place) return false;
    // The entries are now known to be distinct, so plain writes from several workers do not
    // collide.
    par::parallel_for(size_t(0), weighed.size(), [&](size_t i) { *entries[i] = weighed[i].second; });
    return true;
}
