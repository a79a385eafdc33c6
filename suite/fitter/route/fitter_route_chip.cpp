#include "fitter/route/fitter_route_chip.h"

#include "db/db_a2c.h"
#include "db/db_cdb_re_modifier.h"
#include "db/db_cut.h"
#include "fitter/route/fitter_route_core.h"
#include "fitter/route/fitter_route_kept.h"
#include "fitter/route/fitter_route_preserved.h"
#include "fitter/route/fitter_route_writer.h"
#include "fitter/route/fitter_route_zipi_stretches.h"
#include "fitter/route/fitter_timing_criticality.h"
#include "parallel_hand_off.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace {

// A register on routing holds its site, and a kept input chain its elements: no other net passes there.
constexpr uint32_t REGISTER_SITE_HOLDER = 0;
constexpr uint32_t INPUT_CHAIN_HOLDER = 1;
// The nets of preserved atoms that blackboxing hides keep their elements.
constexpr uint32_t HIDDEN_PRESERVED_HOLDER = 2;
// A clock input (a pmux or a zipi clock select) is searched for from the clock tree's elements that
// may lead near it, their reach counted (the spines and globals far off), not only from the
// elements nearest it, which in a clock tree lead elsewhere: a sink of some criticality does that.
constexpr float CLOCK_INPUT_CRITICALITY = 0.01f;

struct CHIP_NET {
    const CDB_ATOM_OTERM* source = nullptr;
    std::vector<const CDB_ATOM_ITERM*> sinks;
    std::vector<bool> clock_inputs;  // per sink
};

// The searches weigh a data connection's delay by its criticality raised to the exponent, so that
// only connections near the worst paths pay for their speed with routing effort; at most by the
// largest weight, so that congestion keeps a price; below the floor not at all.
constexpr double CRITICALITY_EXPONENT = 2;
constexpr float CRITICALITY_FLOOR = 0.01f;
constexpr float MAX_DATA_CRITICALITY = 0.99f;
// Atoms taken together when the nets are found on the workers.
constexpr size_t ATOMS_PER_RUN = 1024;
// The delay of a connection whose route has not set its delay yet.
constexpr ROUTE_DELAY UNSET_DELAY{INT32_MIN, INT32_MIN};

float data_criticality(const CONNECTION_CRITICALITIES& criticalities, const CDB_ATOM_ITERM* sink) {
    const auto found = criticalities.find(sink);
    if (found == criticalities.end()) return 0.0f;
    const float weight = float(std::pow(double(found->second), CRITICALITY_EXPONENT));
    return weight < CRITICALITY_FLOOR ? 0.0f : std::min(MAX_DATA_CRITICALITY, weight);
}

// The zipi registers the retimer must not touch (RETIMER_NO_TOUCH = LOCKED): their routing stays.
std::set<const CDB_ATOM_NODE*> locked_zipi_registers(CDB_ATOM_NETLIST& netlist) {
    std::set<const CDB_ATOM_NODE*> locked;
    const A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
    if (!a2c) return locked;
    const KSYM key = KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "RETIMER_NO_TOUCH");
    const KSYM value = KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "LOCKED");
    for (const CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY))
        if (CUT_ATOM_UTIL::is_zipi_marked_reg(atom) && a2c->get_atom_metadata(atom, key) == value) locked.insert(atom);
    return locked;
}

