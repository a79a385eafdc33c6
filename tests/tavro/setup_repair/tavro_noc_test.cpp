// The network-on-chip router on the "noc" design: its interface registers placed where the
// incremental router puts them, locked, their connections committed and mapped to the NoC ports,
// and kept by the route stage's own routing; what makes it fail without an internal error.
#include "ccl/ccl_cfg_ini.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_re.h"
#include "db/db_cut.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr_route_graph.h"
#include "expert/tavro_expert.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/route/fitter_route_terminals.h"
#include "project/project_noc_design.h"
#include "setup_repair/tavro_noc.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_route_fixture.h"
#include "tavro_run_reset.h"
#include "test_support.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs TAVRO_NOC on a placed design and judges it by what it leaves behind: debug text, journaled
// calls, atom locations and mappings, the routing tree and the file noc_routing.rt. A test opens a
// run first, often with a netlist edit applied before placement, and then either calls run()
// itself or goes through the route stage of TAVRO_EXPERT. The journal also works the other way
// round, scripting a commit that fails or throws. The current folder, the settings and the open
// run are shared by the whole process, so each test sets them up for itself.
class TavroNoc : public TAVRO_ROUTE_FIXTURE {
protected:
    void SetUp() override {
        folder = test_temp_folder() / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(folder);
        // The old folder has to be read before the change below. Each test works in a folder named
        // after it, because noc_routing.rt is looked up by a relative path and must not be one
        // left by another test.
        previous_folder = fs::current_path();
        fs::current_path(folder);
        cfg_set_on("debug_msg");
    }
    void TearDown() override {
        // Goes back first, so that whatever follows in this process does not start in the test's
        // folder.
        fs::current_path(previous_folder);
        TAVRO_ROUTE_FIXTURE::TearDown();
    }

    // The "noc" design, changed by the edit before it is placed.
    void open_noc_run(const std::function<void(PROJECT_DESIGN&)>& edit = {}) {
        std::unique_ptr<PROJECT_DESIGN> built = project_build_noc_design(PROJECT_NOC_BASE_FAMILY);
        // An empty std::function tests false; calling it would throw. The edit must come before
        // the move, since the placed run takes the design over.
        if (edit) edit(*built);
        open_placed_run(DEV_FAMILY_OBDANA, std::move(built));
    }

    static CDB_ATOM_NODE* find(PROJECT_DESIGN& d, const std::string& name) {
        for (CDB_ATOM_NODE* atom : d.netlist->nodes(CDB_TRAVERSE_HIERARCHY))
            if (atom->get_instance_name() == name) return atom;
        // ADD_FAILURE only records the failure and the caller still gets null, so names passed
        // here must exist in the design.
        ADD_FAILURE() << "no atom " << name;
        return nullptr;
    }
    CDB_ATOM_NODE* find(const std::string& name) const { return find(*design, name); }

    // The register is clocked by the design's "clk" atom, which must exist, and its output is left
    // unconnected for the caller. The name matters: one holding both "noc_module" and "zipi_"
    // makes it an interface register to the code under test.
    static CDB_ATOM_NODE* add_register(PROJECT_DESIGN& d, const std::string& name, CDB_ATOM_OTERM* data) {
        CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, true);
        reg->set_instance_name(name);
        d.netlist->add_node(reg);
        d.netlist->connect(reg->get_input_term_by_type(DB_PORT_D), data);
        d.netlist->connect(reg->get_input_term_by_type(DB_PORT_CLK), find(d, "clk")->get_single_oterm());
        return reg;
    }

    // The terminals fed by the interface registers.
    std::vector<CDB_ATOM_ITERM*> sinks() const {
        std::vector<CDB_ATOM_ITERM*> found;
        for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY))
            for (CDB_ATOM_ITERM* iterm : atom->iterms())
                if (const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
                    source && source->get_my_node()->get_instance_name().starts_with("noc_module|zipi_"))
                    found.push_back(iterm);
        return found;
    }

    static std::string mapping(const std::vector<KSYM>& names) {
        // A terminal without a mapping gives an empty string, so it shows up as a mismatch with
        // the expected port name.
        return names.empty() ? std::string() : std::string(names.front().cname());
    }

    fs::path folder;
    fs::path previous_folder;
};

