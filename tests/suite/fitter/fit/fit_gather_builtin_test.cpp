// Gathering the fitter-API state of the built-in design on its family's device: node and port
// types, global edges, device resources and regions, macros and constraints.
#include "ccl/ccl_ksym.h"
#include "db/db_a2c.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fit/fit_gather_parts.h"
#include "fitter/fit/fit_gather_state.h"
#include "fitter/fit/fit_queries.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "fitter/fmain/fitter_lregion.h"
#include "project/project_builtin_design.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using FIT::NODE_ID;

// Gathers a fitter state from the built-in design and the current device's placement grid, then
// checks it against the same design and grid walked directly. Tests that need constraints first
// change the fixture's constraint store, the region manager or an atom, and gather afterwards,
// since the state reflects what was set at that moment. Node ids equal atom ids throughout, which
// lets the tests move between atoms and the state. The current device and the region manager
// outlive a test, so TearDown resets both.
class GatherBuiltin : public ::testing::Test {
protected:
    void SetUp() override {
        DMGR_UTILITY::set_current_device(ddb_create_device(dev_default_part_of_family(DEV_FAMILY_OBDANA)));
        grid = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_place_info();
    }
    void TearDown() override {
        // The region manager is a single shared instance; a region left in it would still be there
        // for the next test.
        LREGION::MANAGER::get()->clear();
        DMGR_UTILITY::set_current_device(nullptr);
    }
    FIT::STATE gather() const { return FIT::KI::gather_state(*design->netlist, grid, &fitcc_design); }
    // Searches the whole hierarchy by instance name. A miss records a failure and returns null,
    // which callers do not check, so the name has to exist in the built-in design.
    CDB_ATOM_NODE* atom(const std::string& name) const {
        for (CDB_ATOM_NODE* node : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY))
            if (node->get_instance_name() == name) return node;
        ADD_FAILURE() << "no atom " << name;
        return nullptr;
    }
    static std::string type_name(const FIT::STATE& state, NODE_ID node) {
        return state.symbol_table.node_types.value(state.netlist.types[node.value]);
    }
    static std::string type_name(const FIT::STATE& state, const CDB_ATOM_NODE* node) {
        return type_name(state, NODE_ID(node->get_id()));
    }

    // Built when the fixture object is created, which is before SetUp runs and anew for each test,
    // so changes to atoms do not carry over.
    std::unique_ptr<PROJECT_DESIGN> design = project_build_builtin_design(DEV_FAMILY_OBDANA);
    const DYGR_PLACE_INFO* grid = nullptr;
    FITCC_DESIGN fitcc_design;
};

// The order of the table is part of the check: a type's position is its expected id, so LCELL_COMB
// must be 0 and FP_MAC 8. A new row in the middle would shift all those after it.
TEST_F(GatherBuiltin, EveryFixedNodeTypeWithItsCoreClassAndCacheId) {
    const FIT::STATE state = gather();
    const FIT::SYMBOL_TABLE& symbols = state.symbol_table;
    const FIT::SYMBOL_TABLE_CACHE& cache = symbols.cache;
    const struct {
        const char* name;
        FIT::CORE_NODE_TYPE core;
        FIT::TYPE_ID cached;
    } cases[] = {
        {"LCELL_COMB", FIT::CORE_NODE_TYPE::LUT, cache.lut_type},
        {"LOGIC_MODULE", FIT::CORE_NODE_TYPE::LOGIC_MODULE, cache.logic_module_type},
        {"FF:LAB", FIT::CORE_NODE_TYPE::FF, cache.ff_type},
        {"FF:ZIPI", FIT::CORE_NODE_TYPE::FF, cache.ff_zipi_type},
        {"FF:IO", FIT::CORE_NODE_TYPE::FF, FIT::TYPE_ID()},
        {"LUTRAM", FIT::CORE_NODE_TYPE::MLUT, cache.mlut_type},
        {"RAM", FIT::CORE_NODE_TYPE::RAM, cache.ram_type},
        {"MAC", FIT::CORE_NODE_TYPE::MAC, cache.mac_type},
        {"FP_MAC", FIT::CORE_NODE_TYPE::FP_MAC, cache.fp_mac_type},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const FIT::TYPE_ID id = symbols.node_types.find(cases[i].name);
        EXPECT_EQ(id, FIT::TYPE_ID(uint16_t(i))) << cases[i].name;
        EXPECT_EQ(symbols.cache.core_node_types.at(id.value), cases[i].core) << cases[i].name;
        // FF:IO has no id in the cache and carries an invalid one here, so this comparison is left
        // out for it.
        if (cases[i].cached.is_valid()) {
            EXPECT_EQ(cases[i].cached, id) << cases[i].name;
        }
    }
    // These cache entries must stay invalid, as the gathered state has no such types.
    for (FIT::TYPE_ID missing : {cache.ram_slice_type, cache.dsp_prime_type, cache.lab_type, cache.mlab_type})
        EXPECT_FALSE(missing.is_valid());
    EXPECT_EQ(type_name(state, atom("pipe_zipi[0]")), "FF:ZIPI");
    EXPECT_EQ(type_name(state, atom("sum_reg[0]")), "FF:LAB");
    EXPECT_EQ(type_name(state, atom("clk_a")), "CLKBUF");
    // FIT id = atom id, in walk order.
    std::vector<NODE_ID> walked;
    for (const CDB_ATOM_NODE* node : design->netlist->cnodes(CDB_TRAVERSE_HIERARCHY)) walked.emplace_back(node->get_id());
    // Vector equality covers order as well as content, so the nodes must come in the order of the
    // hierarchy walk.
    EXPECT_EQ(state.netlist.nodes, walked);
}

