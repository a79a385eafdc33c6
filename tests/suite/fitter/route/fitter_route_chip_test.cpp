// The full route of a placed chip: every routing connection routed, no element shared between
// nets, trees consistent; dedicated chains (and, when asked, all valid routing) kept.
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "ddb/ddb_dev_family.h"
#include "fitter/fmain/fitter_clkgate_regions.h"
#include "fitter/fmain/fitter_clock_pins.h"
#include "fitter/fmain/fitter_die_size.h"
#include "fitter/fmain/fitter_placer.h"
#include "fitter/route/fitter_route_chip.h"
#include "fitter/route/fitter_route_kept.h"
#include "fitter/route/fitter_route_segments.h"
#include "fitter/route/fitter_route_terminals.h"
#include "fitter/route/fitter_timing_criticality.h"
#include "fitter_route_fixture.h"
#include "project/project_builtin_design.h"
#include "project/project_design_generator.h"
#include "tsm/tsm_sta_constraints.h"
#include "project/project_periphery_design.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

class FitterRouteChip : public ROUTE_DEVICE_FIXTURE {
protected:
    // The built-in design of the family, placed on the family's default device.
    void place_builtin(int family) {
        DMGR_UTILITY::set_current_device(ddb_create_device(dev_default_part_of_family(DEV_FAMILY_ENUM(family))));
        place(project_build_builtin_design(family), family);
    }

    // A generated design, placed on the family's die grown as the host grows it for the design.
    void place_generated(uint64_t atoms, int family) {
        PROJECT_GENERATOR_OPTIONS options;
        options.atoms = atoms;
        options.base_family = family;
        std::unique_ptr<PROJECT_DESIGN> generated = project_generate_design(options);
        const DEV_PART_ENUM part = dev_default_part_of_family(DEV_FAMILY_ENUM(family));
        const DEV_DEVICE_INFO* info = dev_device_info(dev_part_info(part)->device);
        const DIE_SIZE die = die_size_for_design(*generated->netlist, {info->width, info->height});
        DMGR_UTILITY::set_current_device(ddb_create_device(part, die.width, die.height));
        place(std::move(generated), family);
    }

    void place(std::unique_ptr<PROJECT_DESIGN> placed, int family) {
        device = ROUTE_DEVICE::of_current_device();
        design = std::move(placed);
        chip = std::make_unique<CDB_CHIP_DB_ENTRY>(family);
        chip->set_atom_netlist(design->netlist.get());
        // Timing-driven, as the fitter places by default.
        PLACER_OPTIONS options;
        options.timing_driven = true;
        PLACER placer(device, *design->netlist, options);
        // Gates of a sector-gated clock each take a sector of their own and clock pins clock-capable
        // pads, as the fitter places them.
        placer.set_region_of(placement_with_clkgate_regions(*device, *design->netlist,
                                                            placement_with_clock_pin_regions(*device, *design->netlist, {})));
        ASSERT_TRUE(placer.place()) << placer.problem();
    }

