// Gathering the fitter-API state from the atom netlist and the placement grid.
#include "db/db_cdb_atom_factory.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fit/fit_gather_parts.h"
#include "fitter/fit/fit_gather_state.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "gather_design.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using FIT::NODE_ID;

// Two forms of the same id run through these tests: vectors in the state are indexed by the raw
// `get_id()` value, while nodes and terminals are compared as `NODE_ID`.
NODE_ID id(const CDB_ATOM_NODE* atom) { return NODE_ID(atom->get_id()); }

// Each test gets its own small design, gathered once before the body runs. The helpers translate
// from atoms and database port types to the keys the state uses, so the tests can state what they
// expect in terms of the design.
class GatherState : public ::testing::Test {
protected:
    GATHER_DESIGN design;
    // Must stay declared after `design`: members are initialised in declaration order, and this
    // initialiser already reads the netlist and the grid.
    FIT::STATE state = FIT::KI::gather_state(design.top, design.grid.get());

    // Two steps: the atom's id indexes the per-node types, and the type id found there is turned
    // back into its name by the symbol table.
    std::string type_name(const CDB_ATOM_NODE* atom) const {
        return state.symbol_table.node_types.value(state.netlist.types[atom->get_id()]);
    }
    // The port's type id is looked up by name in the gathered symbol table, so the key matches
    // only if gathering registered the port under the name `iport_name` gives.
    FIT::ITERM iterm(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE port) const {
        return {id(atom), {state.symbol_table.iport_types.find(FIT::KI::iport_name(port)), 0}};
    }
    FIT::OTERM oterm(const CDB_ATOM_NODE* atom, DB_OUTPUT_PORT_TYPE port) const {
        return {id(atom), {state.symbol_table.oport_types.find(FIT::KI::oport_name(port)), 0}};
    }
};

TEST_F(GatherState, NodesAreTheWalkedAtomsByTheirIds) {
    const std::vector<NODE_ID> expected{id(design.lut), id(design.reg), id(design.sink), id(design.gnd)};
    EXPECT_EQ(state.netlist.nodes, expected);
    uint32_t largest = 0;
    for (NODE_ID node : expected) largest = std::max(largest, node.value);
    // Ids may have gaps, so the sizes follow the largest id and not the number of nodes. With ids
    // 2, 3, 5 and 6, `next_id` is 7 and the per-node vectors have 7 entries, of which the unused
    // ones hold an invalid type. The lookup by the box's id further down needs that id to be below
    // this size.
    EXPECT_EQ(state.netlist.next_id, NODE_ID(largest + 1));
    EXPECT_EQ(state.netlist.types.size(), largest + 1);
    EXPECT_EQ(state.netlist.graph.node_data.size(), largest + 1);
    // The blackbox and the ports inside it are no nodes.
    EXPECT_FALSE(state.netlist.types[design.box->get_id()].is_valid());
}

TEST_F(GatherState, AtomTypesBecomeNodeTypesWithTheirPorts) {
    // GND has a node type of its own but no core type, so `INVALID` in its row is the expected
    // answer and not a failed lookup.
    const struct {
        const CDB_ATOM_NODE* atom;
        const char* type;
        FIT::CORE_NODE_TYPE core;
    } cases[] = {
        {design.lut, "LCELL_COMB", FIT::CORE_NODE_TYPE::LUT},
        {design.reg, "FF:LAB", FIT::CORE_NODE_TYPE::FF},
        {design.sink, "FF:LAB", FIT::CORE_NODE_TYPE::FF},
        {design.gnd, "GND", FIT::CORE_NODE_TYPE::INVALID},
    };
    const FIT::SYMBOL_TABLE& symbols = state.symbol_table;
    // The fixed types are registered whether or not the design uses them. LCELL_COMB and FF:LAB
    // are among them and add nothing to the count.
    EXPECT_EQ(symbols.node_types.size(), std::size(FIT::KI::FIXED_NODE_TYPES) + 1);  // and GND
    for (const auto& c : cases) {
        EXPECT_EQ(type_name(c.atom), c.type);
        const FIT::TYPE_ID type = state.netlist.types[c.atom->get_id()];
        EXPECT_EQ(symbols.cache.core_node_types[type.value], c.core) << c.type;
        // The two registers share one type, so both must have as many input terminals as that type
        // lists ports.
        EXPECT_EQ(symbols.node_iports[type.value].size(), size_t(std::distance(c.atom->iterms().begin(), c.atom->iterms().end())))
            << c.type;
    }
    EXPECT_EQ(symbols.cache.ff_type, state.netlist.types[design.reg->get_id()]);
    EXPECT_EQ(symbols.cache.lut_type, state.netlist.types[design.lut->get_id()]);
    // No RAM atom is among the gathered nodes; this type comes from the fixed ones.
    EXPECT_EQ(symbols.node_types.value(symbols.cache.ram_type), "RAM");
    EXPECT_EQ(symbols.oport_types.value(symbols.cache.comb_out_type), "COMBOUT");
}

