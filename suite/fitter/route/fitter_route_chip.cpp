#include "fitter/route/fitter_route_chip.h"

#include "db/db_cdb_re_modifier.h"
#include "db/db_cut.h"
#include "fitter/route/fitter_route_core.h"
#include "fitter/route/fitter_route_segments.h"
#include "fitter/route/fitter_route_writer.h"

#include <algorithm>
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

bool runs_through_dedicated_chain(const ROUTE_DEVICE& device, const ROUTE_SEGMENT& segment) {
    for (const ROUTE_TREE_NODE& node : segment.elements)
        if (device.is_dedicated(node.node)) return true;
    return false;
}

}  // namespace

ROUTE_CHIP_RESULT route_chip(CDB_CHIP_DB_ENTRY& chip, const std::string& name, bool keep_valid) {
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
            CHIP_NET chip_net{oterm, {}};
            for (CDB_ATOM_ITERM* sink : oterm->fanout(CDB_TRAVERSE_HIERARCHY)) {
                const auto target = route_sink_node(*device, sink);
                if (!target) continue;
                ++result.connections;
                if (kept_sinks.count(sink)) continue;
                net.sinks.push_back({*target, 0, INT32_MAX, is_clock_input(*device, *target) ? CLOCK_INPUT_CRITICALITY : 0.0f});
                chip_net.sinks.push_back(sink);
            }
            auto own = kept.find(oterm);
            if (own != kept.end()) net.existing = own->second->elements;
            if (net.sinks.empty() && own == kept.end()) continue;
            core.add_net(std::move(net));
            nets.push_back(std::move(chip_net));
        }
    }
    for (uint32_t site : register_sites) core.reserve(site, REGISTER_SITE_HOLDER);
    core.route();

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
