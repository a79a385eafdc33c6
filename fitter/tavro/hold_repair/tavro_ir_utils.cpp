/*
 * Turns the timing analyser's slacks into worst-slack figures and arc records by handing small
 * visitor objects to the slack calculator. A calculator must have been created first, since the
 * walks get it from slack_calculator(), which raises an internal error without one. The table of
 * worst setup slacks per domain comes next, because ARC_SLACK_VISITOR subtracts its entries to
 * normalise setup slacks. Slacks are scaled by m_ir_delay_utils before they are compared or
 * stored.
 */
#include "hold_repair/tavro_ir_utils.h"

#include "ccl/ccl_gen.h"
#include "fitter/hydra/fitter_hydra_ir_delay_utils.h"
#include "frame/tavro_component_source.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_format.h"
#include "hold_repair/tavro_ir_utils_visitors.h"
#include "tsm/tsm_sta.h"
#include "tsm/tsm_tdb.h"

#include <algorithm>
#include <set>

namespace {

// Visits the slacks of every timing endpoint.
void visit_endpoints(const STA_SLACK_CALCULATOR& calculator, STA_SLACK_CALCULATOR_CALLBACK_BASE& visitor) {
    std::vector<TDB_NODE*> endpoints;
    sta_get_timing_endpoints(endpoints);
    for (const TDB_NODE* node : endpoints) calculator.iterate_over_node_slacks(visitor, node, false, true);
}

}  // namespace

// ---- Visitors ------------------------------------------------------------------------------------

void HOLD_WNS_VISITOR::on_slack(const STA_SLACK_CALCULATOR_HELPER& helper) {
    // Hold slacks come from the short-path analysis, so long-path relations are left to the setup
    // visitor.
    if (helper.is_long_path_analysis()) return;
    const int scaled = m_utils.m_ir_delay_utils->scale_hold_slack(helper.compute_slack(TDB_RISE_OR_FALL),
                                                                  helper.get_timing_model());
    *m_minimum = std::min(*m_minimum, scaled);
}

void SETUP_WNS_VISITOR::on_slack(const STA_SLACK_CALCULATOR_HELPER& helper) {
    if (!helper.is_long_path_analysis()) return;
    const int scaled = m_utils.m_ir_delay_utils->scale_setup_slack(helper.compute_slack(TDB_RISE_OR_FALL),
                                                                   helper.get_timing_model());
    const CLOCK_DOMAIN domain{helper.get_src_clock_id(), helper.get_dst_clock_id()};
    // The insert leaves an existing entry as it is and returns it, so the first slack of a domain
    // is stored directly and later ones only lower it.
    auto [entry, inserted] = m_utils.m_setup_ws_per_domain.insert(domain, scaled);
    if (!inserted) entry->value = std::min(entry->value, scaled);
}

void ARC_SLACK_VISITOR::on_slack(const STA_SLACK_CALCULATOR_HELPER& helper) {
    const int slack = helper.compute_slack(TDB_RISE_OR_FALL);
    const TDB_TIMING_MODEL& model = helper.get_timing_model();
    const int src_clock = helper.get_src_clock_id();
    const int dst_clock = helper.get_dst_clock_id();
    // Runs before the INT_MAX test, so the callback also sees relations that leave the record
    // unchanged.
    if (m_callback) m_callback(helper);
    if (slack == INT_MAX) return;  // never scaled into the record

    if (!helper.is_long_path_analysis()) {
        m_arc->hold_slack = std::min(m_arc->hold_slack, m_utils.m_ir_delay_utils->scale_hold_slack(slack, model));
        return;
    }
    const int scaled = m_utils.m_ir_delay_utils->scale_setup_slack(slack, model);
    int normalised;
    // Without a clock on both sides there is no domain to compare with, so negative slack is
    // clamped: -80 becomes 0, while 120 stays 120.
    if (src_clock < 0 || dst_clock < 0) {
        normalised = std::max(0, scaled);
    } else {
        auto worst = m_utils.m_setup_ws_per_domain.find({src_clock, dst_clock});
        // The domain must already be in the table, so a table not refilled after a timing update
        // can end here.
        if (worst == m_utils.m_setup_ws_per_domain.end()) {
            const std::string text = tavro_format("No WS for domain: Src %d Dest %d", src_clock, dst_clock);
            TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IR_UTILS_SOURCE, text.c_str());
        }
        // With a domain worst of -300, a slack of -100 normalises to 200 and the worst arc itself
        // to 0. A positive worst such as 50 counts as 0, which leaves the slack unchanged.
        normalised = scaled - std::min(0, worst->value);
    }
    // The relation kept is the one nearest its own domain's worst, not the one of smallest slack:
    // -200 in a domain at -300 gives 100 and loses to 50 in a domain at 0. On a tie the first
    // relation stays.
    if (normalised < m_arc->norm_setup_slack) {
        m_arc->src_clock_id = src_clock;
        m_arc->dst_clock_id = dst_clock;
        m_arc->norm_setup_slack = normalised;
        m_arc->setup_slack = scaled;
    }
}

