#include "fitter/route/fitter_route_chip.h"

#include "db/db_cdb_re_modifier.h"
#include "db/db_cut.h"
#include "fitter/route/fitter_route_core.h"
#include "fitter/route/fitter_route_segments.h"
#include "fitter/route/fitter_route_writer.h"
#include "fitter/route/fitter_timing_criticality.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <map>
#include <set>

namespace {

// A register on routing holds its site: no other net passes there.
constexpr uint32_t REGISTER_SITE_HOLDER = 0;
// A clock input (a pmux) is searched for from the whole clock tree, not from the tree's elements
// near it, which in a clock tree lead elsewhere: a sink of some criticality does that.
constexpr float CLOCK_INPUT_CRITICALITY = 0.01f;

bool is_clock_input(const ROUTE_DEVICE& device, uint32_t target) {
    return device.element(target).get_element_enum() == DEV_ELEMENT_PMUX;
}

struct CHIP_NET {
    const CDB_ATOM_OTERM* source = nullptr;
    std::vector<const CDB_ATOM_ITERM*> sinks;
    std::vector<bool> clock_inputs;  // per sink
};

bool is_fanout(const ROUTE_DEVICE& device, uint32_t from, uint32_t to) {
    const std::span<const uint32_t> driven = device.fanouts(from);
    return std::find(driven.begin(), driven.end(), to) != driven.end();
}

// The segment still fits the placement: it starts where its source drives from and each of
// its sinks sits below the sink's own element.
bool still_valid(const ROUTE_DEVICE& device, const ROUTE_SEGMENT& segment) {
    if (!segment.source) return false;
    const auto source = route_source_node(device, segment.source);
    if (!source) return false;
    for (const ROUTE_TREE_NODE& node : segment.elements) {
        if (node.parent >= 0) continue;
        if (source->in_tree ? node.node != source->node : !is_fanout(device, source->node, node.node)) return false;
    }
    for (size_t s = 0; s < segment.sinks.size(); ++s) {
        const auto target = route_sink_node(device, segment.sinks[s]);
        const int32_t above = segment.element_parent_of_sink[s];
        if (!target || above < 0 || segment.elements[size_t(above)].node != *target) return false;
    }
    return true;
}

// The searches weigh a data connection's delay by its criticality raised to the exponent, so that
// only connections near the worst paths pay for their speed with routing effort; at most by the
// largest weight, so that congestion keeps a price; below the floor not at all.
constexpr double CRITICALITY_EXPONENT = 2;
constexpr float CRITICALITY_FLOOR = 0.01f;
constexpr float MAX_DATA_CRITICALITY = 0.99f;

float data_criticality(const CONNECTION_CRITICALITIES& criticalities, const CDB_ATOM_ITERM* sink) {
    const auto found = criticalities.find(sink);
    if (found == criticalities.end()) return 0.0f;
    const float weight = float(std::pow(double(found->second), CRITICALITY_EXPONENT));
    return weight < CRITICALITY_FLOOR ? 0.0f : std::min(MAX_DATA_CRITICALITY, weight);
}

bool runs_through_dedicated_chain(const ROUTE_DEVICE& device, const ROUTE_SEGMENT& segment) {
    for (const ROUTE_TREE_NODE& node : segment.elements)
        if (device.is_dedicated(node.node)) return true;
    return false;
}

}  // namespace

