// Network-on-chip initiators on the family's NoC sites: placed there, driving through the site's
// NOCOUT drivers, a register on the zipi site in front of a driver, and the full route keeping
// the routing of registers the retimer must not touch.
#include "ccl/ccl_ksym.h"
#include "db/db_a2c.h"
#include "db/db_cdb_mgr.h"
#include "db/db_cdb_re_modifier.h"
#include "fitter/fmain/fitter_placement_rules.h"
#include "fitter/fmain/fitter_placer.h"
#include "fitter/hydra/fitter_hydra_incremental_router.h"
#include "fitter/route/fitter_route_chip.h"
#include "fitter/route/fitter_route_segments.h"
#include "fitter/route/fitter_route_terminals.h"
#include "fitter_route_fixture.h"
#include "project/project_noc_design.h"

#include <map>
#include <string>
#include <vector>

namespace {

// These tests check how network-on-chip connections are placed and routed, reading the result back
// from the chip's routing trees. Each starts from the design that SetUp places and fully routes.
// Two of them then move interface registers onto new sites with the incremental router, which
// edits that same routing. The last runs the full route again over the edited trees and compares
// each source's elements before and after.
constexpr int NOCOUT_FIRST_SUBLOCATION = 89;

class FitterNocRouting : public ROUTE_DEVICE_FIXTURE {
protected:
    void SetUp() override {
        // The device has to be made current first, because the next line takes the routing graph
        // from the current device.
        DMGR_UTILITY::set_current_device(ddb_create_device(dev_default_part_of_family(DEV_FAMILY_OBDANA)));
        device = ROUTE_DEVICE::of_current_device();
        design = project_build_noc_design(PROJECT_NOC_BASE_FAMILY);
        chip = std::make_unique<CDB_CHIP_DB_ENTRY>(PROJECT_NOC_BASE_FAMILY);
        chip->set_atom_netlist(design->netlist.get());
        PLACER placer(device, *design->netlist);
        // A fatal failure here or on the route below skips the test body, so each test can rely on
        // a placed and legally routed chip.
        ASSERT_TRUE(placer.place()) << placer.problem();
        ASSERT_TRUE(route_chip(*chip, "test", false).legal);
    }
    void TearDown() override {
        // The lock test stores atom metadata in this shared instance, so it is dropped here to
        // keep it from reaching the next test.
        A2C_INTERFACE::destroy_instance();
        ROUTE_DEVICE_FIXTURE::TearDown();
    }

    CDB_ATOM_NODE* find(const std::string& name) const {
        for (CDB_ATOM_NODE* atom : design->netlist->nodes(CDB_TRAVERSE_HIERARCHY))
            if (atom->get_instance_name() == name) return atom;
        // A non-fatal failure is recorded because the ASSERT macros cannot be used in a function
        // that returns a value.
        ADD_FAILURE() << "no atom " << name;
        return nullptr;
    }
    CDB_ATOM_NODE* interface_register(int k) const { return find("noc_module|zipi_" + std::to_string(k)); }
    CDB_RE_ROUTING& routing() const { return *chip->get_routing(); }

    // The routing element below the output terminal's root.
    uint32_t first_element(const CDB_ATOM_OTERM* oterm) const {
        // The terminal needs an entry in the table, and only its first root is looked at.
        const int32_t root = routing().term_table.find(oterm)->value.front();
        return dygr_node_of_gid(routing().node_wire_gid(routing().first_child_node(root)));
    }
    bool is_nocout(uint32_t node, int k) const {
        const DYGR_ROUTE_ELEMENT& e = device->element(node);
        // Data output k belongs to index 89 + k, so k = 3 must be driven by index 92.
        return e.get_element_enum() == DEV_ELEMENT_NOC_DRIVER && e.get_index() == NOCOUT_FIRST_SUBLOCATION + k;
    }

    // Moves the interface register k onto the zipi site in front of its NOCOUT driver through
    // the incremental router, its output's route no faster than the minimum, commits, and cuts
    // its output tree loose from its data input.
    void route_onto_driver_site(int k, int32_t output_min_delay = 0) {
        CDB_ATOM_NODE* reg = interface_register(k);
        // The register gives up its old location here and has none until the router has chosen a
        // site.
        reg->set_location_index(-1);
        reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
        CDB_ATOM_OTERM* driver = reg->get_input_term_by_type(DB_PORT_D)->get_source(CDB_TRAVERSE_HIERARCHY);
        HYDRA::INCREMENTAL_ROUTER router(&routing(), &device->graph(), "test", {}, {});
        // Each sink of the register gets one connection with two legs, from the driver to the data
        // input and on to the sink. The first leg may take 0 to 100, the second at least
        // output_min_delay with no upper bound.
        for (CDB_ATOM_ITERM* sink : reg->get_output_term_by_type(DB_OPORT_REGOUT)->fanout(CDB_TRAVERSE_HIERARCHY))
            ASSERT_TRUE(router.add_connection(driver, {{reg->get_input_term_by_type(DB_PORT_D)}, {sink}}, {{0, 100}, {output_min_delay, HYDRA::NO_DELAY_BOUND}}, 0.6f, ~0u));
        const HYDRA::IR_RESULT result = router.route_all_new_connections({});
        ASSERT_TRUE(result.routing_succeeded());
        // One sink is enough to ask about, since the register can sit in one place only, and one
        // register on the way means one site.
        CDB_ATOM_ITERM* sink = *reg->get_output_term_by_type(DB_OPORT_REGOUT)->fanout(CDB_TRAVERSE_HIERARCHY).begin();
        const std::vector<int32_t> sites = result.get_zipi_placements(driver, sink);
        ASSERT_EQ(sites.size(), 1u);
        reg->set_location_index(sites[0]);
        ASSERT_TRUE(router.commit(result, &routing()));
        // Until this split the output hangs below the data input in the driver's tree. Afterwards
        // the output terminal has a root of its own, which first_element depends on.
        CDB_RE_ROUTING_MODIFIER(&routing(), "test").split_at_all_routing_registers();
    }

