// The failing-arc collection over every timing edge, in parallel, and the arc timing with the
// repair's adjustments that it and the slack allocation read.
#include "hold_repair/tavro_spar_collect.h"

#include "ccl/ccl_gen.h"
#include "frame/tavro_debug.h"
#include "hold_repair/tavro_spar_options.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_tdb.h"

namespace {

// Both the parallel collection and slack_callback get an edge's slacks through
// adjusted_arc_timing, so they apply the same adjustments. populate_failing_arcs hands that method
// and a history lookup to the collector, which fills one record per thread. The calling thread
// then merges those records into the member tables, which needs no locks. The name and print
// helpers serve debug output, where an absent node has an empty name.
std::string spar_node_name(const TDB_NODE* node, const TDB_NETLIST* netlist) {
    std::string name;
    if (node != nullptr) node->get_string_name(netlist, name);
    return name;
}

}  // namespace

// The values fill the struct by position, so their order must follow its fields; the last two are
// both int and would swap without a compile error.
TAVRO_SPAR_IMPL::ARC_ADJUSTMENTS TAVRO_SPAR_IMPL::ARC_ADJUSTMENTS::read() {
    return {SPAR_INI::tavro_spar_debug_sta_slacks, SPAR_INI::tavro_spar_setup_threshold, SPAR_INI::tavro_spar_sta_hold_gb};
}

ARC_INFO TAVRO_SPAR_IMPL::adjusted_arc_timing(TDB_EDGE* edge, const ARC_ADJUSTMENTS& adjustments) const {
    ARC_SLACK_CALLBACK printer;
    if (adjustments.debug_slacks)
        printer = [this, edge](const STA_SLACK_CALCULATOR_HELPER& helper) { print_sta_slack(edge, helper); };
    ARC_INFO arc = m_ir_utils.init_arc_timing(edge, std::move(printer));
    // Setup starts from the normalised slack, but hold is adjusted in place, so adjusting a
    // returned record again would apply the guardband twice.
    arc.setup_slack = spar_adjusted_slack(arc.norm_setup_slack, adjustments.setup_threshold);
    if (adjustments.debug_slacks) tavro_debug("Adjusted slack to %d\n", arc.setup_slack);
    arc.hold_slack = spar_adjusted_slack(arc.hold_slack, adjustments.hold_guardband);
    return arc;
}

ARC_INFO& TAVRO_SPAR_IMPL::get_adjusted_arc_timing(ARC_INFO& out, TDB_EDGE* edge) const {
    out = adjusted_arc_timing(edge, ARC_ADJUSTMENTS::read());
    return out;
}

SPAR_SLACK_CALLBACK TAVRO_SPAR_IMPL::slack_callback() const {
    // The callback holds this and must not outlive the object. Hold comes first in the pair.
    return [this](TDB_EDGE* edge) {
        ARC_INFO arc;
        get_adjusted_arc_timing(arc, edge);
        return std::make_pair(arc.hold_slack, arc.setup_slack);
    };
}

void TAVRO_SPAR_IMPL::print_sta_slack(const TDB_EDGE* edge, const STA_SLACK_CALCULATOR_HELPER& helper) const {
    if (!tavro_debug_enabled(MSG_D_LEVEL_2)) return;
    const std::string destination = spar_node_name(helper.get_dst_tdb_node(), m_tdb_netlist);
    const std::string prefix = SPAR_INI::tavro_spar_debug_sta_slacks_prefix.value();
    // An empty prefix lets everything through. With prefix "ab" the name "abc" prints, while "a"
    // or an absent destination does not.
    if (!prefix.empty() && destination.compare(0, prefix.size(), prefix) != 0) return;
    tavro_debug("IRSPAR src %s dest %s %s slack %d (%s) sclk %d dclk %d",
                spar_node_name(edge ? edge->get_src_node() : nullptr, m_tdb_netlist).c_str(), destination.c_str(),
                helper.is_long_path_analysis() ? "setup" : "hold", helper.compute_slack(TDB_DELAY_EDGE(2)),
                corner_debug_string(helper.get_internal_corner()).c_str(), helper.get_src_clock_id(), helper.get_dst_clock_id());
}