TEST_F(GatherBuiltin, PortTypesAreNamedAndUnique) {
    const FIT::STATE state = gather();
    const FIT::SYMBOL_TABLE& symbols = state.symbol_table;
    const FIT::TYPE_ID ff = symbols.cache.ff_type;
    std::map<std::string, int> words;
    // Counts how many input port names of the register type contain each word; a match anywhere in
    // the name adds one. Exactly one name may contain DATA and one CLOCK, so a search by either
    // word has a single answer.
    for (FIT::IPORT_TYPE_ID port : symbols.node_iports[ff.value])
        for (const char* word : {"DATA", "CLOCK", "ENABLE", "CLEAR"})
            words[word] += symbols.iport_types.value(port).find(word) != std::string::npos;
    EXPECT_EQ(words["DATA"], 1);
    EXPECT_EQ(words["CLOCK"], 1);
    for (const char* name : {"DATAA", "DATAF", "CLEAR", "ENABLE", "CARRY_IN"})
        EXPECT_TRUE(symbols.iport_types.find(name).is_valid()) << name;
    EXPECT_EQ(symbols.iport_types.value(symbols.cache.carry_in_type), "CARRY_IN");
    EXPECT_TRUE(FIT::carry_out_type(symbols).is_valid());
    EXPECT_TRUE(FIT::lut_type(symbols).is_valid());
}

// An edge is identified by its sink, the node and input port. It must be listed as global exactly
// when a CLKBUF drives it.
TEST_F(GatherBuiltin, EveryClockSinkIsAGlobalEdge) {
    const FIT::STATE state = gather();
    size_t sinks = 0;
    for (NODE_ID node : state.netlist.nodes)
        for (const auto& [port, driver] : state.netlist.graph.node_data[node.value].fanin) {
            const bool clock = type_name(state, driver.node) == "CLKBUF";
            const auto global = state.netlist.global_edges.find(FIT::ITERM{node, port});
            EXPECT_EQ(global != state.netlist.global_edges.end(), clock) << node.value;
            if (!clock) continue;
            ++sinks;
            EXPECT_EQ(global->value, FIT::GLOBAL_EDGE_STATE::On);
        }
    // The loop only looks up edges that exist, so equal totals are needed to rule out entries for
    // edges the netlist does not have.
    EXPECT_EQ(state.netlist.global_edges.size(), sinks);
    // Keeps the test from passing on a design with hardly a clocked port.
    EXPECT_GT(sinks, 10u);
}