// ---- The utilities ---------------------------------------------------------------------------------

TAVRO_IR_UTILS::TAVRO_IR_UTILS(DEV_DEVICE_ENUM device, int part, const CDB_RE_ROUTING* routing,
                               const DYGR_ROUTE_INFO* route_info, TDB_NETLIST* tdb_netlist,
                               std::vector<TDB_TIMING_MODEL> timing_models, const TDB_CORNER* delay_corner,
                               unsigned analysis_types)
    : m_routing(routing),
      m_route_info(route_info),
      m_tdb_netlist(tdb_netlist),
      m_delay_corner(delay_corner),
      m_analysis_types(analysis_types),
      m_timing_models(std::move(timing_models)) {
    // Reads the member, because the parameter of the same content has been moved from by now. The
    // set drops duplicate models.
    const std::set<TDB_TIMING_MODEL> model_set(m_timing_models.begin(), m_timing_models.end());
    m_ir_delay_utils = HYDRA::IR_DELAY_UTILS::get(device, part, model_set);
}

// Defaulted here and not in the header, where STA_SLACK_CALCULATOR is only declared: the
// unique_ptr needs the complete type to delete it.
TAVRO_IR_UTILS::TAVRO_IR_UTILS(TAVRO_IR_UTILS&&) noexcept = default;
TAVRO_IR_UTILS& TAVRO_IR_UTILS::operator=(TAVRO_IR_UTILS&&) noexcept = default;
TAVRO_IR_UTILS::~TAVRO_IR_UTILS() = default;

const STA_SLACK_CALCULATOR& TAVRO_IR_UTILS::slack_calculator() const {
    if (!m_slack_calculator) TAVRO_COMPONENT_INTERNAL_ERROR(TAVRO_IR_UTILS_SOURCE, "m_slack_calculator");
    return *m_slack_calculator;
}

void TAVRO_IR_UTILS::create_slack_calculator() {
    // The assignment destroys the previous calculator, so a reference taken from it before this
    // call must not be used afterwards. A null result is kept and shows up as an internal error at
    // the next query.
    m_slack_calculator = sta_get_db_mgr()->get_timer_engine()->create_slack_calculator();
    if (m_slack_calculator) m_slack_calculator->set_analysis_types(m_analysis_types, m_timing_models, true);
}

void TAVRO_IR_UTILS::calc_setup_ws_per_domain() {
    GEN_PROFILER bin(TAVRO_MODULE_TAG, "Calculate setup WNS per domain", BIN_LEVEL);
    // Starts from an empty table, since the visitor only lowers entries and would otherwise keep
    // worst slacks of an earlier timing update.
    m_setup_ws_per_domain = KTL::DENSE_HASH<CLOCK_DOMAIN, int>();
    SETUP_WNS_VISITOR visitor(*this);
    visit_endpoints(slack_calculator(), visitor);
}

int TAVRO_IR_UTILS::get_setup_ws_for_domain(CLOCK_DOMAIN domain) const {
    auto found = m_setup_ws_per_domain.find(domain);
    // An absent domain reads as 0 here, whereas ARC_SLACK_VISITOR treats it as an internal error.
    return found == m_setup_ws_per_domain.end() ? 0 : found->value;
}

int TAVRO_IR_UTILS::calc_hold_ws_all_domains() const {
    int minimum = INT_MAX;
    HOLD_WNS_VISITOR visitor(*this, &minimum);
    visit_endpoints(slack_calculator(), visitor);
    // A design without hold slacks leaves INT_MAX, which becomes 0; so does a smallest slack of
    // 25, while -40 is returned as it is.
    return std::min(minimum, 0);
}

ARC_INFO TAVRO_IR_UTILS::init_arc_timing(const TDB_EDGE* edge, ARC_SLACK_CALLBACK callback) const {
    ARC_INFO arc;
    ARC_SLACK_VISITOR visitor(&arc, *this, std::move(callback));
    slack_calculator().iterate_over_edge_slacks(visitor, edge, false);
    arc.min_delay = edge->get_delay(TDB_MIN, TDB_RISE_OR_FALL, m_delay_corner);
    arc.max_delay = edge->get_delay(TDB_MAX, TDB_RISE_OR_FALL, m_delay_corner);
    return arc;
}