    // Each routing connection of the netlist has exactly one path in the routing, from its
    // source's element to its sink's element along graph edges, and no element is in two segments.
    void expect_every_connection_routed() {
        const CDB_RE_ROUTING& routing = *chip->get_routing();
        ASSERT_TRUE(routing.is_consistent()) << routing.consistency_problem();
        std::map<uint32_t, int> users;
        std::map<const CDB_ATOM_ITERM*, std::vector<uint32_t>> paths;
        for (const ROUTE_SEGMENT& segment : read_route_segments(routing)) {
            for (const ROUTE_TREE_NODE& node : segment.elements) ++users[node.node];
            for (size_t s = 0; s < segment.sinks.size(); ++s) {
                std::vector<uint32_t> path;
                for (int32_t at = segment.element_parent_of_sink[s]; at >= 0; at = segment.elements[size_t(at)].parent)
                    path.insert(path.begin(), segment.elements[size_t(at)].node);
                EXPECT_TRUE(paths.emplace(segment.sinks[s], path).second) << "a sink routed twice";
            }
        }
        for (const auto& [node, count] : users) EXPECT_EQ(count, 1) << "element " << node << " shared";
        for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY))
            for (CDB_ATOM_ITERM* sink : atom->iterms()) {
                const CDB_ATOM_OTERM* driver = sink->get_source(CDB_TRAVERSE_HIERARCHY);
                const auto target = route_sink_node(*device, sink);
                const auto source = driver ? route_source_node(*device, driver) : std::nullopt;
                if (!target || !source) continue;
                auto path = paths.find(sink);
                ASSERT_NE(path, paths.end()) << atom->get_instance_name() << " has no route";
                ASSERT_FALSE(path->second.empty());
                EXPECT_EQ(path->second.back(), *target);
                const bool starts_right = source->in_tree ? path->second.front() == source->node
                                                          : has_edge(source->node, path->second.front());
                EXPECT_TRUE(starts_right) << atom->get_instance_name() << ": the path starts away from its source";
                expect_connected(path->second);
            }
    }

    // The netlist's connections counted at their sinks: the input terminals with a driver.
    uint64_t driven_inputs() const {
        uint64_t count = 0;
        for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY))
            for (const CDB_ATOM_ITERM* sink : atom->iterms()) count += sink->get_source(CDB_TRAVERSE_HIERARCHY) != nullptr;
        return count;
    }

    // The design's clocks become the analysis's constraints.
    void constrain_clocks() {
        std::vector<STA_CLOCK_CONSTRAINT> clocks;
        for (const PROJECT_CLOCK& clock : design->clocks) clocks.push_back({clock.name, clock.driver_id, clock.period_ps});
        ASSERT_TRUE(sta_set_clock_constraints(clocks));
    }

    // The worst setup slack of the routed design in the slow corner.
    int32_t routed_worst_setup_slack() {
        TIMING_CRITICALITY timing(*design->netlist);
        for (const ROUTE_SEGMENT& segment : read_route_segments(*chip->get_routing()))
            for (size_t s = 0; s < segment.sinks.size(); ++s) {
                ROUTE_DELAY delay;
                for (int32_t at = segment.element_parent_of_sink[s]; at >= 0; at = segment.elements[size_t(at)].parent)
                    delay += device->delay(segment.elements[size_t(at)].node);
                timing.set_route_delay(segment.sinks[s], delay);
            }
        timing.analyse();
        return timing.worst_slack();
    }

    // The routing's elements by the source of their segment, parents first.
    std::map<const CDB_ATOM_OTERM*, std::vector<uint32_t>> elements_by_source() const {
        std::map<const CDB_ATOM_OTERM*, std::vector<uint32_t>> elements;
        for (const ROUTE_SEGMENT& segment : read_route_segments(*chip->get_routing()))
            for (const ROUTE_TREE_NODE& node : segment.elements) elements[segment.source].push_back(node.node);
        return elements;
    }

    // The input terminal's path in the routing, from its node up to its tree's root: the
    // routing nodes' elements (CDB_RE_NONE for a virtual node).
    std::vector<int32_t> elements_above(const CDB_ATOM_ITERM* sink) const {
        const CDB_RE_ROUTING& routing = *chip->get_routing();
        std::vector<int32_t> elements;
        for (int32_t node = routing.get_first_iterm_route_id(sink); node != CDB_RE_NONE; node = routing.nodes[node].parent)
            elements.push_back(routing.nodes[node].value);
        return elements;
    }

    std::unique_ptr<PROJECT_DESIGN> design;
    std::unique_ptr<CDB_CHIP_DB_ENTRY> chip;
};