// The register sits inside the blackbox, so both its data input and its output cross the box
// boundary. The gathered edges must join the atoms themselves, with no terminal of the box in
// between.
TEST_F(GatherState, ConnectionsFollowTheHierarchyToTheRealDriver) {
    const FIT::NETLIST_GRAPH& graph = state.netlist.graph;
    const FIT::OTERM lut_out = oterm(design.lut, DB_OPORT_COMBOUT);
    const FIT::OTERM reg_out = oterm(design.reg, DB_OPORT_REGOUT);
    // The port is taken from the gathered node instead of being looked up by name; `at(0)` throws
    // if GND was gathered without an output.
    const FIT::OTERM gnd_out{id(design.gnd), graph.node_data[design.gnd->get_id()].oports.at(0)};
    const struct {
        FIT::OTERM driver;
        FIT::ITERM sink;
    } edges[] = {
        {lut_out, iterm(design.reg, DB_PORT_D)},
        {reg_out, iterm(design.sink, DB_PORT_D)},
        {gnd_out, iterm(design.sink, DB_PORT_ENA)},
    };
    // Every edge is stored three times and the copies must agree: in the driver's fanout list, in
    // the map from sink to driver, and in the fanin list of the sink's node.
    for (const auto& edge : edges) {
        const FIT::NODE_DATA& driver = graph.node_data[edge.driver.node.value];
        const auto range = graph.oterm_fanout.find(edge.driver);
        ASSERT_NE(range, graph.oterm_fanout.end());
        // The map holds a half-open range of positions in the driver's own `fanout` vector. A
        // length of one makes the entry at `first` the only sink, which the next check relies on.
        ASSERT_EQ(range->value.second - range->value.first, 1u);
        EXPECT_EQ(driver.fanout[range->value.first], edge.sink);
        EXPECT_EQ(graph.oterm_fanin.find(edge.sink)->value, edge.driver);
        const auto& fanin = graph.node_data[edge.sink.node.value].fanin;
        EXPECT_NE(std::find(fanin.begin(), fanin.end(), std::pair{edge.sink.port, edge.driver}), fanin.end());
    }
    // The sink's clock is unconnected: no driver, no fanin entry.
    EXPECT_EQ(graph.oterm_fanin.find(iterm(design.sink, DB_PORT_CLK)), graph.oterm_fanin.end());
    // The two are D, driven by the register, and ENA, driven by GND.
    EXPECT_EQ(graph.node_data[design.sink->get_id()].fanin.size(), 2u);
    // A terminal without fanout has an empty range.
    const auto sink_out = graph.oterm_fanout.find(oterm(design.sink, DB_OPORT_REGOUT));
    ASSERT_NE(sink_out, graph.oterm_fanout.end());
    EXPECT_EQ(sink_out->value.first, sink_out->value.second);
}

