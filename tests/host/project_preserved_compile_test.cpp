// The earlier compile the host makes for preserved partitions: only their atoms keep its placement.
#include "comp/comp_khd.h"
#include "db/db_cdb_atom.h"
#include "db/db_hdb_namespace.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"
#include "fitter/fmain/fitter_die_size.h"
#include "fitter/fmain/fitter_placement_rules.h"
#include "fitter/route/fitter_route_device.h"
#include "project/project_design_database.h"
#include "project/project_preserved_compile.h"
#include "project/project_tbff_design.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr int FAMILY = 29;

// The tbff design's preserved partition "frozen" beside a top compiled afresh, whose input
// registers the compile packs into their I/O cells only later: a location the earlier compile gave
// them would lock them outside those cells. The frozen zipi register takes the site its location
// assignment gives, where the compile keeps it.
TEST(ProjectPreservedCompile, OnlyThePreservedPartitionsKeepTheEarlierPlacement) {
    const std::unique_ptr<PROJECT_DESIGN> project = project_build_tbff_design(FAMILY);
    const DEV_PART_ENUM part = dev_default_part_of_family(static_cast<DEV_FAMILY_ENUM>(FAMILY));
    const DEV_DEVICE_INFO* info = dev_device_info(dev_part_info(part)->device);
    const DIE_SIZE die = die_size_for_design(*project->netlist, {info->width, info->height});
    DMGR_UTILITY::set_current_device(ddb_create_device(part, die.width, die.height));
    KHD_DESIGN* design = KHD_ROOT::get()->create_design("");
    std::string error;
    ASSERT_TRUE(project_register_partitions(*project, *design, error)) << error;
    HDB_NAMESPACE& names = design->get_namespace();
    HDB_INSTANCE_NAME* frozen_name = names.get_or_create_instance_name(nullptr, "frozen");
    HDB_INSTANCE_NAME* zipi_name = names.get_or_create_instance_name(frozen_name, "frozen_zipi");
    ASSERT_TRUE(zipi_name->set_option(ACF_LOCATION, "X5_Y3_N1"));

    ASSERT_EQ(project_precompile_preserved_partitions(*project, *design), "");
    CDB_ATOM_NETLIST* frozen = project->partitions.back().netlist;
    ASSERT_TRUE(project->partitions.back().preserved);
    for (const CDB_ATOM_NODE* atom : project->netlist->cnodes(CDB_TRAVERSE_HIERARCHY)) {
        if (atom->get_parent_netlist() != frozen) {
            EXPECT_EQ(atom->get_location_index(), -1) << atom->get_string_hpath();
        } else if (atom->is_lcell() || atom->is_ff()) {
            EXPECT_NE(atom->get_location_index(), -1) << atom->get_string_hpath();
        }
    }
    const std::shared_ptr<const ROUTE_DEVICE> device = ROUTE_DEVICE::of_current_device();
    const CDB_ATOM_NODE* zipi = nullptr;
    for (const CDB_ATOM_NODE* atom : frozen->cnodes(CDB_TRAVERSE_THIS_NETLIST))
        if (atom->get_instance_name() == "frozen_zipi") zipi = atom;
    ASSERT_NE(zipi, nullptr);
    EXPECT_EQ(placement_tile(*device, zipi->get_location_index()), (DYGR_XY{5, 3}));
    EXPECT_EQ(placement_sub_location(*device, zipi->get_location_index()), 1);
    project_detach_partition_netlists(*project, *design);
}

}  // namespace