TEST_F(FitterRouteChip, EveryBuiltInDesignIsRoutedLegally) {
    for (const bool timing_driven : {false, true}) {
        for (const int family : {15, 29, 50, 52}) {
            place_builtin(family);
            constrain_clocks();
            const ROUTE_CHIP_RESULT result = route_chip(*chip, "test", false, timing_driven);
            EXPECT_TRUE(result.legal) << "family " << family << (timing_driven ? ", timing-driven: " : ": ") << result.unrouted
                                      << " unrouted, " << result.congested_nets << " congested";
            // Every connection of the netlist is routed or made inside its cell or chain: the
            // clock-gate enables, the RAMs' enables and the I/O registers' clocks included.
            EXPECT_EQ(result.unreachable, std::vector<std::string>{}) << "family " << family;
            EXPECT_EQ(result.connections + result.made_by_device, driven_inputs()) << "family " << family;
            expect_every_connection_routed();
            for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY)) {
                if (!placement_on_routing(atom)) continue;
                const int32_t data = chip->get_routing()->get_first_iterm_route_id(atom->get_input_term_by_type(DB_PORT_D));
                ASSERT_GE(data, 0);
                EXPECT_TRUE(chip->get_routing()->is_marked(data)) << atom->get_instance_name() << ": output below its data input";
            }
        }
    }
}

// Zipi registers without a location wait for their sites: the sinks beyond them are routed from
// their driver, each register gets one free short-wire site whatever sink it is reached for, and
// placed there the chip routes legally.
TEST_F(FitterRouteChip, UnsitedZipiRegistersGetSitesAlongTheSinksBeyondThem) {
    for (int family : {29, 50}) {
        place_builtin(family);
        const std::array<CDB_ATOM_NODE*, 2> chain = {atom_named(*design->netlist, "pipe_zipi[0]"),
                                                     atom_named(*design->netlist, "pipe_zipi[1]")};
        uint64_t connections = 0;
        for (CDB_ATOM_NODE* reg : chain) {
            ASSERT_TRUE(reg);
            reg->set_location_index(-1);
            for (const CDB_ATOM_ITERM* sink : reg->iterms()) connections += sink->get_source(CDB_TRAVERSE_HIERARCHY) != nullptr;
            for (const CDB_ATOM_ITERM* sink : reg->get_single_oterm()->fanout(CDB_TRAVERSE_HIERARCHY)) connections += sink->get_my_node() != chain[1];
        }
        const ROUTE_CHIP_RESULT waiting = route_chip(*chip, "test", false);
        EXPECT_FALSE(waiting.legal) << "family " << family;
        EXPECT_TRUE(waiting.routed_but_for_unsited_zipis()) << "family " << family;
        EXPECT_EQ(waiting.waiting_for_sites, connections) << "family " << family;
        std::vector<const CDB_ATOM_ITERM*> sinks;
        for (const ROUTE_ZIPI_SINK& routed : waiting.zipi_sinks) {
            sinks.push_back(routed.sink);
            ASSERT_EQ(routed.locations.size(), 2u);
            EXPECT_EQ(routed.locations, waiting.zipi_sinks.front().locations) << "one site per register";
            EXPECT_NE(routed.locations[0], routed.locations[1]);
            for (int32_t location : routed.locations) {
                const std::optional<uint32_t> site = route_node_of_location(*device, location);
                ASSERT_TRUE(site);
                EXPECT_TRUE(device->is_zipi_site(*site));
                EXPECT_EQ(device->element(*site).get_element_enum(), DEV_ELEMENT_WIRE_SHORT);
            }
        }
        std::vector<const CDB_ATOM_ITERM*> beyond;
        for (const CDB_ATOM_ITERM* sink : chain[1]->get_single_oterm()->fanout(CDB_TRAVERSE_HIERARCHY)) beyond.push_back(sink);
        ASSERT_EQ(sinks, beyond) << "family " << family;

        chain[1]->set_location_index(waiting.zipi_sinks.front().locations[0]);
        chain[0]->set_location_index(waiting.zipi_sinks.front().locations[1]);
        const ROUTE_CHIP_RESULT placed = route_chip(*chip, "placed", false);
        EXPECT_TRUE(placed.legal) << "family " << family;
        EXPECT_EQ(placed.waiting_for_sites, 0u);
        EXPECT_TRUE(placed.zipi_sinks.empty());
        expect_every_connection_routed();
    }
}