// A node's output slots emptied by deleted terminals: the remaining terminals keep their ports in
// slot order and each its own sinks, in order. Terminal k drives k + 1 registers.
TEST(GatherStateOfEmptiedSlots, EachRemainingTerminalKeepsItsOwnSinks) {
    // The position in this array is the slot number, and it also indexes `oterms` and `sinks`
    // below.
    const DB_OUTPUT_PORT_TYPE ports[] = {DB_OPORT_COMBOUT, DB_OPORT_REGOUT, DB_OPORT_CARRY_OUT};
    const struct {
        const char* name;
        std::vector<size_t> deleted;  // slots
    } cases[] = {{"none", {}}, {"first", {0}}, {"middle", {1}}, {"first and last", {0, 2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDB_ATOM_NETLIST top("top");
        CDB_ATOM_NODE* driver = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, false);
        top.add_node(driver);
        std::vector<CDB_ATOM_OTERM*> oterms;
        for (const DB_OUTPUT_PORT_TYPE port : ports) oterms.push_back(driver->add_oterm(port));
        // `exchange` hands over the pointer and leaves null in its place, so the loops below can
        // recognise the emptied slot and never touch the deleted terminal.
        for (const size_t slot : c.deleted) driver->delete_oterm(std::exchange(oterms[slot], nullptr));
        std::vector<std::vector<FIT::NODE_ID>> sinks(oterms.size());
        for (size_t k = 0; k < oterms.size(); ++k) {
            // The differing sink counts expose a mix-up between slot number and position among the
            // remaining terminals. With slot 1 deleted, COMBOUT keeps one sink and CARRY_OUT
            // three; taking the second remaining port for slot 1 would give the wrong sinks. A
            // deleted terminal gets no registers at all.
            for (size_t i = 0; oterms[k] != nullptr && i <= k; ++i) {
                CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, true);
                top.add_node(reg);
                top.connect(reg->get_input_term_by_type(DB_PORT_D), oterms[k]);
                sinks[k].push_back(id(reg));
            }
        }
        const FIT::STATE state = FIT::KI::gather_state(top, nullptr);
        const FIT::NETLIST_GRAPH& graph = state.netlist.graph;
        const FIT::NODE_DATA& data = graph.node_data[driver->get_id()];
        std::vector<FIT::OPORT> expected_ports;
        for (size_t k = 0; k < oterms.size(); ++k) {
            if (oterms[k] == nullptr) continue;
            const FIT::OPORT port{state.symbol_table.oport_types.find(FIT::KI::oport_name(ports[k])), 0};
            // Only remaining terminals are added, so the expected list is dense: deleting slots 0
            // and 2 leaves REGOUT alone at position 0.
            expected_ports.push_back(port);
            const auto range = graph.oterm_fanout.find(FIT::OTERM{id(driver), port});
            ASSERT_NE(range, graph.oterm_fanout.end()) << k;
            std::vector<FIT::NODE_ID> driven;
            for (uint32_t i = range->value.first; i < range->value.second; ++i) driven.push_back(data.fanout[i].node);
            EXPECT_EQ(driven, sinks[k]) << k;
        }
        EXPECT_EQ(data.oports, expected_ports);
    }
}

TEST_F(GatherState, InputTerminalsCarryInversionAndTieOff) {
    // The last two rows are the negative cases: a connected input without inversion, and an
    // unconnected input, which must not count as tied off.
    const struct {
        FIT::ITERM iterm;
        bool inverting, tied_off;
    } cases[] = {
        {iterm(design.sink, DB_PORT_D), true, false},
        {iterm(design.sink, DB_PORT_ENA), false, true},
        {iterm(design.reg, DB_PORT_D), false, false},
        {iterm(design.sink, DB_PORT_CLK), false, false},
    };
    // A terminal that is neither has no entry.
    EXPECT_EQ(state.netlist.iterm_data.size(), 2u);
    for (const auto& c : cases) {
        const auto data = state.netlist.iterm_data.find(c.iterm);
        // A missing entry is read as default flags, so rows with and without an entry go through
        // the same checks.
        const FIT::ITERM_DATA flags = data == state.netlist.iterm_data.end() ? FIT::ITERM_DATA{} : data->value;
        EXPECT_EQ(flags.inverting, c.inverting);
        EXPECT_EQ(flags.tied_off, c.tied_off);
    }
}

TEST_F(GatherState, InstanceNamesFormTheHierarchyForest) {
    const FIT::HIERARCHY_FOREST& forest = state.netlist.hierarchy.forest;
    // Equal first and last roots mean a single tree, which lets the text of one root stand for the
    // whole forest.
    ASSERT_NE(forest.first_root, -1);
    EXPECT_EQ(forest.first_root, forest.last_root);
    // Each entry as its name and what it stands for, children in order.
    std::function<std::string(int)> text = [&](int node) {
        const FIT::INAME_DATA& data = forest.nodes[node].value;
        std::string out = data.name;
        // Only entries that stand for an atom get the id suffix. The top and the box hold another
        // alternative of the variant and show their name alone.
        if (const NODE_ID* atom = std::get_if<NODE_ID>(&data.data)) out += "#" + std::to_string(atom->value);
        if (forest.nodes[node].first_child == -1) return out;
        out += "(";
        // Children form a linked list through `next_sibling`, ended by -1. The result reads like
        // "top(a#1 box(b#2) c#3 d#4)".
        for (int child = forest.nodes[node].first_child; child != -1; child = forest.nodes[child].next_sibling)
            out += text(child) + (forest.nodes[child].next_sibling == -1 ? "" : " ");
        return out + ")";
    };
    const auto tag = [](const CDB_ATOM_NODE* atom) { return atom->get_instance_name() + "#" + std::to_string(atom->get_id()); };
    EXPECT_EQ(text(forest.first_root),
              "top(" + tag(design.lut) + " box(" + tag(design.reg) + ") " + tag(design.sink) + " " + tag(design.gnd) + ")");
}

