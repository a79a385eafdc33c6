/*
 * Turns slacks supplied from outside into criticalities for candidate connections.
 * irtt_required_times derives a required time per clock domain from the netlist's own slack
 * ratios. apply_psyracad_slack then combines that table with the two file tables, gets the
 * criticality from irtt_external_criticality and records it in the thread's data. It only looks
 * the tables up, so they must be filled beforehand.
 */
#include "setup_repair/tavro_irtt_external.h"

#include "frame/tavro_debug.h"
#include "setup_repair/tavro_irtt_texts.h"
#include "tsm/tsm_tdb.h"

#include <limits>
#include <ostream>

IRTT_REQUIRED_TIMES irtt_required_times(const TDB_NETLIST& netlist, const TAVRO_IR_UTILS& utils, std::ostream& out) {
    IRTT_REQUIRED_TIMES required_times;
    for (int32_t e = 0; e < netlist.get_edge_count(); ++e) {
        const std::optional<IRTT_CANDIDATE> candidate = irtt_find_candidate(netlist, utils, e);
        if (!candidate) continue;
        const float ratio = candidate->edge->get_slack_ratio();
        // A ratio of 0 can't be turned round: 1 / (0 / d) would be infinite.
        if (ratio == 0.0f) continue;
        const CLOCK_DOMAIN domain = candidate->arc.clock_domain();
        const int32_t worst = utils.get_setup_ws_for_domain(domain);
        // Taken in 64 bits because the difference of two 32-bit slacks may not fit in 32.
        const int64_t above_worst = int64_t(candidate->arc.setup_slack) - worst;
        // 1 / (r / 0) is 1 / infinity: no time above the worst.
        const float inverse = above_worst == 0 ? 0.0f : 1.0f / (ratio / float(above_worst));
        // Solves the ratio formula of irtt_external_criticality for the required time. With worst
        // -100, slack -60 and ratio 0.4, the inverse is 1 / (0.4 / 40) = 100 and the required time
        // is 100 - 1 - 100 = -1.
        const float required = inverse - 1.0f + float(worst);
        required_times.insert(domain, required).first->value = required;
        out << IRTT_TEXT::REQUIRED_TIME_LINE << domain.first << ", " << domain.second << "] = " << required << '\n';
    }
    return required_times;
}

IRTT_EXTERNAL_CRITICALITY irtt_external_criticality(int32_t slack, int32_t worst_slack, float required_time) {
    const float above_worst = float(int64_t(slack) - worst_slack);
    // Using the later of the two keeps the window at least as wide as the slack's distance from
    // the worst, so a slack at or above the worst has a ratio of at most 1.
    const float latest = required_time > float(slack) ? required_time : float(slack);
    const float window = latest - float(worst_slack) + 1.0f;
    // The window is 0 only for a slack 1 ps below the worst one: the most critical there is.
    const float ratio = window != 0.0f ? above_worst / window : -std::numeric_limits<float>::infinity();
    // Slack -60, worst -100 and required time -1 give 40 / 100 = 0.4 and a criticality of 0.589.
    return {ratio, irtt_criticality(ratio)};
}

bool apply_psyracad_slack(const IRTT_EXTERNAL_INPUTS& inputs, const TAVRO_IR_UTILS& utils,
                         const IRTT_CANDIDATE& candidate, IRTT_THREAD_DATA& data) {
    CDB_ATOM_ITERM* iterm = candidate.iterm;
    const bool debug = tavro_debug_enabled(MSG_D_LEVEL_2);
    const int tlp = utils.get_iterm_virtual_route_id(iterm);
    // Tested before the cast below, which would turn -1 into the id 4294967295.
    if (tlp == -1) {
        if (debug) tavro_debug(IRTT_TEXT::NO_TLP_GID, TAVRO_IR_UTILS::iterm_to_string(iterm).c_str());
        return false;
    }
    const uint32_t tlp_gid = uint32_t(tlp);
    const auto slack_row = inputs.tlp_slacks.find(tlp_gid);
    if (slack_row == inputs.tlp_slacks.end()) {
        if (debug) tavro_debug(IRTT_TEXT::NO_SLACK_ROW, tlp_gid, TAVRO_IR_UTILS::iterm_to_string(iterm).c_str());
        return false;
    }
    // The domain is that of the candidate's arc; the clock ids in the slack row aren't consulted.
    const CLOCK_DOMAIN domain = candidate.arc.clock_domain();
    const auto domain_row = inputs.clock_domains.find(domain);
    if (domain_row == inputs.clock_domains.end()) {
        if (debug)
            tavro_debug(IRTT_TEXT::NO_DOMAIN_ROW, domain.first, domain.second, tlp_gid,
                    TAVRO_IR_UTILS::iterm_to_string(iterm).c_str());
        return false;
    }

    // Changed in a copy, so the candidate keeps its own slack, which the message below prints
    // beside the file's.
    ARC_INFO arc = candidate.arc;
    arc.setup_slack = slack_row->value.slack;
    const int32_t worst = domain_row->value.wns;
    const auto required = inputs.required_times.find(domain);
    // Without a required time the domain is measured against 0: slack -60 and worst -100 give 40 /
    // 101.
    const float required_time = required == inputs.required_times.end() ? 0.0f : required->value;
    const IRTT_EXTERNAL_CRITICALITY external = irtt_external_criticality(arc.setup_slack, worst, required_time);
    if (inputs.verbose && debug)
        tavro_debug(IRTT_TEXT::SLACK_APPLIED, TAVRO_IR_UTILS::iterm_to_string(iterm).c_str(), tlp_gid,
                    candidate.arc.setup_slack, utils.get_setup_ws_for_domain(domain),
                    double(candidate.edge->get_slack_ratio()), double(required_time), arc.setup_slack, worst,
                    double(external.ratio), double(external.criticality));
    // Reached only after every lookup succeeded, so a false return leaves the thread's data
    // untouched.
    data.record(arc, iterm, external.criticality);
    return true;
}