// Site counts taken from the grid are compared with three answers for each type: the sum over all
// x and y, the stored total, and whether demand names the type at all.
TEST_F(GatherBuiltin, ResourcesAddUpToTheDiesSites) {
    const FIT::STATE state = gather();
    const FIT::DEVICE& device = state.device;
    const FIT::SYMBOL_TABLE& symbols = state.symbol_table;
    std::map<DEV_ELEMENT_ENUM, int> sites;
    for (const DYGR_PLACE_BLOCK& block : grid->get_place_blocks()) ++sites[block.get_element_enum()];
    // MAC and FP_MAC both expect the full number of DSP sites, since either may use one; the
    // counts overlap and must not be added up. FF:IO takes input and output registers together.
    // FF:ZIPI expects 0, although the design does contain such nodes. A kind the grid lacks also
    // reads as 0, because indexing the map creates the entry.
    const struct {
        const char* type;
        int count;
    } cases[] = {
        {"LCELL_COMB", sites[DEV_ELEMENT_LCELL_COMB]}, {"FF:LAB", sites[DEV_ELEMENT_FF]},
        {"LUTRAM", sites[DEV_ELEMENT_LUTRAM]},         {"RAM", sites[DEV_ELEMENT_RAM]},
        {"MAC", sites[DEV_ELEMENT_DSP]},               {"FP_MAC", sites[DEV_ELEMENT_DSP]},
        {"FF:IO", sites[DEV_ELEMENT_IO_IREG] + sites[DEV_ELEMENT_IO_OREG]},
        {"IO_PAD", sites[DEV_ELEMENT_IO_PAD]},         {"FF:ZIPI", 0},
    };
    for (const auto& c : cases) {
        const FIT::TYPE_ID type = symbols.node_types.find(c.type);
        ASSERT_TRUE(type.is_valid()) << c.type;
        int total = 0;
        for (int y = 0; y < device.ny; ++y)
            for (int x = 0; x < device.nx; ++x) total += FIT::resource_count(device, type, x, y);
        EXPECT_EQ(total, c.count) << c.type;
        EXPECT_EQ(device.resource_count.at(type.value), c.count) << c.type;
        // A type with sites demands itself; one without any yields an empty set.
        EXPECT_EQ(FIT::demand(device, type), c.count > 0 ? FIT::TYPE_ID_SET{type} : FIT::TYPE_ID_SET{}) << c.type;
    }
    // Without this, a grid with no sites would satisfy all the rows above with zeros.
    EXPECT_GT(sites[DEV_ELEMENT_LCELL_COMB], 0);
    // The expected boxes are built in the order of the grid's sector list, and the comparison at
    // the end depends on that order.
    std::vector<FIT::BOX> sectors;
    for (const DYGR_CLOCK_REGION& region :
         grid->get_clock_region_info()->get_clock_region_list(DYGR_CLOCK_REGION_INFO::SECTOR))
        sectors.push_back({{short(region.get_lower_left_corner().x), short(region.get_lower_left_corner().y)},
                           {short(region.get_upper_right_corner().x), short(region.get_upper_right_corner().y)}});
    EXPECT_FALSE(sectors.empty());
    EXPECT_EQ(FIT::spine_clock_regions(device), sectors);
}

TEST_F(GatherBuiltin, CarryChainAndLutramAreMacros) {
    const FIT::STATE state = gather();
    const FIT::MACROS& macros = state.macros;
    const std::vector<FIT::MACRO_ID> ids = FIT::macro_ids(macros);
    // The order is relied on below: the carry chain comes first, the LUTRAM second.
    ASSERT_EQ(ids.size(), 2u);
    const FIT::MACROS::MACRO_DATA& chain = FIT::macro(macros, ids[0]);
    EXPECT_EQ(chain.type, FIT::MACROS::TYPE::Clique);
    EXPECT_EQ(chain.zmode, FIT::MACROS::ZMODE::Delta);
    std::vector<NODE_ID> expected;
    for (const char* name : {"sum[0]", "sum[1]", "sum[2]", "sum[3]"}) expected.emplace_back(atom(name)->get_id());
    EXPECT_EQ(chain.nodes, expected);
    // Offsets are relative to the first cell. Each bit of the chain moves z by 3 within the same x
    // and y, so bit 3 sits at 9.
    EXPECT_EQ(chain.offsets, (std::vector<FIT::LOC_BASE<short>>{{0, 0, 0}, {0, 0, 3}, {0, 0, 6}, {0, 0, 9}}));
    // The reverse index must agree with the macro's own node list.
    for (NODE_ID node : expected) EXPECT_EQ(macros.macro_for_node[node.value], ids[0]);
    const FIT::MACROS::MACRO_DATA& lutram = FIT::macro(macros, ids[1]);
    EXPECT_EQ(lutram.type, FIT::MACROS::TYPE::LUTRAM);
    EXPECT_EQ(lutram.zmode, FIT::MACROS::ZMODE::Physical);
    EXPECT_EQ(lutram.nodes, std::vector<NODE_ID>{NODE_ID(atom("lutram")->get_id())});
}

