#include "fitter/hydra/fitter_hydra_mindelay_router.h"

#include "db/db_cdb_mgr.h"
#include "db/db_cut.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/hydra/fitter_hydra_cell_delay.h"
#include "fitter/route/fitter_route_core.h"
#include "fitter/route/fitter_route_segments.h"
#include "stand_in/stand_in_journal.h"

#include <optional>
#include <set>

namespace HYDRA {

namespace {

// The stretches of a connection: (source terminal, sink terminal) from the driver to the sink,
// split at the zipi registers on the way; none when the sink is not driven that way.
std::optional<std::vector<std::pair<const CDB_ATOM_OTERM*, const CDB_ATOM_ITERM*>>> stretches(const CDB_ATOM_OTERM* oterm,
                                                                                             const CDB_ATOM_ITERM* iterm) {
    std::vector<std::pair<const CDB_ATOM_OTERM*, const CDB_ATOM_ITERM*>> result;
    const CDB_ATOM_ITERM* sink = iterm;
    for (int hops = 0; sink && hops < 3; ++hops) {
        const CDB_ATOM_OTERM* source = sink->get_source(CDB_TRAVERSE_HIERARCHY);
        if (!source) return std::nullopt;
        result.insert(result.begin(), {source, sink});
        if (source == oterm) return result;
        const CDB_ATOM_NODE* reg = source->get_my_node();
        if (!CUT_ATOM_UTIL::is_zipi_marked_reg(reg)) return std::nullopt;
        sink = reg->get_input_term_by_type(DB_PORT_D);
    }
    return std::nullopt;
}

CDB_RE_ROUTING* present_routing() {
    FITCC_ENV* env = FITCC_ENV::get_env();
    return env && env->get_chip_db_entry() ? env->get_chip_db_entry()->get_routing() : nullptr;
}

}  // namespace

CONNECTION_RESULT MINDELAY_RESULT::get_delay_estimate(const CDB_ATOM_ITERM* iterm) const {
    auto found = m_estimates.find(iterm);
    return found == m_estimates.end() ? CONNECTION_RESULT{} : found->second;
}

MINDELAY_ROUTER::MINDELAY_ROUTER(std::string name, ROUTER_OPTIONS options) : m_name(std::move(name)), m_options(std::move(options)) {
    std::string arguments = m_name;
    for (const auto& [option, value] : m_options) arguments += ", " + option + "=" + value;
    journal_record("HYDRA::MINDELAY_ROUTER::MINDELAY_ROUTER", std::move(arguments));
}

bool MINDELAY_ROUTER::can_route_connection(const CDB_ATOM_OTERM* oterm, const CDB_ATOM_ITERM* iterm, unsigned, unsigned) const {
    std::shared_ptr<const ROUTE_DEVICE> device = ROUTE_DEVICE::of_current_device();
    const auto parts = oterm && iterm ? stretches(oterm, iterm) : std::nullopt;
    if (!device || !parts) return false;
    for (const auto& [source, sink] : *parts)
        if (!route_source_node(*device, source) || !route_sink_node(*device, sink)) return false;
    return true;
}

bool MINDELAY_ROUTER::add_connection(const CDB_ATOM_OTERM* oterm, const CDB_ATOM_ITERM* iterm, bool timing_driven, unsigned, unsigned) {
    const auto atom_name = [](const auto* term) { return term ? term->get_my_node()->get_instance_name() : std::string("null"); };
    journal_record("HYDRA::MINDELAY_ROUTER::add_connection",
                   m_name + ", " + atom_name(oterm) + ", " + atom_name(iterm) + ", " + (timing_driven ? "true" : "false"));
    if (!can_route_connection(oterm, iterm, ~0u, ~0u)) return false;
    m_probes.emplace_back(oterm, iterm);
    return true;
}

MINDELAY_RESULT MINDELAY_ROUTER::route_all_new_connections() {
    MINDELAY_RESULT result;
    std::shared_ptr<const ROUTE_DEVICE> device = ROUTE_DEVICE::of_current_device();
    const CDB_RE_ROUTING* routing = present_routing();
    const std::vector<ROUTE_SEGMENT> segments = routing ? read_route_segments(*routing) : std::vector<ROUTE_SEGMENT>{};
    std::optional<ROUTE_CORE> core;
    std::optional<CELL_DELAYS> cell_delays;
    if (device) {
        core.emplace(device);
        cell_delays.emplace();
    }
    for (const auto& [oterm, iterm] : m_probes) {
        if (!core) break;
        CONNECTION_RESULT estimate;
        estimate.cell_delay = cell_delays->of(iterm);
        const auto parts = stretches(oterm, iterm);
        for (const auto& [source, sink] : *parts) {
            // One probe at a time: other nets' elements are reserved, the own net's other
            // branches are its tree.
            core->clear();
            ROUTE_CORE_NET net{*route_source_node(*device, source), {}, {{*route_sink_node(*device, sink), 0, INT32_MAX, 1.0f}}};
            for (const ROUTE_SEGMENT& segment : segments)
                if (segment.source == source)
                    net.existing = kept_elements(segment, [&](const CDB_ATOM_ITERM* kept) { return kept != sink; });
            core->add_net(std::move(net));
            for (size_t i = 0; i < segments.size(); ++i)
                if (segments[i].source != source)
                    for (const ROUTE_TREE_NODE& node : segments[i].elements) core->reserve(node.node, uint32_t(i));
            core->route({1});
            const ROUTE_SINK_RESULT& routed = core->sink_result(0, 0);
            if (!routed.routed) {
                estimate = {};
                break;
            }
            estimate.delays.push_back({routed.delay.min, routed.delay.max});
        }
        result.m_estimates[iterm] = std::move(estimate);
    }
    m_probes.clear();
    return result;
}

}  // namespace HYDRA
