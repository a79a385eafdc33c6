/*
 * Runs the timing analyser and turns its results into vectors with one entry per reported edge,
 * all sharing the same index. The flow optionally annotates delays, updates the timing and only
 * then reads slacks, and each step needs the one before. Of the guardband parameters only the
 * value given to set_guardband() reaches the slacks. The lifetime manager is separate bookkeeping
 * of holder ids.
 */
#include "tsm/tsm_fti.h"

#include "ccl/ccl_internal_error.h"
#include "pti/tsm_pti.h"
#include "stand_in/stand_in_journal.h"
#include "tsm/tsm_design.h"
#include "tsm/tsm_sta.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

// ---- Lifetime manager --------------------------------------------------------------------------------------

namespace FTI_NETLIST_INTERNAL {

FTI_NETLIST_LIFETIME_MANAGER_BASE* FTI_NETLIST_LIFETIME_MANAGER_BASE::get_inst() {
    static FTI_NETLIST_LIFETIME_MANAGER_BASE manager;
    return &manager;
}

uint32_t FTI_NETLIST_LIFETIME_MANAGER_BASE::acquire(int kind) {
    m_last_kind = kind;
    // Ids start at 1 and count up, so a released id is not handed out again before the counter
    // wraps.
    const uint32_t id = m_next++;
    m_held.insert(id);
    return id;
}

void FTI_NETLIST_LIFETIME_MANAGER_BASE::release(uint32_t id) {
    CCL_ASSERT("FTI", m_held.erase(id) == 1);
}

}  // namespace FTI_NETLIST_INTERNAL

// ---- Guardbands ------------------------------------------------------------------------------------------------

std::unique_ptr<FTI_RACAD_GB_OVERRIDE_SYS> FTI_RACAD_GB_OVERRIDE_SYS::make_instance(bool racad_guardband, RTM_UTILITY* rtm) {
    journal_record("FTI_RACAD_GB_OVERRIDE_SYS::make_instance", racad_guardband ? "true" : "false");
    // The constructor is private, which rules out std::make_unique here.
    return std::unique_ptr<FTI_RACAD_GB_OVERRIDE_SYS>(new FTI_RACAD_GB_OVERRIDE_SYS(racad_guardband, rtm));
}

std::unique_ptr<FTI_SLACK_GUARDBAND_PARAMS_SYS> FTI_SLACK_GUARDBAND_PARAMS_SYS::make_instance() {
    journal_record("FTI_SLACK_GUARDBAND_PARAMS_SYS::make_instance");
    return std::make_unique<FTI_SLACK_GUARDBAND_PARAMS_SYS>();
}

void FTI_SLACK_GUARDBAND_PARAMS_SYS::set_slack_offset(int32_t offset_ps, int index, bool hold) {
    journal_record("FTI_SLACK_GUARDBAND_PARAMS_SYS::set_slack_offset", fmt::format("{},{},{}", offset_ps, index, hold));
}

void FTI_SLACK_GUARDBAND_PARAMS_SYS::set_slack_scale(float scale, int index, bool hold, bool minimum) {
    journal_record("FTI_SLACK_GUARDBAND_PARAMS_SYS::set_slack_scale", fmt::format("{},{},{},{}", scale, index, hold, minimum));
}

void FTI_SLACK_GUARDBAND_PARAMS_SYS::set_relative_guardband(float share, int index, bool hold) {
    journal_record("FTI_SLACK_GUARDBAND_PARAMS_SYS::set_relative_guardband", fmt::format("{},{},{}", share, index, hold));
}

void FTI_SLACK_GUARDBAND_PARAMS_SYS::set_clock_weight(float weight, int index, bool hold) {
    journal_record("FTI_SLACK_GUARDBAND_PARAMS_SYS::set_clock_weight", fmt::format("{},{},{}", weight, index, hold));
}

void FTI_SLACK_GUARDBAND_PARAMS_SYS::set_guardband(int32_t guardband_ps) {
    journal_record("FTI_SLACK_GUARDBAND_PARAMS_SYS::set_guardband", std::to_string(guardband_ps));
    // run_flow() subtracts this from each valid slack, so a positive value makes the slacks worse
    // and 0 leaves them as analysed.
    m_guardband_ps = guardband_ps;
}

bool FTI_SLACK_GUARDBAND_PARAMS_SYS::set_racad_override(std::unique_ptr<FTI_RACAD_GB_OVERRIDE_SYS>& override_gb) {
    journal_record("FTI_SLACK_GUARDBAND_PARAMS_SYS::set_racad_override");
    // A null override is refused too. The caller's pointer is moved from only on success, so after
    // false it still holds what it held.
    if (m_override || !override_gb) return false;
    m_override = std::move(override_gb);
    return true;
}

