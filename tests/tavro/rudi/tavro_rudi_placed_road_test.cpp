// The blackboxing road on the built-in design "rudi_pr", placed and routed: the preserved
// partitions (top and child A) come from a compile made before, the reduced design is placed and
// routed again, and the finish restores preserved partitions exactly as they were, every atom on a
// site of its own.
#include "tavro_run_reset.h"
#include "tavro_test_run.h"
#include "test_support.h"

#include "ccl/ccl_cfg_ini.h"
#include "comp/comp_khd.h"
#include "db/db_a2c.h"
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_kdb_model.h"
#include "db/db_cdb_routing_model.h"
#include "db/db_u2b2_cdb.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr_route_graph.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_die_size.h"
#include "fitter/fmain/fitter_preserved_sites.h"
#include "fitter/fmain/fitter_fmain_vpr_facade.h"
#include "fitter/route/fitter_route_preserved.h"
#include "project/project_design_database.h"
#include "project/project_preserved_compile.h"
#include "project/project_rudi_pr_design.h"
#include "rudi/tavro_rudi.h"
#include "tavro_rudi_exports.h"
#include "cdb_re_routing_sys.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The design, the device, the facade and the initialisation all take this one family, so they
// cannot disagree.
constexpr DEV_FAMILY_ENUM FAMILY = DEV_FAMILY_HALVIK;

// Returns null for an unknown name. The tests dereference the result directly, so they must ask
// for partitions that the project has registered.
KHD_PARTITION* partition_named(KHD_DESIGN& design, const std::string& name) {
    for (KHD_PARTITION* partition : design.partitions())
        if (partition->get_name() == name) return partition;
    return nullptr;
}

// Reads the DEFAULT state and not the active one, so it yields the full netlist even while the
// partition is reduced. Null if that state has no netlist model.
const CDB_ATOM_NETLIST* default_netlist(const KHD_PARTITION& partition) {
    const KHD_STATE* state = partition.get_state(KHD_PARTITION::DEFAULT);
    const auto* model = dynamic_cast<const CDB_ATOM_KDB_MODEL*>(state->get_kdb_state().get_model("netlist"));
    return model ? model->get_netlist() : nullptr;
}

// Per atom of the partition's own DEFAULT netlist: id, name and location.
using PICTURE = std::vector<std::tuple<uint32_t, std::string, int32_t>>;
// Two pictures are equal only if the atoms also come in the same order. Atoms of child partitions
// are left out, so each partition is compared on its own.
PICTURE picture(const KHD_PARTITION& partition) {
    PICTURE atoms;
    for (const CDB_ATOM_NODE* atom : default_netlist(partition)->cnodes(CDB_TRAVERSE_THIS_NETLIST))
        atoms.emplace_back(atom->get_id(), atom->get_string_hpath(), atom->get_location_index());
    return atoms;
}

// The routing elements (graph nodes) of the routing's wires.
std::set<uint32_t> wire_elements(const CDB_RE_ROUTING& routing) {
    std::set<uint32_t> elements;
    // The filter runs before the conversion, so values that are not wires never reach the graph
    // lookup. Several routing nodes on one graph node count once.
    for (int32_t node : cdb_re_routing_live_node_range(routing))
        if (cdb_re_is_wire_element(routing.nodes[node].value)) elements.insert(dygr_node_of_gid(static_cast<uint32_t>(routing.nodes[node].value)));
    return elements;
}

std::string posted_text() {
    std::string text;
    for (const MSG_RECORD& record : msg_get_default_report()->records()) text += record.text + "\n";
    return text;
}