// The chip's routing connections by net: what the core is given, the atoms' terminals, and the
// elements that no net may take.
struct CHIP_NETS {
    std::vector<ROUTE_CORE_NET> routed;              // without their existing trees: their kept parts
    std::vector<const ROUTE_KEPT_PART*> kept_parts;  // by net, null where a net keeps none
    std::vector<CHIP_NET> terminals;
    std::vector<uint32_t> register_sites;
    std::vector<uint32_t> chain_elements;  // of kept input chains, below their tops
    uint64_t connections = 0;              // with routing elements at both ends
    std::vector<std::string> unreachable;  // routed connections without them, in netlist order
    uint64_t made_by_device = 0;           // the connections inside cells and chains
    // Sinks routed beyond unsited zipi registers (after the net's own sinks), not written.
    struct STRETCH {
        size_t net;
        int sink;
        uint32_t source;  // the net's source element
        ROUTE_ZIPI_STRETCH way;
    };
    std::vector<STRETCH> stretches;
    std::vector<std::pair<uint32_t, const CDB_ATOM_OTERM*>> inputs;  // the sinks' elements with their nets
    uint64_t waiting_for_sites = 0;  // connections of unsited zipi registers
};

// A connection by its terminals, as the routing error names it: "<driver> -> <sink> (port <type>.<index>)".
std::string connection_name(const CDB_ATOM_OTERM* source, const CDB_ATOM_ITERM* sink) {
    return source->get_my_node()->get_string_hpath() + " -> " + sink->get_my_node()->get_string_hpath() + " (port " +
           std::to_string(sink->get_port_type()) + "." + std::to_string(sink->get_index()) + ")";
}

// The sinks beyond unsited zipi registers join the driver's net after its own sinks; their
// criticalities are set once every net is known (weigh_chip_nets).
void add_zipi_stretches(const ROUTE_DEVICE& device, CDB_ATOM_OTERM* oterm, ROUTE_CORE_NET& net, CHIP_NETS& nets) {
    for (ROUTE_ZIPI_STRETCH& way : route_zipi_stretches_of(oterm)) {
        const auto target = route_sink_node(device, way.sink);
        if (!target) {
            nets.unreachable.push_back(connection_name(oterm, way.sink));
            continue;
        }
        net.sinks.push_back({*target, 0, INT32_MAX, 0.0f, true});
        nets.stretches.push_back({nets.routed.size(), int(net.sinks.size()) - 1, net.source.node, std::move(way)});
    }
}

// The nets the atoms drive, in their order; a data sink's criticality is left at 0.
CHIP_NETS chip_nets_of(const ROUTE_DEVICE& device, std::span<CDB_ATOM_NODE* const> atoms, const ROUTE_KEPT& kept) {
    CHIP_NETS nets;
    for (CDB_ATOM_NODE* atom : atoms) {
        if (CUT_ATOM_UTIL::is_zipi_marked_reg(atom))
            if (auto site = route_node_of_location(device, atom->get_location_index())) nets.register_sites.push_back(*site);
        const bool unsited = route_is_unsited_zipi_register(atom);
        for (CDB_ATOM_OTERM* oterm : atom->oterms()) {
            if (unsited) {
                for ([[maybe_unused]] const CDB_ATOM_ITERM* sink : oterm->fanout(CDB_TRAVERSE_HIERARCHY)) ++nets.waiting_for_sites;
                continue;
            }
            const auto source = route_source_node(device, oterm);
            ROUTE_CORE_NET net{source.value_or(ROUTE_SOURCE{}), {}, {}};
            CHIP_NET chip_net{oterm, {}, {}};
            for (CDB_ATOM_ITERM* sink : oterm->fanout(CDB_TRAVERSE_HIERARCHY)) {
                if (route_is_unsited_zipi_register(sink->get_my_node())) {
                    ++nets.waiting_for_sites;
                    continue;
                }
                auto target = source ? route_sink_node(device, sink) : std::nullopt;
                if (!target) {
                    // Made inside a cell or chain, or a connection that must run through the
                    // routing but has no element at an end.
                    if (!route_is_routed_connection(oterm, sink)) ++nets.made_by_device;
                    else nets.unreachable.push_back(connection_name(oterm, sink));
                    continue;
                }
                ++nets.connections;
                nets.inputs.emplace_back(*target, oterm);
                if (kept.sinks.count(sink)) continue;
                const auto tail = kept.tails.find(sink);
                if (tail != kept.tails.end()) {
                    target = tail->second.elements.front();
                    nets.chain_elements.insert(nets.chain_elements.end(), tail->second.elements.begin() + 1, tail->second.elements.end());
                }
                const bool clock = is_zipi_clock_input(device, *target);
                net.sinks.push_back({*target, 0, INT32_MAX, clock ? CLOCK_INPUT_CRITICALITY : 0.0f, !clock});
                chip_net.sinks.push_back(sink);
                chip_net.clock_inputs.push_back(clock);
            }
            if (source) add_zipi_stretches(device, oterm, net, nets);
            const auto own = kept.parts.find(oterm);
            if (!source || (net.sinks.empty() && own == kept.parts.end())) continue;
            nets.routed.push_back(std::move(net));
            nets.kept_parts.push_back(own != kept.parts.end() ? &own->second : nullptr);
            nets.terminals.push_back(std::move(chip_net));
        }
    }
    return nets;
}