TEST_F(TavroNoc, PortNamesFollowTheSubLocation) {
    open_noc_run();
    TAVRO_NOC noc;
    // Inputs repeat every eight sub-locations: 3, 11 and 19 share a name, and so do 7 and 79.
    // Outputs start at 89.
    const struct {
        int sub_location;
        const char* name;
    } cases[] = {{0, "leime"},        {3, "leima"},         {11, "leima"},        {19, "leima"},
                 {7, "leimf"},        {79, "leimf"},        {89, "b0leout[0]"},   {93, "b0leout[0]"},
                 {90, "b0leout[1]"},  {92, "b1leout[1]"},   {128, "b1leout[1]"}};
    for (const auto& c : cases) EXPECT_EQ(noc.get_port_name(c.sub_location), c.name) << c.sub_location;
    // 80 comes right after the last input tested and 129 right after the last output.
    for (int outside : {80, 129}) EXPECT_INTERNAL_ERROR(noc.get_port_name(outside), "false");
}

TEST_F(TavroNoc, PortNamesExistOnlyForTheFamilyWithNocSites) {
    open_placed_run(DEV_FAMILY_PELKOR);
    EXPECT_INTERNAL_ERROR(TAVRO_NOC().get_port_name(0), "m_family_enum==DEV_FAMILY_OBDANA");
}

TEST_F(TavroNoc, EachMissingHandleStopsTheConstructorWithItsOwnText) {
    open_noc_run();
    // The removals add up, so their order matters. When the second case runs, the A2C interface is
    // already gone, yet "device" is the text expected, which shows that the device is tested
    // before it. With these two cases swapped, the missing device would hide the missing
    // interface.
    const struct {
        const char* text;
        std::function<void()> remove;
    } cases[] = {
        {"m_a2c_iface", [] { A2C_INTERFACE::destroy_instance(); }},
        {"device", [] { DMGR_UTILITY::set_current_device(nullptr); }},
        {"m_env", [] { tavro_close_run_and_reset_state(); }},
    };
    for (const auto& c : cases) {
        c.remove();
        EXPECT_INTERNAL_ERROR(TAVRO_NOC(), c.text);
    }
}

TEST_F(TavroNoc, DestroyedWhileHoldingItsRoutingModifierItStops) {
    open_noc_run();
    // A plain pointer lets the delete stand inside the macro below, so the destructor's own error
    // can be expected. The scripted throw leaves run() in the middle of its commit, with the
    // modifier still held.
    auto* noc = new TAVRO_NOC;
    journal_script_throw("HYDRA::INCREMENTAL_ROUTER::commit");
    EXPECT_THROW(noc->run(), JOURNAL_SCRIPTED_ERROR);
    EXPECT_INTERNAL_ERROR(delete noc, "!m_routing_modifier");
}