TEST_F(GatherState, PlacedAtomsTakeTheirBlockLocation) {
    const FIT::PLACEMENT& placement = state.placement;
    using LOC = FIT::LOC_BASE<short>;
    // The z of an unplaced atom is 0, so x and y alone mark it as unplaced.
    const LOC unplaced{FIT::UNPLACED, FIT::UNPLACED, 0};
    const struct {
        const CDB_ATOM_NODE* atom;
        LOC location;
    } cases[] = {{design.lut, {0, 0, 0}}, {design.reg, {1, 0, 1}}, {design.sink, unplaced}, {design.gnd, unplaced}};
    for (const auto& c : cases) EXPECT_EQ(placement.locations[c.atom->get_id()], c.location) << c.atom->get_instance_name();
    EXPECT_EQ(state.device.nx, 3);
    EXPECT_EQ(state.device.ny, 2);
    ASSERT_TRUE(placement.xy_map_enabled);
    // Cells are numbered row by row, x + y * nx, so the register at x 1, y 0 is in cell 1. Its z
    // is 1, yet the cell holds just its id: this map lists nodes and does not use z as a slot.
    EXPECT_EQ(placement.xy_map[1], std::vector<int>{int(design.reg->get_id())});
    EXPECT_EQ(placement.xy_map[0], std::vector<int>{int(design.lut->get_id())});
    // Block locations go to the integer placement only; even the two placed atoms have no float
    // location.
    for (const auto& location : state.float_placement.locations) EXPECT_TRUE(FIT::FLOAT_PLACEMENT::is_unplaced(location));
}

TEST(GatherStateOfSharedIds, TheFirstWalkedAtomIsTheNode) {
    GATHER_DESIGN design;
    // A copy of the LUT inside the blackbox, keeping its original's id.
    CDB_ATOM_NODE* copy = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, true);
    // From here two atoms claim one id. The walk meets the LUT before it enters the box, so the
    // original has to win and the copy must add neither a node nor a hierarchy entry.
    copy->set_id(design.lut->get_id());
    design.box->get_child_netlist()->add_node(copy);
    const FIT::STATE state = FIT::KI::gather_state(design.top, design.grid.get());
    const std::vector<NODE_ID> expected{id(design.lut), id(design.reg), id(design.sink), id(design.gnd)};
    EXPECT_EQ(state.netlist.nodes, expected);
    EXPECT_EQ(state.netlist.hierarchy.forest.nodes.size(), 6u);  // top, lut, box, reg, sink, gnd
    // The location is also that of the original.
    EXPECT_EQ(state.placement.locations[design.lut->get_id()], (FIT::LOC_BASE<short>{0, 0, 0}));
}

TEST(GatherStateWithout, AGridLeavesEveryNodeUnplacedAndNoConstraints) {
    GATHER_DESIGN design;
    const FIT::STATE state = FIT::KI::gather_state(design.top, nullptr);
    EXPECT_EQ(state.netlist.nodes.size(), 4u);
    for (const auto& location : state.placement.locations) EXPECT_TRUE(FIT::PLACEMENT::is_unplaced(location));
    // The map's dimensions come from the grid, so without one it stays off.
    EXPECT_FALSE(state.placement.xy_map_enabled);
    EXPECT_TRUE(state.constraints.constraints.empty());
    for (FIT::CONSTRAINT_ID id : state.constraints.node_to_constraint) EXPECT_FALSE(id.is_valid());
}

TEST(GatherStateWithout, AnEnvironmentGivesTheEmptyState) {
    // The cast gives the null pointer its type and so selects the overload that takes an
    // environment.
    const FIT::STATE state = FIT::KI::gather_state(static_cast<FITCC_ENV*>(nullptr));
    EXPECT_TRUE(state.netlist.nodes.empty());
    // Not even the fixed node types are registered, unlike in a state gathered from a netlist.
    EXPECT_EQ(state.symbol_table.node_types.size(), 0u);
}