template <typename T>
void append_moved(std::vector<T>& to, std::vector<T>& from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Appends the nets of the atoms after those of `to`.
void append_chip_nets(CHIP_NETS& to, CHIP_NETS& more) {
    for (CHIP_NETS::STRETCH& stretch : more.stretches) stretch.net += to.routed.size();
    append_moved(to.routed, more.routed);
    append_moved(to.kept_parts, more.kept_parts);
    append_moved(to.terminals, more.terminals);
    append_moved(to.register_sites, more.register_sites);
    append_moved(to.chain_elements, more.chain_elements);
    append_moved(to.unreachable, more.unreachable);
    append_moved(to.stretches, more.stretches);
    append_moved(to.inputs, more.inputs);
    to.connections += more.connections;
    to.made_by_device += more.made_by_device;
    to.waiting_for_sites += more.waiting_for_sites;
}

// Every data sink and every sink beyond unsited zipi registers gets its criticality, on the
// workers. The first criticality asked for may make the timing analysis: it is asked here first.
void weigh_chip_nets(CHIP_NETS& nets, const std::function<float(const CDB_ATOM_ITERM*)>& criticality_of) {
    const CDB_ATOM_ITERM* first = nullptr;
    for (size_t n = 0; n < nets.terminals.size() && !first; ++n)
        if (const auto data = std::find(nets.terminals[n].clock_inputs.begin(), nets.terminals[n].clock_inputs.end(), false);
            data != nets.terminals[n].clock_inputs.end())
            first = nets.terminals[n].sinks[size_t(data - nets.terminals[n].clock_inputs.begin())];
    if (!first && !nets.stretches.empty()) first = nets.stretches.front().way.sink;
    if (!first) return;
    criticality_of(first);
    par::parallel_for(size_t(0), nets.routed.size(), [&](size_t n) {
        const CHIP_NET& terminals = nets.terminals[n];
        for (size_t s = 0; s < terminals.sinks.size(); ++s)
            if (!terminals.clock_inputs[s]) nets.routed[n].sinks[s].criticality = criticality_of(terminals.sinks[s]);
    });
    par::parallel_for(size_t(0), nets.stretches.size(), [&](size_t k) {
        const CHIP_NETS::STRETCH& stretch = nets.stretches[k];
        nets.routed[stretch.net].sinks[size_t(stretch.sink)].criticality = criticality_of(stretch.way.sink);
    });
}

// The chip's nets, found on the workers by runs of atoms and joined in netlist order.
CHIP_NETS chip_nets(const ROUTE_DEVICE& device, CDB_ATOM_NETLIST& netlist, const ROUTE_KEPT& kept,
                    const std::function<float(const CDB_ATOM_ITERM*)>& criticality_of) {
    std::vector<CDB_ATOM_NODE*> atoms;
    for (CDB_ATOM_NODE* atom : netlist.nodes(CDB_TRAVERSE_HIERARCHY)) atoms.push_back(atom);
    std::vector<CHIP_NETS> runs((atoms.size() + ATOMS_PER_RUN - 1) / ATOMS_PER_RUN);
    par::parallel_for(size_t(0), runs.size(), [&](size_t r) {
        const size_t first = r * ATOMS_PER_RUN;
        runs[r] = chip_nets_of(device, std::span(atoms).subspan(first, std::min(ATOMS_PER_RUN, atoms.size() - first)), kept);
    });
    CHIP_NETS nets;
    for (CHIP_NETS& run : runs) append_chip_nets(nets, run);
    weigh_chip_nets(nets, criticality_of);
    return nets;
}

// The routed sinks whose delays changed since they were last set (`delays_set`, by net and sink,
// updated here), in net order; found on the workers.
CONNECTION_DELAYS changed_route_delays(const ROUTE_CORE& routed, const std::vector<CHIP_NET>& nets,
                                       std::vector<std::vector<ROUTE_DELAY>>& delays_set) {
    std::vector<CONNECTION_DELAYS> by_net(nets.size());
    par::parallel_for(size_t(0), nets.size(), [&](size_t n) {
        for (size_t s = 0; s < nets[n].sinks.size(); ++s)
            if (const ROUTE_SINK_RESULT& r = routed.sink_result(int(n), int(s)); r.routed && r.delay != delays_set[n][s]) {
                by_net[n].emplace_back(nets[n].sinks[s], r.delay);
                delays_set[n][s] = r.delay;
            }
    });
    CONNECTION_DELAYS changed;
    for (const CONNECTION_DELAYS& net : by_net) changed.insert(changed.end(), net.begin(), net.end());
    return changed;
}

// The kept part of the segment's net when the segment is the one it keeps; null when the segment goes.
const ROUTE_KEPT_PART* kept_part_of(const ROUTE_KEPT& kept, const ROUTE_SEGMENT& segment) {
    const auto own = kept.parts.find(segment.source);
    return own != kept.parts.end() && own->second.segment == &segment ? &own->second : nullptr;
}

bool has_sinks_to_route(const std::vector<ROUTE_CORE_NET>& nets) {
    return std::any_of(nets.begin(), nets.end(), [](const ROUTE_CORE_NET& net) { return !net.sinks.empty(); });
}

// The nets whose kept routing holds an element that routing of another net (or its own, listed
// twice) holds too: the nets the core finds congested when it has nothing to route; and why.
void count_nets_sharing_kept_elements(const ROUTE_DEVICE& device, const std::vector<const ROUTE_KEPT_PART*>& kept_parts,
                                      ROUTE_CHIP_RESULT& result) {
    std::vector<bool> held(device.size()), shared(device.size());
    std::vector<uint32_t> shared_list;
    for (const ROUTE_KEPT_PART* part : kept_parts) {
        if (!part) continue;
        for (const ROUTE_TREE_NODE& node : part->elements) {
            if (held[node.node] && !shared[node.node]) shared_list.push_back(node.node);
            if (held[node.node]) shared[node.node] = true;
            held[node.node] = true;
        }
    }
    result.congested_nets = uint64_t(std::count_if(kept_parts.begin(), kept_parts.end(), [&](const ROUTE_KEPT_PART* part) {
        return part && std::any_of(part->elements.begin(), part->elements.end(), [&](const ROUTE_TREE_NODE& node) { return shared[node.node]; });
    }));
    if (result.congested_nets > 0) result.congestion = route_congestion_verdict(device, shared_list, [&](uint32_t node) { return bool(held[node]); });
}

// What writing a net's routing needs of its tree, found on the workers before the writing
// starts: whether it shares an element with another net, and its elements that are new.
struct NET_TREE_FACTS {
    bool congested = false;
    uint32_t new_elements = 0;
};
std::vector<NET_TREE_FACTS> net_tree_facts(const ROUTE_CORE& core, size_t nets) {
    std::vector<NET_TREE_FACTS> facts(nets);
    par::parallel_for(size_t(0), nets, [&](size_t n) {
        const std::vector<ROUTE_TREE_NODE>& tree = core.tree(int(n));
        facts[n] = {core.is_congested(int(n)),
                    uint32_t(std::count_if(tree.begin(), tree.end(), [](const ROUTE_TREE_NODE& node) { return !node.existing; }))};
    });
    return facts;
}

// About how many routing nodes writing the routed nets adds: their new tree elements, the
// elements of kept input chains below their tops, and terminal nodes: a sink node per sink and a
// source node per net.
struct NODES_TO_WRITE {
    size_t nodes = 0;
    size_t terminals = 0;
};
NODES_TO_WRITE nodes_to_write(const std::vector<NET_TREE_FACTS>& facts, const std::vector<CHIP_NET>& nets, const ROUTE_KEPT& kept) {
    NODES_TO_WRITE count;
    for (size_t n = 0; n < nets.size(); ++n) {
        count.nodes += facts[n].new_elements;
        count.terminals += nets[n].sinks.size() + 1;
    }
    for (const auto& [sink, tail] : kept.tails) count.nodes += tail.elements.size();
    count.nodes += count.terminals;
    return count;
}

// Writes the nets' routed paths below their sources (with their kept input chains) and counts
// the congested nets, the new elements and the unrouted sinks.
void write_routed_nets(const ROUTE_CORE& core, const std::vector<CHIP_NET>& nets, const std::vector<NET_TREE_FACTS>& facts,
                       const ROUTE_KEPT& kept, ROUTE_WRITER& writer, ROUTE_CHIP_RESULT& result) {
    std::vector<ROUTE_WRITTEN_SINK> routed;
    for (size_t n = 0; n < nets.size(); ++n) {
        if (facts[n].congested) ++result.congested_nets;
        result.wire_elements += facts[n].new_elements;
        routed.clear();
        for (size_t s = 0; s < nets[n].sinks.size(); ++s) {
            const ROUTE_SINK_RESULT& sink = core.sink_result(int(n), int(s));
            if (!sink.routed) {
                result.unrouted_connections.emplace_back(nets[n].source, nets[n].sinks[s]);
                continue;
            }
            const auto tail = kept.tails.find(nets[n].sinks[s]);
            const std::span<const uint32_t> below =
                tail != kept.tails.end() ? std::span<const uint32_t>(tail->second.elements).subspan(1) : std::span<const uint32_t>();
            routed.push_back({nets[n].sinks[s], sink.tree_index, below});
        }
        writer.write_net(nets[n].source, core.tree(int(n)), routed);
        if (routed.size() == nets[n].sinks.size()) continue;
        result.unrouted += nets[n].sinks.size() - routed.size();
        result.unrouted_nets.push_back(nets[n].source->get_my_node()->get_string_hpath());
    }
}

// Each routed sink beyond unsited zipi registers gets sites for them along its path; one without
// a path, or without free sites on it, is an unrouted connection.
void pick_zipi_sites(const ROUTE_DEVICE& device, const ROUTE_CORE& core, const CHIP_NETS& nets, ROUTE_CHIP_RESULT& result) {
    if (nets.stretches.empty()) return;
    ROUTE_ZIPI_SITE_PICKER picker(device, [&core](uint32_t node) { return core.is_in_use(node); });
    for (uint32_t site : nets.register_sites) picker.hold_site(site);
    for (const auto& [node, net] : nets.inputs) picker.note_input(node, net);
    // The stretches come net by net, after each net's own sinks.
    for (size_t first = 0, last = 0; first < nets.stretches.size(); first = last) {
        const size_t n = nets.stretches[first].net;
        while (last < nets.stretches.size() && nets.stretches[last].net == n) ++last;
        ROUTE_ZIPI_NET_USE use;
        const int own_sinks = nets.stretches[first].sink;
        for (int s = 0; s < own_sinks; ++s)
            if (core.sink_result(int(n), s).routed) use.add(core.path(int(n), s), nullptr);
        for (size_t k = first; k < last; ++k)
            if (core.sink_result(int(n), nets.stretches[k].sink).routed) use.add(core.path(int(n), nets.stretches[k].sink), &nets.stretches[k].way);
        for (size_t k = first; k < last; ++k) {
            const CHIP_NETS::STRETCH& stretch = nets.stretches[k];
            std::optional<ROUTE_ZIPI_SINK> picked;
            if (core.sink_result(int(n), stretch.sink).routed) {
                std::vector<uint32_t> path{stretch.source};
                for (uint32_t node : core.path(int(n), stretch.sink))
                    if (node != stretch.source) path.push_back(node);
                picked = picker.pick(stretch.way, path, use);
            }
            if (picked) {
                result.zipi_sinks.push_back(std::move(*picked));
                continue;
            }
            ++result.unrouted;
            result.unrouted_nets.push_back(nets.terminals[n].source->get_my_node()->get_string_hpath());
        }
    }
}

}  // namespace

