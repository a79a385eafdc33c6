// Routing the connections an engineering change added: terminals with a port map and no routing
// go through the incremental router and are committed; every other terminal stays as it was.
#include "postroute/tavro_eco_reroute.h"

#include "ccl/ccl_cfg_ini.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_cdb_mgr.h"
#include "db/db_u2b2_cdb.h"
#include "ddb/ddb_dbcm.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/hydra/fitter_hydra_incremental_router.h"
#include "stand_in/stand_in_journal.h"
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs tavro_eco_reroute_new_connections() on a small netlist over the routing graph of a current
// device. SetUp puts up what the function, which takes no arguments, has to find through shared
// state: the device, the FITCC_ENV with its routing, and the chip bundle with netlist and port
// maps. A test then adds atoms, connects them with or without a port map, may route one
// beforehand, and makes the call. The result is read back from the routing, the debug text and the
// journal, whose old contents SetUp clears first.
class TavroEcoReroute : public testing::Test {
protected:
    // The device has to be current before die() is used, and the environment has to exist before
    // routing() is. The bundle gets the addresses of the netlist and the port maps, so a test can
    // go on filling both afterwards.
    void SetUp() override {
        cfg_clear_values();
        cfg_set_value("debug_msg", "on");
        msg_clear_debug_lines();
        journal_clear();
        DMGR_UTILITY::set_current_device(ddb_create_device(dev_find_part_by_name("KO804-6"), 12, 10));
        env = std::make_unique<FITCC_ENV>(&facade, 0, nullptr);
        routing().attach_route_info(die()->get_route_info());
        DBCM_BUNDLE_SINGLETON::load_bundle(die(), &facade.netlist, &port_maps);
    }
    // Drops the environment before the shared state is reset. MissingSuiteObjectsStop also calls
    // this between its cases, so it has to cope with a device or bundle that is already gone.
    void TearDown() override {
        env.reset();
        tavro_close_run_and_reset_state();
    }

    // Looks the die up on each call and dereferences the current device, so a device must be set.
    static const DYGR_DIE_INFO* die() {
        return DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info();
    }
    CDB_RE_ROUTING& routing() { return *env->get_chip_db_entry()->get_routing(); }

    CDB_ATOM_NODE* lut(const char* name, int x, int y) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, true);
        atom->set_instance_name(name);
        atom->set_location_index(static_cast<int32_t>(die()->get_place_info()->get_location_gid(x, y, 0)));
        facade.netlist.add_node(atom);
        return atom;
    }
    // The register carries the ZIPI setting but gets no location, unlike the atoms from lut().
    CDB_ATOM_NODE* zipi_register(const char* name) {
        CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, true);
        reg->set_instance_name(name);
        reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
        facade.netlist.add_node(reg);
        return reg;
    }
    // Registers take the connection at D and other atoms at DATAA, which lets connect() serve both
    // kinds of load.
    static CDB_ATOM_ITERM* input(const CDB_ATOM_NODE* atom) {
        return atom->is_ff() ? atom->get_input_term_by_type(DB_PORT_D) : atom->get_input_term_by_type(DB_PORT_DATAA);
    }
    static CDB_ATOM_OTERM* output(const CDB_ATOM_NODE* atom) { return atom->get_output_term_by_type(DB_OPORT_COMBOUT); }
    // With mapped false the terminal is connected but gets no port map, which is enough for the
    // rerouting to pass it over.
    CDB_ATOM_ITERM* connect(CDB_ATOM_NODE* load, CDB_ATOM_NODE* driver, bool mapped) {
        facade.netlist.connect(input(load), output(driver));
        if (mapped) port_maps.add(CDB_ATOM_LOGICAL_PORT(input(load)), U2B2_PORT_MAP_STORE{1u << U2B2_PORT_MAP_TYPE_LOGICAL, 1, 1, 0});
        return input(load);
    }
    // Routes one connection ahead of the call under test and commits it to the same routing. A
    // failing ASSERT_TRUE leaves this helper alone; the calling test runs on.
    void route_now(CDB_ATOM_NODE* driver, CDB_ATOM_ITERM* sink) {
        HYDRA::INCREMENTAL_ROUTER router(&routing(), die()->get_route_info()->get_route_graph(0), "test", {}, {});
        ASSERT_TRUE(router.add_connection(output(driver), sink));
        ASSERT_TRUE(router.commit(router.route_all_new_connections({}), &routing()));
    }
    // The node ids from the terminal's first node up to its root.
    std::vector<int32_t> route_of(const CDB_ATOM_ITERM* iterm) {
        // Stays empty when the terminal has no node, which the tests take as the sign of an
        // unrouted connection.
        std::vector<int32_t> path;
        for (int32_t node = routing().iterm_node(iterm); node != CDB_RE_NONE; node = routing().parent_node(node)) {
            path.push_back(routing().nodes[node].value);
        }
        return path;
    }
    // Counts substring hits, so a bare prefix counts the lines of all connections, while a text
    // ending in a newline has to match up to the end of its line.
    size_t count_of(const std::string& line) {
        const std::string text = debug_text();
        size_t count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
        return count;
    }

    TEST_CMP_FACADE facade;
    std::unique_ptr<FITCC_ENV> env;
    U2B2_PORT_MAP_DB port_maps;
};