// A connection the device has no pin for is not routed silently: the route fails and names it.
TEST_F(FitterRouteChip, AConnectionWithoutARoutingElementFailsTheRouteNamingIt) {
    place_builtin(52);
    // A register site has no enable pin.
    CDB_ATOM_NODE* reg = atom_named(*design->netlist, "sum_reg[0]");
    CDB_ATOM_NODE* driver = atom_named(*design->netlist, "result");
    ASSERT_TRUE(reg && driver);
    design->netlist->connect(reg->get_input_term_by_type(DB_PORT_ENA), driver->get_single_oterm());
    const ROUTE_CHIP_RESULT result = route_chip(*chip, "test", false);
    EXPECT_FALSE(result.legal);
    EXPECT_EQ(result.unreachable, std::vector<std::string>{"result -> sum_reg[0] (port 8.0)"});
    EXPECT_EQ(result.unrouted, 1u);
}

// On the part's own die the smaller design keeps dozens of nets on shared wires whatever the
// rounds; the larger one did so even on its grown die while the placer packed its LABs to their
// limits and each LEIM hung on a single wire.
TEST_F(FitterRouteChip, GeneratedDesignRoutesLegallyOnTheDieGrownForIt) {
    for (const uint64_t atoms : {150, 600}) {
        place_generated(atoms, 52);
        const ROUTE_CHIP_RESULT result = route_chip(*chip, "test", false);
        EXPECT_TRUE(result.legal) << atoms << " atoms: " << result.unrouted << " unrouted, " << result.congested_nets << " congested";
        expect_every_connection_routed();
    }
}

// Routing that weighs each connection's delay by its criticality ends with more setup slack than
// routing by congestion alone, and is as legal.
TEST_F(FitterRouteChip, TimingDrivenRoutingGainsSlackOnTheSamePlacement) {
    place_generated(600, 52);
    constrain_clocks();
    ASSERT_TRUE(route_chip(*chip, "off", false, false).legal);
    const int32_t congestion_only = routed_worst_setup_slack();
    const ROUTE_CHIP_RESULT result = route_chip(*chip, "on", false, true);
    EXPECT_TRUE(result.legal) << result.unrouted << " unrouted, " << result.congested_nets << " congested";
    expect_every_connection_routed();
    EXPECT_GT(routed_worst_setup_slack(), congestion_only);
}

TEST_F(FitterRouteChip, RoutingAgainKeepsWhatStaysValid) {
    place_builtin(29);
    const ROUTE_CHIP_RESULT first = route_chip(*chip, "first", false);
    ASSERT_TRUE(first.legal);
    std::map<const CDB_ATOM_OTERM*, std::vector<uint32_t>> before = elements_by_source();

    const ROUTE_CHIP_RESULT finalize = route_chip(*chip, "finalize", true);
    ASSERT_TRUE(finalize.legal);
    EXPECT_EQ(finalize.net_routings, 0u) << "nothing is routed again";
    EXPECT_EQ(finalize.connections, first.connections);
    EXPECT_EQ(finalize.wire_elements, first.wire_elements);
    expect_every_connection_routed();
    for (const ROUTE_SEGMENT& segment : read_route_segments(*chip->get_routing())) {
        std::vector<uint32_t> now;
        for (const ROUTE_TREE_NODE& node : segment.elements) now.push_back(node.node);
        EXPECT_EQ(now, before[segment.source]) << "valid routing is kept as it is";
    }

    ASSERT_TRUE(route_chip(*chip, "again", false).legal);
    expect_every_connection_routed();
    for (const ROUTE_SEGMENT& segment : read_route_segments(*chip->get_routing())) {
        bool dedicated = false;
        std::vector<uint32_t> now;
        for (const ROUTE_TREE_NODE& node : segment.elements) {
            now.push_back(node.node);
            dedicated = dedicated || device->is_dedicated(node.node);
        }
        if (!dedicated) continue;
        EXPECT_EQ(now, before[segment.source]) << "a dedicated chain is kept";
    }
}