// zipi_0 -> zipi_0b -> noc_out_lut[0].dataa: a chain of two interface registers.
TEST_F(TavroNoc, AChainOfTwoRegistersIsOneConnectionWhoseSecondRegisterHasNoDriverPortName) {
    open_noc_run([](PROJECT_DESIGN& d) {
        CDB_ATOM_ITERM* sink = find(d, "noc_out_lut[0]")->get_input_term_by_type(DB_PORT_DATAA);
        // The source must be read before the disconnect, after which the sink has none.
        CDB_ATOM_OTERM* first = sink->get_source(CDB_TRAVERSE_HIERARCHY);
        d.netlist->disconnect(sink);
        d.netlist->connect(sink, add_register(d, "noc_module|zipi_0b", first)->get_single_oterm());
    });
    CDB_ATOM_ITERM* sink = find("noc_out_lut[0]")->get_input_term_by_type(DB_PORT_DATAA);
    CDB_ATOM_NODE* first = find("noc_module|zipi_0");
    CDB_ATOM_NODE* second = find("noc_module|zipi_0b");
    cfg_set_value("tavro_noc_dump_routing", "off");
    // Debug text accumulates, so only what is added after this point is searched.
    const size_t before = debug_text().size();
    TAVRO_NOC noc;
    // The result is false, yet the connection can still be walked below.
    EXPECT_FALSE(noc.run());

    const std::vector<HYDRA::CONNECTION_ARC> arcs = noc.get_connection_arcs(sink);
    // The arcs run from driver to sink: iniu to zipi_0, zipi_0 to zipi_0b, zipi_0b to the lookup
    // table. Asserting the size first keeps the indexing in range.
    ASSERT_EQ(arcs.size(), 3u);
    EXPECT_EQ(arcs[0].dest_iterm, first->get_input_term_by_type(DB_PORT_D));
    EXPECT_EQ(arcs[1].dest_iterm, second->get_input_term_by_type(DB_PORT_D));
    EXPECT_EQ(arcs[2].dest_iterm, sink);
    for (const HYDRA::CONNECTION_ARC& arc : arcs) EXPECT_EQ(arc.reserved, -1);
    // The walk back passes both registers and ends at the RAM data output in front of them.
    EXPECT_EQ(noc.get_non_zipi_driver(sink), find("noc_module|iniu")->get_output_term_by_type(DB_OPORT_RAM_DATA_OUT, 0));

    const std::string text = debug_text().substr(before);
    EXPECT_NE(text.find("NOC Found iterm fed by noc zipi oterm: noc_out_lut[0] fed by noc_module|zipi_0b"), std::string::npos);
    EXPECT_EQ(text.find("fed by noc zipi oterm: noc_module|zipi_0b"), std::string::npos) << "a register of the set is no sink";
    EXPECT_NE(text.find("NOC Driver sub-location"), std::string::npos);
}

// zipi_r1 <-> zipi_r2 -> noc_out_lut[0].dataa: registers that feed only each other have no driver
// in front of them; the walk back to it ends instead of going round.
TEST_F(TavroNoc, RegistersFeedingEachOtherHaveNoDriver) {
    open_noc_run([](PROJECT_DESIGN& d) {
        CDB_ATOM_ITERM* sink = find(d, "noc_out_lut[0]")->get_input_term_by_type(DB_PORT_DATAA);
        CDB_ATOM_OTERM* first = sink->get_source(CDB_TRAVERSE_HIERARCHY);
        // The loop cannot be built in one go: r2 needs r1's output, so r1 is first fed from the
        // old source and its data input is moved to r2 afterwards.
        CDB_ATOM_NODE* r1 = add_register(d, "noc_module|zipi_r1", first);
        CDB_ATOM_NODE* r2 = add_register(d, "noc_module|zipi_r2", r1->get_single_oterm());
        d.netlist->disconnect(r1->get_input_term_by_type(DB_PORT_D));
        d.netlist->connect(r1->get_input_term_by_type(DB_PORT_D), r2->get_single_oterm());
        d.netlist->disconnect(sink);
        d.netlist->connect(sink, r1->get_single_oterm());
    });
    cfg_set_value("tavro_noc_dump_routing", "off");
    EXPECT_INTERNAL_ERROR(TAVRO_NOC().run(), "non_zipi_oterm");
}

TEST_F(TavroNoc, AtomsAreSelectedByBothNamePartsInEitherOrder) {
    const struct {
        const char* name;
        bool selected;
    } cases[] = {{"noc_module|zipi_x", true}, {"zipi_y|noc_module", true}, {"noc_module|reg", false}, {"top|zipi_z", false}};
    open_noc_run([&](PROJECT_DESIGN& d) {
        // The added registers feed nothing, so the name alone decides whether they are found.
        for (const auto& c : cases) add_register(d, c.name, find(d, "core_in[0]")->get_single_oterm());
    });
    cfg_set_value("tavro_noc_dump_routing", "off");
    const size_t before = debug_text().size();
    // The result is not checked; only the log of the found registers matters here.
    TAVRO_NOC().run();
    const std::string text = debug_text().substr(before);
    for (const auto& c : cases)
        EXPECT_EQ(text.find(std::string("NOC Found noc zipi: ") + c.name + "\n") != std::string::npos, c.selected) << c.name;
}