    // Each segment's elements by its source.
    std::map<const CDB_ATOM_OTERM*, std::vector<uint32_t>> elements_by_source() const {
        std::map<const CDB_ATOM_OTERM*, std::vector<uint32_t>> found;
        // A source with several segments gets their elements appended in reading order, so
        // comparing two of these maps also compares order.
        for (const ROUTE_SEGMENT& segment : read_route_segments(routing()))
            for (const ROUTE_TREE_NODE& node : segment.elements) found[segment.source].push_back(node.node);
        return found;
    }

    std::unique_ptr<PROJECT_DESIGN> design;
    // Declared after design, so it is destroyed first, while the netlist it points to still
    // exists.
    std::unique_ptr<CDB_CHIP_DB_ENTRY> chip;
};

TEST_F(FitterNocRouting, AnInitiatorSitsOnANocSiteAndDrivesThroughItsNocoutDrivers) {
    const CDB_ATOM_NODE* iniu = find("noc_module|iniu");
    EXPECT_EQ(placement_site_kind(iniu), DEV_ELEMENT_NOC_INIU);
    const DYGR_PLACE_BLOCK* block = device->place_info().get_place_block(DEV_GID(iniu->get_location_index()));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->get_element_enum(), DEV_ELEMENT_NOC_INIU);
    for (int k = 0; k < 4; ++k) {
        const CDB_ATOM_OTERM* dout = iniu->get_output_term_by_type(DB_OPORT_RAM_DATA_OUT, uint16_t(k));
        const auto source = route_source_node(*device, dout);
        ASSERT_TRUE(source) << k;
        EXPECT_EQ(device->element(source->node).get_element_enum(), DEV_ELEMENT_NOC_DRIVER_SITE) << k;
        // With exactly one fanout, checking the front one below covers everything the site drives.
        ASSERT_EQ(device->fanouts(source->node).size(), 1u) << "the site drives only its driver";
        EXPECT_TRUE(is_nocout(device->fanouts(source->node).front(), k)) << k;
        const std::vector<uint32_t> path = elements_by_source().at(dout);
        ASSERT_GE(path.size(), 2u) << k;
        EXPECT_EQ(path[0], source->node) << k;
        EXPECT_TRUE(is_nocout(path[1], k)) << k;
    }
    EXPECT_TRUE(placement_violations(*device, *design->netlist, {}).empty());
}

TEST_F(FitterNocRouting, ARegisterOnTheSiteInFrontOfADriverStartsItsOutputTreeAtThatDriver) {
    route_onto_driver_site(0);
    const CDB_ATOM_NODE* reg = interface_register(0);
    const auto site = route_node_of_location(*device, reg->get_location_index());
    ASSERT_TRUE(site);
    EXPECT_EQ(device->element(*site).get_element_enum(), DEV_ELEMENT_NOC_DRIVER_SITE);
    // The site itself belongs to the path into the register, so the output tree has to begin one
    // element later, at index 89.
    EXPECT_TRUE(is_nocout(first_element(reg->get_output_term_by_type(DB_OPORT_REGOUT)), 0));
    EXPECT_TRUE(routing().is_consistent()) << routing().consistency_problem();
}

TEST_F(FitterNocRouting, TheFullRouteKeepsALockedRegistersValidTreesAndReroutesAnUnlockedOnes) {
    // Both registers' outputs take detours that a full route, which has no minimum to meet, would
    // not take again.
    constexpr int32_t DETOUR_PS = 1500;
    // Both registers get the same minimum of 1500 on their output leg, so the lock is the only
    // intended difference between them.
    route_onto_driver_site(1, DETOUR_PS);
    route_onto_driver_site(2, DETOUR_PS);
    CDB_ATOM_NODE* locked = interface_register(1);
    CDB_ATOM_NODE* unlocked = interface_register(2);
    A2C_INTERFACE::get_or_create_instance()->set_atom_metadata(locked, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "RETIMER_NO_TOUCH"),
                                                               KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "LOCKED"));
    const CDB_ATOM_OTERM* locked_out = locked->get_output_term_by_type(DB_OPORT_REGOUT);
    // This is the output terminal that feeds the locked register, so the tree leading into the
    // register is compared as well.
    const CDB_ATOM_OTERM* locked_in = locked->get_input_term_by_type(DB_PORT_D)->get_source(CDB_TRAVERSE_HIERARCHY);
    const auto before = elements_by_source();
    const CDB_ATOM_OTERM* unlocked_out = unlocked->get_output_term_by_type(DB_OPORT_REGOUT);

    // The last argument does not ask for valid routing to be kept, so the locked trees must
    // survive because of the lock.
    ASSERT_TRUE(route_chip(*chip, "test", false).legal);
    const auto after = elements_by_source();
    EXPECT_EQ(after.at(locked_out), before.at(locked_out));
    EXPECT_EQ(after.at(locked_in), before.at(locked_in));
    EXPECT_NE(after.at(unlocked_out), before.at(unlocked_out)) << "the unlocked register's output is routed anew";
    EXPECT_TRUE(is_nocout(first_element(locked_out), 1));
}

}  // namespace