// A route that keeps every connection leaves the trees as they stand, routing registers merged,
// and so their version (their readers keep what they derived from them); one that has a net to
// route again edits them.
TEST_F(FitterRouteChip, KeepingEveryConnectionLeavesTheTreesAndTheirVersion) {
    place_builtin(29);
    ASSERT_TRUE(route_chip(*chip, "first", false).legal);
    CDB_RE_ROUTING& routing = *chip->get_routing();
    ASSERT_FALSE(merged_registers(routing).empty()) << "the design has routing registers";
    struct CASE {
        const char* change;
        std::function<void()> make;
        bool edits;
    };
    const std::vector<CASE> cases = {
        {"nothing", [] {}, false},
        {"a net's tree erased", [&] { CDB_RE_ROUTING_MODIFIER(&routing, "test").erase(routing.first_root()); }, true},
    };
    const auto dump = [&] {
        std::ostringstream text;
        routing.debug_dump(text, CDB_RE_ROUTING_ZIPI_SKIP{false});
        return text.str();
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.change);
        c.make();
        const CDB_RE_VERSION before = routing.trees_version();
        const std::string trees = dump();
        ASSERT_TRUE(route_chip(*chip, "finalize", true).legal);
        EXPECT_EQ(routing.trees_version() != before, c.edits);
        EXPECT_EQ(dump() != trees, c.edits);
        expect_every_connection_routed();
    }
}

// Kept routing that two nets share is congested even when every connection is kept: routing
// again reports both nets and leaves the routing as it is.
TEST_F(FitterRouteChip, KeptRoutingThatTwoNetsShareIsCongested) {
    place_builtin(29);
    ASSERT_TRUE(route_chip(*chip, "first", false).legal);
    // A wire of one net's tree gets a child element that another net's tree holds.
    const std::vector<ROUTE_SEGMENT> segments = read_route_segments(*chip->get_routing());
    std::map<uint32_t, const CDB_ATOM_OTERM*> holder;
    for (const ROUTE_SEGMENT& segment : segments)
        for (const ROUTE_TREE_NODE& node : segment.elements) holder[node.node] = segment.source;
    int32_t parent = CDB_RE_NONE;
    uint32_t shared = 0;
    for (const ROUTE_SEGMENT& segment : segments)
        for (size_t i = 0; i < segment.elements.size() && parent == CDB_RE_NONE; ++i)
            for (uint32_t driven : device->fanouts(segment.elements[i].node)) {
                const auto other = holder.find(driven);
                if (other == holder.end() || other->second == segment.source) continue;
                parent = segment.routing_nodes[i];
                shared = driven;
                break;
            }
    ASSERT_NE(parent, CDB_RE_NONE) << "no element next to another net's tree";
    CDB_RE_ROUTING_MODIFIER(chip->get_routing(), "share").append_child(parent, shared);
    const std::map<const CDB_ATOM_OTERM*, std::vector<uint32_t>> before = elements_by_source();

    const ROUTE_CHIP_RESULT result = route_chip(*chip, "finalize", true);
    EXPECT_FALSE(result.legal);
    EXPECT_EQ(result.congested_nets, 2u);
    EXPECT_EQ(result.unrouted, 0u);
    EXPECT_EQ(elements_by_source(), before);
    // The verdict names the one shared element's tile, whose wires are mostly free.
    const ROUTE_CONGESTION_VERDICT& verdict = result.congestion;
    EXPECT_EQ(verdict.shared_elements, 1u);
    EXPECT_EQ(verdict.worst_region, ROUTE_BOX::at(device->x(shared), device->y(shared)));
    EXPECT_GT(verdict.wires_used, 0u);
    EXPECT_FALSE(verdict.channels_full()) << verdict.wires_used << " of " << verdict.wires << " wires taken";
}