TEST_F(GatherBuiltin, ExactAndRegionConstraintsWithConsistentIndexes) {
    const CDB_ATOM_NODE* exact = atom("sum_reg[1]");
    const CDB_ATOM_NODE* in_region = atom("ram_q");
    const CDB_ATOM_NODE* also_in_region = atom("lutram_q");
    // Leaving z open makes this a lock on column and row only. It is therefore named X3_Y2 and
    // indexed with z as -1.
    fitcc_design.add_atom_location_constraint(
        exact->get_id(), FMAIN_LOCATION_CONSTRAINT(FMAIN_LOCKED_CONSTRAINT::at(3, 2, FMAIN_ANY_COORDINATE), FMAIN_CONSTRAINT_SOURCE_USER),
        FMAIN_CONSTRAINT_SOURCE_USER);
    LREGION::MANAGER::get()->set_region(7, LREGION::REGION({LREGION::BOX{{1, 1}, {4, 3}}}, "fast_logic"));
    // Both atoms are put in region 7 so that they come out sharing a single constraint.
    for (const CDB_ATOM_NODE* node : {in_region, also_in_region})
        fitcc_design.add_atom_location_constraint(
            node->get_id(), FMAIN_LOCATION_CONSTRAINT::in_zorvel_region(7, FMAIN_CONSTRAINT_SOURCE_USER), FMAIN_CONSTRAINT_SOURCE_USER);
    const FIT::STATE state = gather();
    const FIT::CONSTRAINTS& constraints = state.constraints;
    // Three atoms are constrained but only two constraints result: one exact, one for the region.
    ASSERT_EQ(FIT::num_constraints(constraints), 2);

    const FIT::CONSTRAINT_ID exact_id = FIT::get_constraint(constraints, NODE_ID(exact->get_id()));
    ASSERT_TRUE(FIT::is_registered(constraints, exact_id));
    EXPECT_EQ(FIT::locked_xy(FIT::get_data(constraints, exact_id)), (FIT::POINT{3, 2}));
    EXPECT_EQ(FIT::get_name(constraints, exact_id), "X3_Y2");
    EXPECT_EQ(constraints.exact_to_constraint.find(FIT::LOC_BASE<short>{3, 2, -1})->value.size(), 1u);

    const FIT::CONSTRAINT_ID region_id = FIT::get_constraint(constraints, NODE_ID(in_region->get_id()));
    EXPECT_EQ(FIT::get_constraint(constraints, NODE_ID(also_in_region->get_id())), region_id);
    const FIT::CONSTRAINT_DATA& region = FIT::get_data(constraints, region_id);
    EXPECT_FALSE(FIT::is_locked_xy(region) || FIT::is_locked_xyz(region));
    const FIT::BOX box{{1, 1}, {4, 3}};
    const FIT::BOX_LIST boxes = FIT::bboxes(region);
    EXPECT_EQ(std::vector<FIT::BOX>(boxes.begin(), boxes.end()), std::vector<FIT::BOX>{box});
    EXPECT_EQ(FIT::get_name(constraints, region_id), "fast_logic");
    EXPECT_EQ(FIT::get_nodes(constraints, region_id).size(), 2u);
    EXPECT_EQ(constraints.node_to_zorvel.find(NODE_ID(in_region->get_id()))->value, FIT::ZORVEL_ID(7));
    EXPECT_EQ(constraints.zorvel_to_nodes.find(FIT::ZORVEL_ID(7))->value.size(), 2u);
    const auto raw = state.raw_constraints.zorvels.find(FIT::ZORVEL_ID(7));
    // The iterator is dereferenced next, so a missing region must end the test here.
    ASSERT_NE(raw, state.raw_constraints.zorvels.end());
    EXPECT_EQ(raw->value.name, "fast_logic");
    // Every constrained node is in its constraint's node set, and no other node has one.
    size_t constrained = 0;
    // Checks the link from node to constraint against the link back for all nodes, not just the
    // three set up above.
    for (NODE_ID node : state.netlist.nodes) {
        const FIT::CONSTRAINT_ID id = FIT::get_constraint(constraints, node);
        if (!id.is_valid()) continue;
        ++constrained;
        EXPECT_TRUE(FIT::get_nodes(constraints, id).contains(node));
    }
    // One exactly placed atom plus two in the region.
    EXPECT_EQ(constrained, 3u);
}

TEST_F(GatherBuiltin, ALocationLockedAtomIsHeldAtItsSite) {
    CDB_ATOM_NODE* locked = atom("sum_reg[2]");
    const DYGR_PLACE_BLOCK* site = nullptr;
    // The loop does not stop at the first match, so the site used is the last register site in the
    // grid.
    for (const DYGR_PLACE_BLOCK& block : grid->get_place_blocks())
        if (block.get_element_enum() == DEV_ELEMENT_FF) site = &block;
    ASSERT_NE(site, nullptr);
    // The location index holds the site's global id. Together with the lock metadata set next, it
    // gives the atom a constraint without any entry in the fixture's constraint store.
    locked->set_location_index(int32_t(site->get_gid()));
    A2C_INTERFACE::get_or_create_instance()->set_atom_metadata(
        locked, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "LOCATION_LOCK"), KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "LOCKED"));
    const FIT::STATE state = gather();
    const FIT::CONSTRAINT_ID id = FIT::get_constraint(state.constraints, NODE_ID(locked->get_id()));
    ASSERT_TRUE(FIT::is_registered(state.constraints, id));
    // Here z is fixed too, unlike the lock on column and row alone, so the full location is read
    // with locked_xyz.
    EXPECT_EQ(FIT::locked_xyz(FIT::get_data(state.constraints, id)),
              (FIT::LOC_BASE<short>{short(site->get_x()), short(site->get_y()), short(site->get_z())}));
    EXPECT_EQ(FIT::num_constraints(state.constraints), 1);
}

}  // namespace