// Keeps a pointer to a netlist owned elsewhere, which therefore has to outlive the facade.
struct DESIGN_FACADE : CMP_FACADE {
    explicit DESIGN_FACADE(CDB_ATOM_NETLIST* netlist) { set_atom_netlist(netlist); }
};

// The design's netlist in an environment, on a current device.
class GatherStateOfEnvironment : public ::testing::Test {
protected:
    // The current device is global. Resetting it keeps one test's device from reaching the next.
    void TearDown() override { DMGR_UTILITY::set_current_device(nullptr); }

    // The order of these members matters: the facade points to the design, the environment to the
    // facade, and `grid` into the device. Initialising `device` also makes it the current one, so
    // this is done before a test body runs.
    GATHER_DESIGN design;
    DESIGN_FACADE facade{&design.top};
    FITCC_ENV env{&facade, 0, nullptr};
    const std::shared_ptr<DEV_DEVICE> device = [] {
        std::shared_ptr<DEV_DEVICE> made = ddb_create_device(dev_find_part_by_name("KO804-6"), 6, 5);
        DMGR_UTILITY::set_current_device(made);
        return made;
    }();
    const DYGR_PLACE_INFO* grid = device->get_die_info()->get_dygr_die_info()->get_place_info();
};

TEST_F(GatherStateOfEnvironment, ReadsTheAtomNetlistOnTheCurrentDevicesGrid) {
    // The atom's location index is the block's gid; the expected x, y and z are then read from
    // that same block.
    const DYGR_PLACE_BLOCK& block = grid->get_place_blocks().back();
    design.lut->set_location_index(int32_t(block.get_gid()));

    const FIT::STATE state = FIT::KI::gather_state(&env);
    EXPECT_EQ(state.netlist.nodes.size(), 4u);
    EXPECT_EQ(state.device.nx, grid->get_num_cols());
    EXPECT_EQ(state.device.ny, grid->get_num_rows());
    EXPECT_EQ(state.placement.locations[design.lut->get_id()],
              (FIT::LOC_BASE<short>{short(block.get_x()), short(block.get_y()), short(block.get_z())}));
}

// The placement gathered alone is the one of the whole state, its xy map included.
TEST_F(GatherStateOfEnvironment, ThePlacementAloneIsTheStatesPlacement) {
    design.lut->set_location_index(int32_t(grid->get_place_blocks().back().get_gid()));
    // The placement is copied out of a temporary state, so it stays valid after the state is gone.
    const FIT::PLACEMENT whole = FIT::KI::gather_state(&env).placement;
    const FIT::PLACEMENT alone = FIT::KI::gather_placement(&env);
    EXPECT_EQ(alone.as_tie(), whole.as_tie());
    // Compared separately, so the check holds whether or not `as_tie` covers the map.
    EXPECT_EQ(alone.xy_map, whole.xy_map);
    EXPECT_TRUE(alone.xy_map_enabled);
    EXPECT_TRUE(FIT::KI::gather_placement(nullptr).locations.empty());
}

// The inverse: a gathered placement put back on the atoms; a location the grid lacks moves nothing.
TEST_F(GatherStateOfEnvironment, AtomsTakeTheLocationsOfAGatheredPlacement) {
    ASSERT_TRUE(FIT::KI::place_atoms_from_state(&env, FIT::PLACEMENT{}));  // the placer places every atom
    const int32_t placed_at = design.lut->get_location_index();
    // Also ensures that the original index differs from the -1 set below, so a moved and an
    // unmoved atom can be told apart.
    ASSERT_GE(placed_at, 0);
    // Has to be gathered before the index is cleared, or the placement would lack the LUT's
    // location.
    const FIT::PLACEMENT placement = FIT::KI::gather_state(&env).placement;
    design.lut->set_location_index(-1);

    FIT::PLACEMENT off_grid = placement;
    // Only z is changed; x and y still name an existing cell, so the whole location must be
    // matched against the grid.
    off_grid.locations[design.lut->get_id()].z = 999;
    EXPECT_FALSE(FIT::KI::place_atoms_from_state(&env, off_grid));
    EXPECT_EQ(design.lut->get_location_index(), -1);

    EXPECT_TRUE(FIT::KI::place_atoms_from_state(&env, placement));
    EXPECT_EQ(design.lut->get_location_index(), placed_at);
}

}  // namespace