// Port translation leaves a periphery input's dedicated chain below a virtual source, or below the
// virtual sink that ends the dedicated chain of a periphery output driving it; routing joins each
// input chain to its net's tree along graph edges, and keeps the output chain.
TEST_F(FitterRouteChip, TranslatedInputChainsJoinTheirNetsTrees) {
    DMGR_UTILITY::set_current_device(ddb_create_device(dev_default_part_of_family(DEV_FAMILY_ENUM(52))));
    place(project_build_periphery_design(52), 52);
    const auto is_periphery = [](const CDB_ATOM_NODE* atom) {
        return atom->get_atom_type() == CDB_ATOM_TYPE_UIB || atom->get_atom_type() == CDB_ATOM_TYPE_ESRAM;
    };
    const CDB_ATOM_ITERM* from_core = nullptr;       // a periphery input a core register drives
    const CDB_ATOM_ITERM* from_periphery = nullptr;  // one a periphery output drives
    for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY))
        if (is_periphery(atom))
            for (int index = 0; index < 4; ++index) {
                const CDB_ATOM_ITERM* in = project_periphery_in(atom, index);
                const CDB_ATOM_OTERM* driver = in ? in->get_source(CDB_TRAVERSE_HIERARCHY) : nullptr;
                if (driver) (is_periphery(driver->get_my_node()) ? from_periphery : from_core) = in;
            }
    ASSERT_TRUE(from_core && from_periphery);

    // The first route of each input, top first, and the dedicated elements at either end of it.
    ASSERT_TRUE(route_chip(*chip, "first", false).legal);
    std::map<const CDB_ATOM_ITERM*, std::vector<uint32_t>> paths;
    for (const ROUTE_SEGMENT& segment : read_route_segments(*chip->get_routing()))
        for (size_t s = 0; s < segment.sinks.size(); ++s)
            for (int32_t at = segment.element_parent_of_sink[s]; at >= 0; at = segment.elements[size_t(at)].parent)
                paths[segment.sinks[s]].insert(paths[segment.sinks[s]].begin(), segment.elements[size_t(at)].node);
    const auto input_chain = [&](const CDB_ATOM_ITERM* sink) {
        const std::vector<uint32_t>& path = paths[sink];
        auto top = path.end();
        while (top != path.begin() && device->is_dedicated(*(top - 1))) --top;
        return std::vector<uint32_t>(top, path.end());
    };
    const auto output_chain = [&](const CDB_ATOM_ITERM* sink) {
        const std::vector<uint32_t>& path = paths[sink];
        auto end = path.begin();
        while (end != path.end() && device->is_dedicated(*end)) ++end;
        return std::vector<uint32_t>(path.begin(), end);
    };
    const std::vector<uint32_t> output = output_chain(from_periphery);
    ASSERT_FALSE(input_chain(from_core).empty() || input_chain(from_periphery).empty() || output.empty());
    ASSERT_LT(output.size() + input_chain(from_periphery).size(), paths[from_periphery].size()) << "a core wire between";

    // A new routing holding only the two translations.
    chip = std::make_unique<CDB_CHIP_DB_ENTRY>(52);
    chip->set_atom_netlist(design->netlist.get());
    {
        CDB_RE_ROUTING_MODIFIER modifier(chip->get_routing(), "translation");
        const auto hang = [&](int32_t above, const std::vector<uint32_t>& chain) {
            for (uint32_t element : chain) above = modifier.append_child(above, element);
            return above;
        };
        modifier.insert_sink(hang(modifier.insert_virtual_source(), input_chain(from_core)), from_core);
        const int32_t output_end = hang(modifier.insert_source(from_periphery->get_source(CDB_TRAVERSE_HIERARCHY)), output);
        modifier.insert_sink(hang(modifier.insert_virtual_sink(output_end), input_chain(from_periphery)), from_periphery);
    }

    const ROUTE_CHIP_RESULT result = route_chip(*chip, "route", false);
    EXPECT_TRUE(result.legal) << result.unrouted << " unrouted, " << result.congested_nets << " congested";
    expect_every_connection_routed();
    const auto wire = [](uint32_t element) { return cdb_re_wire_element(dygr_gid_of_node(element)); };
    for (const CDB_ATOM_ITERM* input : {from_core, from_periphery}) {
        const std::vector<int32_t> above = elements_above(input);  // the sink's node first
        EXPECT_EQ(std::count(above.begin(), above.end(), CDB_RE_NONE), 0) << "a virtual node on the written path";
        const std::vector<uint32_t> chain = input_chain(input);
        ASSERT_GT(above.size(), chain.size() + 1);
        for (size_t e = 0; e < chain.size(); ++e) EXPECT_EQ(above[chain.size() - e], wire(chain[e])) << "the input chain is kept";
        EXPECT_TRUE(cdb_re_is_port_element(above.back())) << "the path starts at its net's source";
    }
    const std::vector<int32_t> above = elements_above(from_periphery);
    for (size_t e = 0; e < output.size(); ++e) EXPECT_EQ(above[above.size() - 2 - e], wire(output[e])) << "the output chain is kept";
}