// ---- The flow ---------------------------------------------------------------------------------------------------

FTI_SYS::FLOW_OPTIONS::FLOW_OPTIONS() : m_guardband_params(FTI_SLACK_GUARDBAND_PARAMS_SYS::make_instance()) {}

namespace {

// NaN compares unequal even to itself, so readers of the ratios must test with std::isnan.
constexpr float NO_RATIO = std::numeric_limits<float>::quiet_NaN();

// The worst setup slack of an edge over the setup corners and its clock relation.
STA_SLACK worst_setup(const STA_RESULTS& results, const TDB_EDGE& edge) {
    // Starts out invalid, so the first valid slack is taken whatever its size. The whole record is
    // copied, which keeps the clock relation together with the slack it belongs to.
    STA_SLACK worst;
    for (const STA_CORNER_RESULT& corner : results.corners()) {
        if (!corner.long_path) continue;
        const STA_SLACK s = results.worst_edge_slack(corner, true, edge);
        if (s.valid() && (!worst.valid() || s.slack < worst.slack)) worst = s;
    }
    return worst;
}

int64_t domain_figure_of_merit() {
    const std::optional<double> fmax = sta_mean_fmax_mhz(sta_get_corner_summaries());
    // Scaling before rounding keeps the fraction of a megahertz: a mean of 250.5 MHz becomes
    // 250500000000000. INT64_MIN marks a missing mean, so it sorts below every real figure.
    return fmax ? static_cast<int64_t>(std::llround(*fmax * 1e12)) : INT64_MIN;
}

}  // namespace

FTI_SYS::FLOW_RESULT FTI_SYS::run_flow(const FLOW_OPTIONS& options) {
    FLOW_RESULT result;
    TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist();
    result.m_edges = netlist;
    // The journal call stands first in the condition, so the run is recorded even when there is no
    // netlist. On this exit m_edges holds the netlist pointer, possibly null, and the vectors stay
    // empty.
    if (journal_record("FTI_SYS::run_flow", fmt::format("{},{}", options.m_full_analysis, options.m_racad_mode)).failed ||
        netlist == nullptr)
        return result;
    // Annotation has to come before the update, which would otherwise analyse the delays left from
    // earlier. The routing is null before the chip is routed.
    if (options.m_full_analysis) pti_annotate_all_corners(*netlist, TSM_DESIGN::get_routing());
    if (!sta_full_update_timing()) return result;
    // The manager shares ownership of the results, so the reference outlives the temporary
    // pointer; another update inside this function would end that.
    const STA_RESULTS& results = *sta_get_db_mgr()->get_results();
    const int32_t guardband = options.m_guardband_params ? options.m_guardband_params->get_guardband() : 0;

    std::vector<TDB_EDGE*> edges = options.m_edge_list;
    // Without a list, the position equals the edge id. An id whose edge is null keeps its slot, so
    // later positions do not shift.
    if (edges.empty()) {
        for (int32_t id = 0; id < netlist->get_edge_count(); ++id) edges.push_back(netlist->get_edge(id));
    } else {
        result.m_edges = options.m_edge_list;
    }
    // Every slot starts with its "no path" value; the loop below can then skip an edge and still
    // leave a defined entry.
    result.m_raw_slack_vec.assign(edges.size(), TDB_NO_SLACK);
    result.m_slack_ratio_vec.assign(edges.size(), NO_RATIO);
    result.m_edge_is_in_clk_network = std::make_unique<std::vector<uint8_t>>(edges.size(), 0);
    const auto& clock_network = results.graph().edge_in_clock_network;
    for (size_t i = 0; i < edges.size(); ++i) {
        const TDB_EDGE* edge = edges[i];
        if (edge == nullptr) continue;
        // The analyser's clock flags are indexed by edge id while the result is indexed by
        // position; the two differ when the caller gave a list.
        const auto id = static_cast<size_t>(edge->get_id());
        (*result.m_edge_is_in_clk_network)[i] = id < clock_network.size() ? clock_network[id] : 0;
        const STA_SLACK s = worst_setup(results, *edge);
        if (!s.valid()) continue;
        // Subtracts in 64 bits and clamps afterwards, so an extreme slack cannot overflow. A slack
        // of 120 with a guardband of 150 gives -30, and with a relation of 1000 the ratio is
        // -0.03.
        const int32_t raw = sta_clamp_slack(int64_t(s.slack) - guardband);
        result.m_raw_slack_vec[i] = raw;
        // A relation of zero or less leaves the ratio at NaN although the raw slack is set, which
        // avoids a division by zero.
        if (s.relation > 0) result.m_slack_ratio_vec[i] = float(raw) / float(s.relation);
    }
    result.m_domain_figure_of_merit = domain_figure_of_merit();
    return result;
}