class TavroRudiPlacedRoad : public testing::Test {
protected:
    // The order matters: the die is sized from the project's netlist, the device is created from
    // that die, and the partitions are registered and precompiled before the environment and the
    // chip bundle are set up on the same netlist.
    void SetUp() override {
        cfg_set_on("debug_msg");
        project = project_build_rudi_pr_design(FAMILY);
        // The die the host gives the design.
        const DEV_PART_ENUM part = dev_default_part_of_family(FAMILY);
        const DEV_DEVICE_INFO* info = dev_device_info(dev_part_info(part)->device);
        const DIE_SIZE die = die_size_for_design(*project->netlist, {info->width, info->height});
        DMGR_UTILITY::set_current_device(ddb_create_device(part, die.width, die.height));
        A2C_INTERFACE::get_or_create_instance();
        design = create_design_at_snapshot("placed");
        std::string error;
        ASSERT_TRUE(project_register_partitions(*project, *design, error)) << error;
        partition_named(*design, "child_a")->get_instance_name()->set_option(1919, "AUTO");
        ASSERT_EQ(project_precompile_preserved_partitions(*project, *design), "");
        facade.set_device_family(FAMILY);
        facade.set_atom_netlist(project->netlist.get());
        env = std::make_unique<FITCC_ENV>(&facade, 0, nullptr);
        load_chip_bundle(project->netlist.get(), &port_maps);
    }
    void TearDown() override {
        // The run is shut down while the environment and the netlists still exist, and the
        // netlists are detached from the design before the global state is reset.
        tavro_rudi_shutdown();
        env.reset();
        // Null if SetUp stopped before the design was created.
        if (design) project_detach_partition_netlists(*project, *design);
        tavro_close_run_and_reset_state();
        // This flag is static and would otherwise carry over into the next test.
        CDB_ATOM_NODE::set_id_manipulation_forbidden(false);
    }

    std::unique_ptr<PROJECT_DESIGN> project;
    // Not owned here, and null until SetUp has created it.
    KHD_DESIGN* design = nullptr;
    TEST_CMP_FACADE facade;
    // Built with the address of the facade. Declared after it, so it is also destroyed before it.
    std::unique_ptr<FITCC_ENV> env;
    U2B2_PORT_MAP_DB port_maps;
};