// Of the five terminals, "added" alone meets all the conditions; each of the others misses one: it
// is already routed, has no port map, belongs to a zipi register or has no driver.
TEST_F(TavroEcoReroute, MappedUnroutedTerminalsAreRoutedAndCommittedOthersUntouched) {
    CDB_ATOM_NODE* src = lut("src", 1, 2);
    CDB_ATOM_ITERM* added = connect(lut("added", 2, 3), src, true);
    CDB_ATOM_ITERM* routed = connect(lut("routed", 1, 5), src, true);
    CDB_ATOM_ITERM* unmapped = connect(lut("unmapped", 7, 5), src, false);
    CDB_ATOM_ITERM* zipi = connect(zipi_register("zipi"), src, true);
    CDB_ATOM_ITERM* sourceless = input(lut("sourceless", 7, 7));
    port_maps.add(CDB_ATOM_LOGICAL_PORT(sourceless), U2B2_PORT_MAP_STORE{1u << U2B2_PORT_MAP_TYPE_LOGICAL, 2, 1, 0});
    route_now(src, routed);
    // Taken before the call, to show that routing another sink of the same driver leaves this path
    // as it was, node for node.
    const std::vector<int32_t> routed_before = route_of(routed);
    ASSERT_FALSE(routed_before.empty());

    EXPECT_TRUE(tavro_eco_reroute_new_connections());

    EXPECT_FALSE(route_of(added).empty());
    EXPECT_EQ(route_of(routed), routed_before);
    EXPECT_TRUE(route_of(unmapped).empty());
    EXPECT_TRUE(route_of(zipi).empty());
    EXPECT_TRUE(route_of(sourceless).empty());
    EXPECT_TRUE(routing().is_consistent()) << routing().consistency_problem();
    // One hit for the bare prefix means that no second terminal was offered to the router; the
    // next check tells which one it was.
    EXPECT_EQ(count_of("ECO: add_connection("), 1u) << debug_text();
    EXPECT_EQ(count_of("ECO: add_connection(src -> added)\n"), 1u) << debug_text();
    EXPECT_EQ(count_of("ECO will re-route 1 connections\n"), 1u) << debug_text();
    EXPECT_EQ(count_of("ECO: Successfully committed routing.\n"), 1u) << debug_text();
    const auto operations = journal_operations();
    EXPECT_NE(std::find(operations.begin(), operations.end(), "FITCC_ENV::indicate_that_atom_netlist_is_modified"),
              operations.end());
}

// The one mapped terminal is already routed, so there are 0 connections to add, yet the run still
// commits and answers true.
TEST_F(TavroEcoReroute, NothingNewCommitsTheEmptyRun) {
    CDB_ATOM_NODE* src = lut("src", 1, 2);
    route_now(src, connect(lut("routed", 1, 5), src, true));
    EXPECT_TRUE(tavro_eco_reroute_new_connections());
    EXPECT_EQ(count_of("ECO will re-route 0 connections\n"), 1u) << debug_text();
    EXPECT_EQ(count_of("ECO: Successfully committed routing.\n"), 1u) << debug_text();
}

// A connection the router cannot make (its load has no site) stops the run with nothing committed.
TEST_F(TavroEcoReroute, AConnectionTheRouterCannotMakeStopsWithNothingCommitted) {
    CDB_ATOM_NODE* src = lut("src", 1, 2);
    CDB_ATOM_NODE* unplaced = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, true);
    unplaced->set_instance_name("unplaced");
    facade.netlist.add_node(unplaced);
    CDB_ATOM_ITERM* added = connect(unplaced, src, true);
    const size_t live_before = routing().live_count();

    EXPECT_INTERNAL_ERROR(tavro_eco_reroute_new_connections(), "eco_ok");

    EXPECT_TRUE(route_of(added).empty());
    // Equal counts also rule out leftover nodes that route_of() would miss, since it starts from
    // the terminal.
    EXPECT_EQ(routing().live_count(), live_before);
    EXPECT_EQ(count_of("ECO: route_all_new_connections did not succeed."), 1u) << debug_text();
    const auto operations = journal_operations();
    EXPECT_EQ(std::find(operations.begin(), operations.end(), "FITCC_ENV::indicate_that_atom_netlist_is_modified"),
              operations.end());
}

TEST_F(TavroEcoReroute, MissingSuiteObjectsStop) {
    const struct {
        const char* name;
        std::function<void()> remove;
        const char* condition;
    } cases[] = {
        {"no current device", [] { DMGR_UTILITY::set_current_device(nullptr); }, "device"},
        {"no chip bundle", [] { DBCM_BUNDLE_SINGLETON::unload_bundle(); }, "bundle"},
        {"a bundle without port maps",
         [this] { DBCM_BUNDLE_SINGLETON::load_bundle(die(), &facade.netlist, nullptr); }, "port_map_db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case takes an object out of the shared state, so the set-up is rebuilt before the
        // next one. facade and port_maps are members of the test object and live through the
        // rebuild.
        TearDown();
        SetUp();
        c.remove();
        EXPECT_INTERNAL_ERROR(tavro_eco_reroute_new_connections(), c.condition);
    }
}

}  // namespace