// A sink whose elements hang from its net's source along graph edges has no tail. Below a gap (an
// element its parent does not drive) the elements from the gap down are the sink's tail when one
// of them is dedicated.
TEST_F(FitterRouteChip, ASinksTailRunsFromTheGapAboveItDown) {
    DMGR_UTILITY::set_current_device(ddb_create_device(dev_default_part_of_family(DEV_FAMILY_ENUM(52))));
    place(project_build_periphery_design(52), 52);
    ASSERT_TRUE(route_chip(*chip, "first", false).legal);
    const std::vector<ROUTE_SEGMENT> routed = read_route_segments(*chip->get_routing());
    // A sink at the end of a dedicated chain (a periphery input's), and one whose path holds no
    // dedicated element; each with at least two elements above it.
    struct PICK {
        size_t segment, sink;
    };
    std::optional<PICK> chained, plain;
    for (size_t g = 0; g < routed.size(); ++g)
        for (size_t s = 0; s < routed[g].sinks.size(); ++s) {
            const std::vector<ROUTE_TREE_NODE>& elements = routed[g].elements;
            const int32_t own = routed[g].element_parent_of_sink[s];
            if (own < 0 || elements[size_t(own)].parent < 0) continue;
            const auto dedicated = [&](int32_t at) { return device->is_dedicated(elements[size_t(at)].node); };
            bool any_dedicated = false;
            for (int32_t at = own; at >= 0; at = elements[size_t(at)].parent) any_dedicated = any_dedicated || dedicated(at);
            if (!chained && dedicated(own) && dedicated(elements[size_t(own)].parent)) chained = PICK{g, s};
            if (!plain && !any_dedicated) plain = PICK{g, s};
        }
    ASSERT_TRUE(chained && plain);

    struct CASE {
        const char* name;
        PICK pick;
        int gap_above;     // how many elements up from the sink's own one the gap lies; 0: none
        bool tail_expected;
    };
    const std::vector<CASE> cases = {
        {"hanging from its source", *chained, 0, false},
        {"gap above the sink's element", *chained, 1, true},
        {"gap two elements up", *chained, 2, true},
        {"gap above elements none of them dedicated", *plain, 1, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        ROUTE_SEGMENT segment = routed[c.pick.segment];
        const CDB_ATOM_ITERM* sink = segment.sinks[c.pick.sink];
        // The elements from the gap down to the sink's own one, top first.
        std::vector<uint32_t> below_gap;
        int32_t at = segment.element_parent_of_sink[c.pick.sink];
        for (int up = 0; up < c.gap_above; ++up, at = segment.elements[size_t(at)].parent) {
            below_gap.insert(below_gap.begin(), segment.elements[size_t(at)].node);
            if (up + 1 == c.gap_above) segment.elements[size_t(at)].parent = -1;  // its source does not drive it
        }
        const std::vector<ROUTE_SEGMENT> judged{segment};
        const ROUTE_KEPT kept = route_kept(*device, judged, true);
        const auto tail = kept.tails.find(sink);
        ASSERT_EQ(tail != kept.tails.end(), c.tail_expected);
        if (c.tail_expected) {
            EXPECT_EQ(tail->second.elements, below_gap);
        }
        EXPECT_EQ(kept.sinks.count(sink) != 0, c.gap_above == 0) << "a whole segment is kept with its sinks";
    }
}

// A chain published by the periphery-core placement ends at the LEIM above its register's data pin
// and names its last element as a hard routing constraint: routing keeps each such tree element
// for element, adds the hop from the LEIM to the pin, and routes every other net around it.
TEST_F(FitterRouteChip, HardChainsSurviveWithTheHopToTheRegisterPin) {
    DMGR_UTILITY::set_current_device(ddb_create_device(dev_default_part_of_family(DEV_FAMILY_ENUM(52))));
    place(project_build_periphery_design(52), 52);
    ASSERT_TRUE(route_chip(*chip, "first", false).legal);
    // The routes of the periphery outputs into registers' data inputs, top first.
    std::map<const CDB_ATOM_ITERM*, std::vector<uint32_t>> paths;
    for (const ROUTE_SEGMENT& segment : read_route_segments(*chip->get_routing()))
        for (size_t s = 0; s < segment.sinks.size(); ++s) {
            const CDB_ATOM_ITERM* sink = segment.sinks[s];
            const CDB_ATOM_NODE* driver = segment.source->get_my_node();
            const bool from_periphery = driver->get_atom_type() == CDB_ATOM_TYPE_UIB || driver->get_atom_type() == CDB_ATOM_TYPE_ESRAM;
            if (sink->get_port_type() != DB_PORT_D || !from_periphery) continue;
            for (int32_t at = segment.element_parent_of_sink[s]; at >= 0; at = segment.elements[size_t(at)].parent)
                paths[sink].insert(paths[sink].begin(), segment.elements[size_t(at)].node);
        }
    ASSERT_GE(paths.size(), 2u);

    // A new routing holding each such route without its last element (the pin), marked hard.
    chip = std::make_unique<CDB_CHIP_DB_ENTRY>(52);
    chip->set_atom_netlist(design->netlist.get());
    {
        CDB_RE_ROUTING_MODIFIER modifier(chip->get_routing(), "p2c_c2p_register_placement");
        for (const auto& [sink, path] : paths) {
            int32_t above = modifier.insert_source(sink->get_source(CDB_TRAVERSE_HIERARCHY));
            for (size_t e = 0; e + 1 < path.size(); ++e) above = modifier.append_child(above, path[e]);
            modifier.insert_sink(above, sink);
            chip->get_crf_routing_constraint_nodes_explicitly_marked_as_hard().insert(int32_t(path[path.size() - 2]));
        }
    }
    const ROUTE_CHIP_RESULT result = route_chip(*chip, "route", false);
    EXPECT_TRUE(result.legal) << result.unrouted << " unrouted, " << result.congested_nets << " congested";
    expect_every_connection_routed();
    for (const auto& [sink, path] : paths) {
        const std::vector<int32_t> above = elements_above(sink);  // the sink's node first
        ASSERT_EQ(above.size(), path.size() + 2) << sink->get_my_node()->get_instance_name();
        for (size_t e = 0; e < path.size(); ++e)
            EXPECT_EQ(above[path.size() - e], cdb_re_wire_element(dygr_gid_of_node(path[e]))) << "kept element for element";
    }
}

}  // namespace