ROUTE_CHIP_RESULT route_chip(CDB_CHIP_DB_ENTRY& chip, const std::string& name, bool keep_valid, bool timing_driven) {
    ROUTE_CHIP_RESULT result;
    std::shared_ptr<const ROUTE_DEVICE> device = ROUTE_DEVICE::of_current_device();
    CDB_ATOM_NETLIST* netlist = chip.get_atom_netlist();
    CDB_RE_ROUTING& routing = *chip.get_routing();
    if (!device || !netlist) return result;

    const std::vector<ROUTE_SEGMENT> segments = read_route_segments(routing);
    std::map<const CDB_ATOM_OTERM*, const ROUTE_SEGMENT*> kept;
    std::set<const CDB_ATOM_ITERM*> kept_sinks;
    for (const ROUTE_SEGMENT& segment : segments) {
        if (!still_valid(*device, segment) || !(keep_valid || runs_through_dedicated_chain(*device, segment))) continue;
        kept.emplace(segment.source, &segment);
        kept_sinks.insert(segment.sinks.begin(), segment.sinks.end());
    }

    // Timing-driven: the placement's estimates give the first round's criticalities.
    std::unique_ptr<TIMING_CRITICALITY> timing;
    if (timing_driven) {
        timing = std::make_unique<TIMING_CRITICALITY>(*netlist);
        timing->estimate_from_placement();
        timing->analyse();
    }
    static const CONNECTION_CRITICALITIES no_criticalities;
    const auto criticality_of = [&](const CDB_ATOM_ITERM* sink) {
        return data_criticality(timing ? timing->criticalities() : no_criticalities, sink);
    };

    ROUTE_CORE core(device);
    std::vector<CHIP_NET> nets;
    std::vector<uint32_t> register_sites;
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
        if (CUT_ATOM_UTIL::is_zipi_marked_reg(atom))
            if (auto site = route_node_of_location(*device, atom->get_location_index())) register_sites.push_back(*site);
        for (CDB_ATOM_OTERM* oterm : atom->oterms()) {
            const auto source = route_source_node(*device, oterm);
            if (!source) continue;
            ROUTE_CORE_NET net{*source, {}, {}};
            CHIP_NET chip_net{oterm, {}, {}};
            for (CDB_ATOM_ITERM* sink : oterm->fanout(CDB_TRAVERSE_HIERARCHY)) {
                const auto target = route_sink_node(*device, sink);
                if (!target) continue;
                ++result.connections;
                if (kept_sinks.count(sink)) continue;
                const bool clock = is_clock_input(*device, *target);
                net.sinks.push_back({*target, 0, INT32_MAX, clock ? CLOCK_INPUT_CRITICALITY : criticality_of(sink), !clock});
                chip_net.sinks.push_back(sink);
                chip_net.clock_inputs.push_back(clock);
            }
            auto own = kept.find(oterm);
            if (own != kept.end()) net.existing = own->second->elements;
            if (net.sinks.empty() && own == kept.end()) continue;
            core.add_net(std::move(net));
            nets.push_back(std::move(chip_net));
        }
    }
    for (uint32_t site : register_sites) core.reserve(site, REGISTER_SITE_HOLDER);
    // Between rounds the routes' delays are analysed and the data connections weighed anew.
    std::function<void(ROUTE_CORE&)> reweigh;
    if (timing)
        reweigh = [&](ROUTE_CORE& routed) {
            for (size_t n = 0; n < nets.size(); ++n)
                for (size_t s = 0; s < nets[n].sinks.size(); ++s)
                    if (const ROUTE_SINK_RESULT& r = routed.sink_result(int(n), int(s)); r.routed)
                        timing->set_route_delay(nets[n].sinks[s], r.delay);
            timing->analyse();
            for (size_t n = 0; n < nets.size(); ++n)
                for (size_t s = 0; s < nets[n].sinks.size(); ++s)
                    if (!nets[n].clock_inputs[s])
                        routed.set_criticality(int(n), int(s), criticality_of(nets[n].sinks[s]));
        };
    core.route({}, reweigh);

    CDB_RE_ROUTING_MODIFIER modifier(&routing, name);
    ROUTE_WRITER writer(modifier, routing);
    std::vector<const CDB_ATOM_NODE*> registers = merged_registers(routing);
    modifier.split_at_all_routing_registers();
    for (const ROUTE_SEGMENT& segment : segments) {
        const auto own = kept.find(segment.source);
        if (own == kept.end() || own->second != &segment) modifier.erase(segment.root);
    }
    for (size_t n = 0; n < nets.size(); ++n) {
        if (core.is_congested(int(n))) ++result.congested_nets;
        for (const ROUTE_TREE_NODE& node : core.tree(int(n))) result.wire_elements += node.existing ? 0 : 1;
        const uint64_t unrouted_before = result.unrouted;
        for (size_t s = 0; s < nets[n].sinks.size(); ++s) {
            if (!core.sink_result(int(n), int(s)).routed) {
                ++result.unrouted;
                continue;
            }
            writer.write(nets[n].source, core.path(int(n), int(s)), nets[n].sinks[s]);
        }
        if (result.unrouted != unrouted_before) result.unrouted_nets.push_back(nets[n].source->get_my_node()->get_string_hpath());
    }
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY))
        if (CUT_ATOM_UTIL::is_zipi_marked_reg_with_place_check(atom, true)) registers.push_back(atom);
    for (const CDB_ATOM_NODE* reg : registers) modifier.merge_at_routing_register(reg);
    for (const auto& [source, segment] : kept) result.wire_elements += segment->elements.size();
    result.legal = result.unrouted == 0 && result.congested_nets == 0;
    return result;
}
