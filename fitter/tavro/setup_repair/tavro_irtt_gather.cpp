/*
 * Tests the timing edges in parallel and folds the results into one set of tables. During the
 * collection a worker writes only to its own thread's record, so the loop body needs no lock of
 * its own. The merge then walks those records on the calling thread and empties them, so it must
 * not start before the collection has returned. The per-domain lists are sorted last, because the
 * order in which entries arrive depends on scheduling.
 */
#include "setup_repair/tavro_irtt_gather.h"

#include "parallel_hand_off.h"
#include "setup_repair/tavro_irtt_candidates.h"
#include "tsm/tsm_tdb.h"

#include <oneapi/tbb/blocked_range.h>

#include <algorithm>

namespace {

template <typename T>
void append(std::vector<T>& to, const std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// Orders the entries by their iterms' logical ports, each port built once.
void sort_by_logical_port(std::vector<IRTT_ARC_ENTRY>& entries) {
    // Sorts pairs of port and index, then copies the entries in that order, so no comparison has
    // to build a port. With ports C, A, B at indexes 0, 1, 2 the sorted keys carry 1, 2, 0, and
    // the entries are copied in that sequence.
    std::vector<std::pair<CDB_ATOM_LOGICAL_PORT, uint32_t>> keys;
    keys.reserve(entries.size());
    for (uint32_t i = 0; i < entries.size(); ++i) keys.emplace_back(TAVRO_IR_UTILS::logical_port_of(entries[i].iterm), i);
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return LOGICAL_PORT_ORDER{}(a.first, b.first); });
    std::vector<IRTT_ARC_ENTRY> sorted;
    sorted.reserve(entries.size());
    for (const auto& key : keys) sorted.push_back(entries[key.second]);
    entries.swap(sorted);
}

}  // namespace

void irtt_collect_by_criticality(const TDB_NETLIST& netlist, const TAVRO_IR_UTILS& utils,
                                 const IRTT_EXTERNAL_INPUTS* external, IRTT_PER_THREAD& per_thread) {
    const int32_t edge_count = netlist.get_edge_count();
    if (edge_count <= 0) return;
    par::parallel_for(
        tbb::blocked_range<int>(0, edge_count, 1),
        [&](const tbb::blocked_range<int>& range) {
            IRTT_THREAD_DATA& data = per_thread.local();
            for (int e = range.begin(); e != range.end(); ++e) {
                const std::optional<IRTT_CANDIDATE> candidate = irtt_find_candidate(netlist, utils, e);
                if (!candidate) continue;
                // True means the external slacks have settled this edge; going on would record it
                // a second time from its slack ratio.
                if (external && apply_psyracad_slack(*external, utils, *candidate, data)) continue;
                data.record(candidate->arc, candidate->iterm, irtt_criticality(candidate->edge->get_slack_ratio()));
            }
        },
        tbb::auto_partitioner());
}

IRTT_MERGED_CANDIDATES irtt_merge_thread_data(IRTT_PER_THREAD& per_thread,
                                              KTL::DENSE_HASH<CDB_ATOM_ITERM*, ARC_INFO>& arc_info,
                                              KTL::DENSE_HASH<CDB_ATOM_ITERM*, float>& criticality_per_iterm) {
    IRTT_MERGED_CANDIDATES merged;
    size_t total = 0;
    for (const IRTT_THREAD_DATA& data : per_thread) total += data.criticalities.size();
    // One allocation each instead of rebuilds while the tables fill.
    arc_info.reserve(uint32_t(arc_info.size() + total));
    criticality_per_iterm.reserve(uint32_t(criticality_per_iterm.size() + total));
    merged.criticalities.reserve(total);
    for (const IRTT_THREAD_DATA& data : per_thread) {
        for (const auto& entry : data.arc_info) arc_info[entry.key] = entry.value;
        for (const auto& entry : data.criticality_per_iterm) criticality_per_iterm[entry.key] = entry.value;
        // Criticalities stay in thread order and are not sorted below, so a reader must not rely
        // on their sequence.
        append(merged.criticalities, data.criticalities);
        for (const auto& entry : data.setup_slacks_per_domain) append(merged.slack_lists[entry.key], entry.value);
        for (const auto& entry : data.arcs_per_domain) append(merged.candidates[entry.key], entry.value);
    }
    // The loops above read the records by reference, so they can be dropped only now. Clearing
    // also keeps a later collection from adding to old candidates.
    per_thread.clear();
    // Which thread met which edge varies from run to run: ordered lists make runs repeat.
    for (auto& entry : merged.slack_lists) std::sort(entry.value.begin(), entry.value.end());
    for (auto& entry : merged.candidates) sort_by_logical_port(entry.value);
    return merged;
}