std::string TAVRO_SPAR_IMPL::corner_debug_string(const TDB_CORNER* corner) const {
    if (corner == nullptr) return "<invalid>";
    return m_corner_manager->get_model_for_corner(corner).get_debug_string();
}

void TAVRO_SPAR_IMPL::populate_failing_arcs(bool& hold_clean, bool count_only) {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "Populate failing arcs", BIN_LEVEL);
    const SPAR_COLLECTION_SETTINGS settings = SPAR_COLLECTION_SETTINGS::read(m_iteration, count_only);
    SPAR_THREAD_RECORDS threads;
    if (m_tdb_netlist != nullptr) {
        // One snapshot keeps the workers on the same values. The timing callback refers to it, so
        // the collection must be over before this block ends.
        const ARC_ADJUSTMENTS adjustments = ARC_ADJUSTMENTS::read();
        const SPAR_ARC_TIMING timing = [this, &adjustments](TDB_EDGE* edge) { return adjusted_arc_timing(edge, adjustments); };
        // Without create, the lookup writes only into the calling thread's cache.
        const SPAR_THREAD_HISTORY history = [this](CDB_ATOM_ITERM* iterm, int iteration, SPAR_HISTORY_CACHE* cache) {
            return get_historical_arc_info(iterm, iteration, false, cache);
        };
        spar_collect_edges(*m_tdb_netlist, m_ir_utils, settings, timing, history, threads);
    }

    SPAR_THREAD_DATA total;
    int merged_history = 0;
    for (SPAR_THREAD_DATA& data : threads) {
        spar_merge_counts(total, data);
        for (const auto& entry : data.near_critical) m_near_critical_arcs.insert(entry.key, entry.value);
        // An iterm may appear in one thread's arcs alone and must not be in m_affected_arcs yet; a
        // second entry is an internal error.
        for (const auto& entry : data.arcs)
            if (!m_affected_arcs.insert(entry.key, entry.value).second)
                SPAR_INTERNAL_ERROR("inserted.second");
        // A worker's cache reaches just to the highest iteration it derived: with three saved
        // iterations and a record cached for iteration 0 alone, index 0 is the one merged.
        for (size_t i = 0; i < data.history_cache.size() && i < m_historical_arcs.size(); ++i) {
            for (const auto& entry : data.history_cache[i]) {
                m_historical_arcs[i][entry.key] = entry.value;
                ++merged_history;
            }
        }
        for (const auto& entry : data.non_routable) m_non_routable_arcs.insert(entry.key, entry.value);
        // Repeats are accepted here, since the too-large arcs stay across iterations and may
        // already be present.
        for (const auto& entry : data.too_large) m_large_hold_failure_arcs.insert(entry.key, entry.value);
    }
    // Arcs failing both checks count as hold failures, those failing setup alone do not: 0 hold, 0
    // both and 12 setup is still hold clean.
    if (total.hold_total + total.both_total == 0) {
        hold_clean = true;
        m_hold_clean_reached = true;
    }
    if (SPAR_INI::tavro_spar_debug) {
        const std::string critical =
            total.worst_setup_iterm ? TAVRO_IR_UTILS::iterm_to_string(total.worst_setup_iterm) : std::string("(none)");
        tavro_debug("IRSPAR critical arc %s with setup slack %d", critical.c_str(), total.worst_setup_slack);
        tavro_debug("IRSPAR Failing hold new/total: %u/%u", total.hold_new, total.hold_total);
        tavro_debug("IRSPAR Failing setup new/total: %u/%u", total.setup_new, total.setup_total);
        tavro_debug("IRSPAR Failing both new/total: %u/%u", total.both_new, total.both_total);
        tavro_debug("IRSPAR Ignored setup-failing arcs: %u", total.ignored_setup);
        tavro_debug("IRSPAR hold TNS: %i", total.hold_tns);
        tavro_debug("IRSPAR hold WNS: %i", total.hold_wns);
        tavro_debug("IRSPAR number of hold failures too big for parasitic fix-up (>15ps): %u", total.hold_over_15ps);
        tavro_debug("Number of new entries added in m_historical_arcs : %d", merged_history);
    }
}
