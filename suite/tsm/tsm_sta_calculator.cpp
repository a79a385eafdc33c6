// The slack calculator: presents the slacks of the analyser's current result to visitors.
#include "tsm/tsm_sta.h"

#include <algorithm>

// Clock id 0 is a real clock, hence the tests against zero. The INT_MAX slack that visit presents
// when a path type has no slack fails here, so visitors using this filter get no on_slack call for
// it.
bool STA_TQ2::is_valid_slack_for_signoff(const STA_SLACK_CALCULATOR_HELPER& helper) {
    return helper.compute_slack() != INT_MAX && helper.get_src_clock_id() >= 0 && helper.get_dst_clock_id() >= 0;
}

bool STA_TQ2::is_valid_slack_for_tdc(const STA_SLACK_CALCULATOR_HELPER& helper) {
    return is_valid_slack_for_signoff(helper);
}

// Replaces both choices together. Only the setup and hold bits have an effect in visit: mask 5
// (setup and recovery) presents setup alone, and mask 4 presents nothing, not even an INT_MAX
// slack.
void STA_SLACK_CALCULATOR::set_analysis_types(unsigned mask, const std::vector<TDB_TIMING_MODEL>& models, bool) {
    m_mask = mask;
    m_models = models;
}

bool STA_SLACK_CALCULATOR::wanted(const STA_CORNER_RESULT& corner) const {
    return m_models.empty() || std::find(m_models.begin(), m_models.end(), corner.model) != m_models.end();
}

// slack_of maps (corner, setup or hold, launch clock id) to a slack, so nodes and edges share this
// walk. With three clocks, two of them giving a valid setup slack and none a hold slack, a corner
// analysed for both offers the visitor three helpers: two setup, then one INT_MAX hold.
template <class SLACK_OF>
void STA_SLACK_CALCULATOR::visit(const STA_RESULTS& results, STA_SLACK_CALCULATOR_CALLBACK_BASE& visitor,
                                 const TDB_NODE* dst, const SLACK_OF& slack_of) const {
    for (const STA_CORNER_RESULT& corner : results.corners()) {
        if (!wanted(corner)) continue;
        for (bool setup : {true, false}) {
            const unsigned type = setup ? STA_ANALYSIS_SETUP : STA_ANALYSIS_HOLD;
            const bool analysed = setup ? corner.long_path : corner.short_path;
            if ((m_mask & type) == 0 || !analysed) continue;
            bool any = false;
            for (const STA_CLOCK& clock : results.clocks()) {
                const STA_SLACK slack = slack_of(corner, setup, clock.id);
                if (!slack.valid()) continue;
                // Set before the visitor's filter runs: a slack the visitor rejects still counts,
                // and no INT_MAX slack follows it.
                any = true;
                // The helper copies the slack but points to the corner inside the result, so a
                // visitor must not keep a helper beyond the next update.
                const STA_SLACK_CALCULATOR_HELPER helper(corner, setup, slack, dst);
                if (visitor.is_valid_slack(helper)) visitor.on_slack(helper);
            }
            if (!any) {
                const STA_SLACK_CALCULATOR_HELPER helper(corner, setup, STA_SLACK{}, dst);
                if (visitor.is_valid_slack(helper)) visitor.on_slack(helper);
            }
        }
    }
}

void STA_SLACK_CALCULATOR::iterate_over_node_slacks(STA_SLACK_CALCULATOR_CALLBACK_BASE& visitor, const TDB_NODE* node,
                                                    bool, bool) const {
    // No share of the result is held during the walk, so a visitor must not start an update from
    // its callbacks.
    const STA_RESULTS* results = sta_get_db_mgr()->current_results();
    if (node == nullptr || results == nullptr) return;
    visit(*results, visitor, node, [&](const STA_CORNER_RESULT& corner, bool setup, int launch) {
        return results->node_slack(corner, setup, *node, launch);
    });
}

void STA_SLACK_CALCULATOR::iterate_over_edge_slacks(STA_SLACK_CALCULATOR_CALLBACK_BASE& visitor, const TDB_EDGE* edge,
                                                    bool) const {
    const STA_RESULTS* results = sta_get_db_mgr()->current_results();
    if (edge == nullptr || results == nullptr) return;
    visit(*results, visitor, edge->get_dst_node(), [&](const STA_CORNER_RESULT& corner, bool setup, int launch) {
        return results->edge_slack(corner, setup, *edge, launch);
    });
}

void STA_SLACK_CALCULATOR::iterate_over_node_or_edge_slacks(STA_SLACK_CALCULATOR_CALLBACK_BASE& visitor,
                                                            const TDB_EDGE* edge, bool) const {
    const STA_RESULTS* results = sta_get_db_mgr()->current_results();
    if (edge == nullptr || results == nullptr) return;
    bool edge_has_slack = false;
    // One decision covers every corner and both path types, whatever mask and models are set: a
    // single valid hold slack sends the whole visit to the edge.
    for (const STA_CORNER_RESULT& corner : results->corners())
        for (bool setup : {true, false})
            edge_has_slack = edge_has_slack || results->worst_edge_slack(corner, setup, *edge).valid();
    if (edge_has_slack) {
        iterate_over_edge_slacks(visitor, edge);
    } else {
        iterate_over_node_slacks(visitor, edge->get_dst_node());
    }
}