ROUTE_CHIP_RESULT route_chip(CDB_CHIP_DB_ENTRY& chip, const std::string& name, bool keep_valid, bool timing_driven) {
    return route_chip(chip, name, keep_valid, timing_driven, nullptr);
}

ROUTE_CHIP_RESULT route_chip(CDB_CHIP_DB_ENTRY& chip, const std::string& name, bool keep_valid, bool timing_driven,
                             std::unique_ptr<TIMING_CRITICALITY> made_timing) {
    ROUTE_CHIP_RESULT result;
    std::shared_ptr<const ROUTE_DEVICE> device = ROUTE_DEVICE::of_current_device();
    CDB_ATOM_NETLIST* netlist = chip.get_atom_netlist();
    CDB_RE_ROUTING& routing = *chip.get_routing();
    if (!device || !netlist) return result;

    const std::vector<ROUTE_SEGMENT> segments = read_route_segments(routing);
    const ROUTE_KEPT kept = route_kept(*device, segments, keep_valid, locked_zipi_registers(*netlist),
                                       chip.get_crf_routing_constraint_nodes_explicitly_marked_as_hard());

    // Timing-driven: the placement's estimates give the first round's criticalities. The timing
    // netlist is built when the first data connection to route asks for one: a route that keeps
    // every connection (a finalize after a legal route) builds none.
    std::unique_ptr<TIMING_CRITICALITY> timing;
    const auto criticality_of = [&](const CDB_ATOM_ITERM* sink) {
        if (!timing_driven) return 0.0f;
        if (!timing) {
            timing = made_timing ? std::move(made_timing) : std::make_unique<TIMING_CRITICALITY>(*netlist);
            timing->estimate_from_placement();
            timing->analyse();
        }
        return data_criticality(timing->criticalities(), sink);
    };

    CHIP_NETS to_route = chip_nets(*device, *netlist, kept, criticality_of);
    made_timing.reset();  // no data connection asked for a criticality
    const std::vector<CHIP_NET>& nets = to_route.terminals;
    result.connections = to_route.connections + to_route.unreachable.size();
    result.unrouted = to_route.unreachable.size();
    result.unreachable = std::move(to_route.unreachable);
    result.made_by_device = to_route.made_by_device;
    result.waiting_for_sites = to_route.waiting_for_sites;
    result.nets = nets.size();
    // With every connection kept there is nothing to negotiate: the routing stays as it is.
    std::optional<ROUTE_CORE> core;
    if (has_sinks_to_route(to_route.routed)) {
        core.emplace(device);
        for (size_t n = 0; n < to_route.routed.size(); ++n)
            if (const ROUTE_KEPT_PART* part = to_route.kept_parts[n]) to_route.routed[n].existing = part->elements;
        core->add_nets(std::move(to_route.routed));
        for (uint32_t site : to_route.register_sites) core->reserve_register_site(site, REGISTER_SITE_HOLDER);
        for (uint32_t element : to_route.chain_elements) core->reserve(element, INPUT_CHAIN_HOLDER);
        for (uint32_t element : route_elements_of_hidden_preserved_nets(*netlist)) core->reserve(element, HIDDEN_PRESERVED_HOLDER);
        // Between rounds the routes' delays are analysed and the data connections weighed anew.
        // Only the delays that changed since they were last set are set again (later rounds route
        // few nets), and the nets are weighed on the oneTBB workers.
        std::function<void(ROUTE_CORE&)> reweigh;
        std::vector<std::vector<ROUTE_DELAY>> delays_set;  // by net and sink: the delay last set
        if (timing) {
            for (const CHIP_NET& net : nets) delays_set.emplace_back(net.sinks.size(), UNSET_DELAY);
            reweigh = [&](ROUTE_CORE& routed) {
                timing->set_route_delays(changed_route_delays(routed, nets, delays_set));
                timing->analyse();
                par::parallel_for(size_t(0), nets.size(), [&](size_t n) {
                    for (size_t s = 0; s < nets[n].sinks.size(); ++s)
                        if (!nets[n].clock_inputs[s])
                            routed.set_criticality(int(n), int(s), criticality_of(nets[n].sinks[s]));
                });
            };
        }
        core->route({}, reweigh);
        timing.reset();  // its timing netlist is not needed to write the routing
        result.net_routings = core->net_routings();
        result.rounds = core->rounds();
        result.expansions = core->expansions();
    } else {
        count_nets_sharing_kept_elements(*device, to_route.kept_parts, result);
    }

    CDB_RE_ROUTING_MODIFIER modifier(&routing, name);
    std::vector<NET_TREE_FACTS> tree_facts;
    if (core) {
        tree_facts = net_tree_facts(*core, nets.size());
        const NODES_TO_WRITE to_write = nodes_to_write(tree_facts, nets, kept);
        modifier.reserve(to_write.nodes, to_write.terminals);
    }
    ROUTE_WRITER writer(modifier, routing);
    std::vector<const CDB_ATOM_NODE*> registers = merged_registers(routing);
    // A route that writes no net and keeps every segment whole leaves the trees as they stand: the
    // routing registers stay merged (cutting them apart to merge them again would count as edits
    // of unchanged trees, and their readers would derive from them again).
    const auto kept_whole = [&kept](const ROUTE_SEGMENT& segment) {
        const ROUTE_KEPT_PART* own = kept_part_of(kept, segment);
        return own && own->cut_nodes.empty() && own->hops.empty();
    };
    if (core || !std::all_of(segments.begin(), segments.end(), kept_whole)) modifier.split_at_all_routing_registers();
    for (const ROUTE_SEGMENT& segment : segments) {
        const ROUTE_KEPT_PART* own = kept_part_of(kept, segment);
        if (!own) {
            modifier.erase(segment.root);
            continue;
        }
        for (int32_t cut : own->cut_nodes) modifier.erase(cut);
        for (const ROUTE_KEPT_HOP& hop : own->hops) modifier.insert_wire_as_parent(routing.iterm_node(hop.sink), hop.element);
    }
    if (core) write_routed_nets(*core, nets, tree_facts, kept, writer, result);
    if (core) pick_zipi_sites(*device, *core, to_route, result);
    if (core && result.congested_nets > 0)
        result.congestion = route_congestion_verdict(*device, core->shared_now(), [&](uint32_t node) { return core->is_in_use(node); });
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE_HIERARCHY))
        if (CUT_ATOM_UTIL::is_zipi_marked_reg_with_place_check(atom, true)) registers.push_back(atom);
    for (const CDB_ATOM_NODE* reg : registers) modifier.merge_at_routing_register(reg);
    for (const auto& [source, part] : kept.parts) result.wire_elements += part.elements.size();
    result.wire_elements += to_route.chain_elements.size();
    result.legal = result.routed_but_for_unsited_zipis() && result.waiting_for_sites == 0;
    return result;
}