TEST_F(TavroNoc, TheRouteStagePlacesLocksAndMapsTheInterfaceRegistersAndKeepsTheirRouting) {
    open_noc_run();
    cfg_set_on("tavro_prototype_noc");
    const size_t before = debug_text().size();
    ASSERT_TRUE(TAVRO_EXPERT::get()->route());
    EXPECT_EQ(routing_problem(routing(), *design->netlist), "");
    EXPECT_FALSE(journal_entries_starting_with("FITCC_KHD_WIRELUT::constrain_wireluts").empty()) << "the stage's own routing ran";
    EXPECT_TRUE(fs::exists("noc_routing.rt"));

    const std::shared_ptr<const ROUTE_DEVICE> device = ROUTE_DEVICE::of_current_device();
    A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
    const KSYM no_touch = KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "RETIMER_NO_TOUCH");
    for (int k = 0; k < 4; ++k) {
        // The design has four interface registers, zipi_0 to zipi_3, and each must sit on a driver
        // site and carry the lock.
        const CDB_ATOM_NODE* reg = find("noc_module|zipi_" + std::to_string(k));
        const auto site = route_node_of_location(*device, reg->get_location_index());
        ASSERT_TRUE(site) << k;
        EXPECT_EQ(device->element(*site).get_element_enum(), DEV_ELEMENT_NOC_DRIVER_SITE) << k;
        EXPECT_EQ(std::string(a2c->get_atom_metadata(reg, no_touch).cname()), "LOCKED") << k;
    }

    // This object never runs; its lookups work on the routing and netlist that the route stage
    // left.
    TAVRO_NOC noc;
    const CDB_RE_ROUTING& r = routing();
    for (CDB_ATOM_ITERM* sink : sinks()) {
        const std::string name = sink->get_my_node()->get_instance_name();
        const int32_t node = r.term_node(sink, CDB_ATOM_LOGICAL_PORT(sink));
        ASSERT_GE(node, 0) << name;
        // The sink's port name follows from the routing node just before it. The assertion above
        // keeps a missing node, which is negative, from being used to look up a parent.
        EXPECT_EQ(mapping(a2c->get_atom_mapping(sink)), noc.get_port_name(noc.get_sublocation(r.parent_node(node)))) << name;
        const CDB_ATOM_OTERM* driver = noc.get_non_zipi_driver(sink);
        // Output names start at sub-location 89, so a driver with index 1 reads 90 and gives
        // "b0leout[1]".
        EXPECT_EQ(mapping(a2c->get_atom_mapping(driver)), noc.get_port_name(89 + driver->get_index())) << name;
    }
    // Roots are chained by next_sibling. One without a child would be a leftover of routing that
    // was taken away.
    for (int32_t root = r.first_root(); root != CDB_RE_NONE; root = r.nodes[size_t(root)].next_sibling)
        EXPECT_NE(r.nodes[size_t(root)].first_child, CDB_RE_NONE) << "an empty root at node " << root;

    const std::string text = debug_text().substr(before);
    for (const char* line : {"NOC Commit zipi status: 1", "NOC Commit status: 1", "NOC Routing is consistent: 1"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(TavroNoc, ACommitFailureKeepsTheRouteStageFromRouting) {
    open_noc_run();
    cfg_set_on("tavro_prototype_noc");
    // Scripts a failure that is reported, not thrown, so run() ends normally and the route stage
    // sees its result.
    journal_script_failure("HYDRA::INCREMENTAL_ROUTER::commit");
    EXPECT_FALSE(TAVRO_EXPERT::get()->route());
    // One entry means that the commit was not tried again.
    EXPECT_EQ(journal_entries_starting_with("HYDRA::INCREMENTAL_ROUTER::commit").size(), 1u);
    EXPECT_TRUE(journal_entries_starting_with("FITCC_KHD_WIRELUT::constrain_wireluts").empty());
}

TEST_F(TavroNoc, ConnectionsTheRouterLeavesUnroutedMakeTheRunFalseBeforeAnythingIsPlaced) {
    open_noc_run();
    // Takes away the sink's location, so the router has no place to route this connection to.
    find("noc_out_lut[2]")->set_location_index(-1);
    const size_t before = debug_text().size();
    TAVRO_NOC noc;
    EXPECT_FALSE(noc.run());
    const std::string text = debug_text().substr(before);
    EXPECT_NE(text.find("NOC Connection not routed: noc_out_lut[2]"), std::string::npos);
    EXPECT_EQ(text.find("NOC Commit zipi status"), std::string::npos);
    // The run gives up before both commits, that of the registers and that of the connections.
    EXPECT_TRUE(journal_entries_starting_with("HYDRA::INCREMENTAL_ROUTER::commit").empty());
}

TEST_F(TavroNoc, ASinkOnARegistersDataInputStops) {
    // The name "core_on_noc" lacks both parts, so this register counts as an ordinary sink of
    // zipi_3. Its data input has no port name among the input sub-locations, which end at 79.
    open_noc_run([](PROJECT_DESIGN& d) { add_register(d, "core_on_noc", find(d, "noc_module|zipi_3")->get_single_oterm()); });
    cfg_set_value("tavro_noc_dump_routing", "off");
    EXPECT_INTERNAL_ERROR(TAVRO_NOC().run(), "i<80");
}

TEST_F(TavroNoc, WithoutInterfaceRegistersTheCommitAndTheConsistencyDecide) {
    open_placed_run(DEV_FAMILY_OBDANA);
    // With nothing to place, the run still makes the router and commits, and it succeeds.
    EXPECT_TRUE(TAVRO_NOC().run());
    EXPECT_TRUE(fs::exists("noc_routing.rt"));
    std::vector<JOURNAL_ENTRY> calls;
    // Other journaled calls are dropped, so the list below fixes the order and arguments of these
    // three groups only.
    for (const JOURNAL_ENTRY& entry : journal_entries())
        if (entry.operation.starts_with("VCM::") || entry.operation.starts_with("HYDRA::") || entry.operation.starts_with("LCHIP_"))
            calls.push_back(entry);
    const std::vector<JOURNAL_ENTRY> expected = {
        {"VCM::VCM", "2, false, noc"},
        {"HYDRA::INCREMENTAL_ROUTER::INCREMENTAL_ROUTER",
         "noc, hydra_noc_dummy_option=true, hydra_input_rotation=false, hydra_output_rotation=false, "
         "hydra_routing_strategies=false, hydra_max_heap_ops=2000, hydra_noc_pruning=on, hydra_noc_pruning_radius=6, "
         "hydra_ir_zipi_fixup=on"},
        {"LCHIP_ZIPI_MANAGER::initialize", "false, false, true, false, false"},
        {"HYDRA::INCREMENTAL_ROUTER::route_all_new_connections", "noc, false, false, zipi manager"},
        {"HYDRA::INCREMENTAL_ROUTER::commit", "noc"},
    };
    EXPECT_EQ(calls, expected);
    // The first run's file must go, or its presence would hide whether the second run wrote one.
    fs::remove("noc_routing.rt");
    cfg_set_value("tavro_noc_dump_routing", "off");
    journal_script_failure("HYDRA::INCREMENTAL_ROUTER::commit");
    // The scripted commit failure is enough to make the run false, even without any register.
    EXPECT_FALSE(TAVRO_NOC().run());
    EXPECT_FALSE(fs::exists("noc_routing.rt"));
}

}  // namespace
