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
#include <unordered_map>
#include <vector>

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

// The present routing as the probes see it: every net's elements reserved once, a probe giving
// its own net's elements back for its searches (its tree to branch from, the path to its own sink
// free) and taking them again afterwards. No probe asks for blockers, so the reservations name no
// holder.
class PRESENT_ROUTING {
public:
    PRESENT_ROUTING(std::shared_ptr<const ROUTE_DEVICE> device, std::vector<ROUTE_SEGMENT> segments)
        : m_device(*device), m_core(std::move(device)), m_segments(std::move(segments)) {
        for (size_t i = 0; i < m_segments.size(); ++i) {
            m_of_source[m_segments[i].source].push_back(i);
            for (const ROUTE_TREE_NODE& node : m_segments[i].elements) {
                m_core.reserve(node.node, 0);
                ++m_holders[node.node];
            }
        }
    }

    // The fastest delays of each stretch of the connection; empty when a stretch has no route.
    CONNECTION_RESULT fastest(const CDB_ATOM_OTERM* oterm, const CDB_ATOM_ITERM* iterm) {
        CONNECTION_RESULT estimate;
        estimate.cell_delay = m_cell_delays.of(iterm);
        const auto parts = stretches(oterm, iterm);
        for (const auto& [source, sink] : *parts) {
            const std::optional<ROUTE_DELAY> delay = fastest_stretch(source, sink);
            if (!delay) return {};
            estimate.delays.push_back({delay->min, delay->max});
        }
        return estimate;
    }

private:
    std::optional<ROUTE_DELAY> fastest_stretch(const CDB_ATOM_OTERM* source, const CDB_ATOM_ITERM* sink) {
        ROUTE_CORE_NET net{*route_source_node(m_device, source), {}, {{*route_sink_node(m_device, sink), 0, INT32_MAX, 1.0f}}};
        const std::vector<size_t>& own = m_of_source[source];
        for (size_t i : own) net.existing = kept_elements(m_segments[i], [&](const CDB_ATOM_ITERM* kept) { return kept != sink; });
        // The elements only the own net holds, and those the net takes (its source, target and
        // tree), are given back for the search.
        std::unordered_map<uint32_t, uint32_t> own_holds;
        for (size_t i : own)
            for (const ROUTE_TREE_NODE& node : m_segments[i].elements) ++own_holds[node.node];
        std::vector<uint32_t> released;
        const auto release = [&](uint32_t node) {
            if (!m_holders.contains(node)) return;
            m_core.release(node);
            released.push_back(node);
        };
        for (const auto& [node, holds] : own_holds)
            if (holds == m_holders.at(node)) release(node);
        if (net.source.in_tree) release(net.source.node);
        release(net.sinks.front().target);
        for (const ROUTE_TREE_NODE& node : net.existing) release(node.node);

        m_core.add_net(std::move(net));
        m_core.route({.max_rounds = 1, .release_labels = false});  // the next probe routes at once
        const ROUTE_SINK_RESULT routed = m_core.sink_result(0, 0);
        m_core.clear_nets();
        for (uint32_t node : released) m_core.reserve(node, 0);
        return routed.routed ? std::optional<ROUTE_DELAY>(routed.delay) : std::nullopt;
    }

    const ROUTE_DEVICE& m_device;
    ROUTE_CORE m_core;
    CELL_DELAYS m_cell_delays;
    std::vector<ROUTE_SEGMENT> m_segments;
    std::unordered_map<uint32_t, uint32_t> m_holders;  // element -> the segments holding it
    std::unordered_map<const CDB_ATOM_OTERM*, std::vector<size_t>> m_of_source;
};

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
    if (device) {
        PRESENT_ROUTING present(device, routing ? read_route_segments(*routing) : std::vector<ROUTE_SEGMENT>{});
        for (const auto& [oterm, iterm] : m_probes) result.m_estimates[iterm] = present.fastest(oterm, iterm);
    }
    m_probes.clear();
    return result;
}

}  // namespace HYDRA