// The full path: picture the preserved partitions, reduce, place and route the reduced design,
// finish, and compare. Root and child_a must match exactly, while child_b is compiled anew and
// just has to be placed.
TEST_F(TavroRudiPlacedRoad, FinishRestoresThePreservedPartitionsWithEveryAtomOnItsOwnSite) {
    KHD_PARTITION* top = partition_named(*design, "root");
    KHD_PARTITION* child_a = partition_named(*design, "child_a");
    KHD_PARTITION* child_b = partition_named(*design, "child_b");
    const std::map<std::string, PICTURE> before = {{"root", picture(*top)}, {"child_a", picture(*child_a)}};

    ASSERT_TRUE(tavro_rudi_initialize(KHD_SNAPSHOT::PLACED, false, false, FAMILY));
    ASSERT_EQ(*child_a->get_active_state(), KHD_PARTITION::RUDI_DEPOPULATED);
    ASSERT_LT(child_a->get_netlist()->size(), default_netlist(*child_a)->size());
    // The sites of the atoms the reduction hides stay theirs while the reduced design is placed.
    std::set<uint32_t> visible;
    // Walks the whole hierarchy from the top, so atoms kept inside the reduced child_a count as
    // visible too.
    for (const CDB_ATOM_NODE* atom : top->get_netlist()->cnodes(CDB_TRAVERSE_HIERARCHY)) visible.insert(atom->get_id());
    std::set<int32_t> hidden_sites;
    for (const CDB_ATOM_NODE* atom : default_netlist(*child_a)->cnodes(CDB_TRAVERSE_THIS_NETLIST))
        if (!visible.count(atom->get_id()) && atom->get_location_index() >= 0) hidden_sites.insert(atom->get_location_index());
    // Without hidden sites the comparison below would hold trivially and prove nothing.
    EXPECT_FALSE(hidden_sites.empty());
    const std::vector<int32_t> reserved = placement_sites_of_hidden_preserved_atoms(*top->get_netlist());
    // Compared as sets, so neither the order nor repeated entries in the reserved list matter.
    EXPECT_EQ(std::set<int32_t>(reserved.begin(), reserved.end()), hidden_sites);
    FMAIN_VPR20K_FACADE engines;
    ASSERT_TRUE(engines.run_vpr(true)) << debug_text();
    ASSERT_TRUE(engines.run_vpr(false)) << posted_text();

    // Finish reads the snapshot name to decide whether the run ends, so the name is set directly
    // and no real snapshot is taken.
    design->get_state()->get_kdb_state().get_current_snapshot().m_name = "final";
    tavro_rudi_finish();
    EXPECT_FALSE(tavro_rudi_is_active());
    EXPECT_EQ(*child_a->get_active_state(), KHD_PARTITION::DEFAULT);
    const std::map<std::string, PICTURE> after = {{"root", picture(*top)}, {"child_a", picture(*child_a)}};
    EXPECT_EQ(after, before);
    EXPECT_NE(debug_text().find("RUDI post restore legality is passing"), std::string::npos) << debug_text();

    std::set<int32_t> sites;
    for (const CDB_ATOM_NODE* atom : top->get_netlist()->cnodes(CDB_TRAVERSE_HIERARCHY)) {
        if (atom->get_location_index() < 0) continue;
        // The insertion reports false for a site already in the set. Two atoms at site 40 would
        // fail on the second one, for example a new child_b atom placed where a restored child_a
        // atom belongs.
        EXPECT_TRUE(sites.insert(atom->get_location_index()).second) << atom->get_string_hpath();
    }
    for (const CDB_ATOM_NODE* atom : child_b->get_netlist()->cnodes(CDB_TRAVERSE_THIS_NETLIST))
        if (atom->is_lcell() || atom->is_ff()) {
            // Only logic cells and flip-flops of child_b are checked, and only for having a site;
            // which site it is may change with each placement.
            EXPECT_GE(atom->get_location_index(), 0) << atom->get_string_hpath();
        }
}

// The finish brings child A's whole share back: what of it the reduced design's routing lacks (the
// hidden atoms' nets and the paths from kept registers to hidden logic) must be held against the
// route of the reduced design, or a net routed there shares it once the share is back.
TEST_F(TavroRudiPlacedRoad, TheRouteHoldsEveryElementOfThePreservedShareTheReducedRoutingLacks) {
    KHD_PARTITION* top = partition_named(*design, "root");
    // Taken from the DEFAULT state, which initialisation keeps, so the share can still be read
    // after the reduction.
    const KHD_STATE* preserved = partition_named(*design, "child_a")->get_state(KHD_PARTITION::DEFAULT);
    const auto* share = dynamic_cast<const CDB_ROUTING_MODEL*>(preserved->get_kdb_state().get_model("routing"));
    ASSERT_TRUE(share && share->get_routing());
    ASSERT_TRUE(tavro_rudi_initialize(KHD_SNAPSHOT::PLACED, false, false, FAMILY));
    const std::set<uint32_t> reduced = wire_elements(*env->get_chip_db_entry()->get_routing());
    std::vector<uint32_t> missing;
    // Walking a std::set gives ascending elements, so the list is already sorted for the
    // comparison at the end. With a share of 4, 7 and 9 and a reduced routing that holds 4, the
    // missing ones are 7 and 9.
    for (uint32_t element : wire_elements(*share->get_routing()))
        if (!reduced.count(element)) missing.push_back(element);
    ASSERT_FALSE(missing.empty());
    const std::vector<uint32_t> held = route_elements_of_hidden_preserved_nets(*top->get_netlist());
    // std::includes needs both ranges sorted, so the held elements must come back in ascending
    // order. Holding more than the missing ones is accepted; leaving one out is not.
    EXPECT_TRUE(std::includes(held.begin(), held.end(), missing.begin(), missing.end()));
}

}  // namespace
