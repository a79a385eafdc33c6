// The block-connectivity tree of a die and the loaded bundle.
#include "db/db_cut_dev_dygr_dbcm.h"
#include "ddb/ddb_dbcm.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dygr_layout.h"
#include "ddb/ddb_dygr_route_graph.h"

#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include <memory>
#include <optional>
#include <tuple>

namespace {

TEST(DdbDbcm, TilesAndSitesFormTheInstanceTree) {
    // The die and its place information are raw pointers reached through this device, so the
    // device is held until the test ends.
    const auto device = ddb_create_device(dev_find_part_by_name("KO804-6"));
    const DYGR_DIE_INFO* die = device->get_die_info()->get_dygr_die_info();
    const DYGR_PLACE_INFO* place = die->get_place_info();
    // No earlier test may leave a bundle loaded; the unload at the end keeps that true for the
    // tests that follow.
    EXPECT_EQ(DBCM_BUNDLE_SINGLETON::get_bundle(), nullptr);
    // Two integers lend their addresses in place of a netlist and port maps. The test only
    // compares the netlist pointer it gets back and does not read through it.
    int netlist_stand_in = 0, port_maps_stand_in = 0;
    DBCM_BUNDLE* bundle = DBCM_BUNDLE_SINGLETON::load_bundle(die, reinterpret_cast<CDB_ATOM_NETLIST*>(&netlist_stand_in),
                                                             reinterpret_cast<U2B2_PORT_MAP_DB*>(&port_maps_stand_in));
    ASSERT_EQ(DBCM_BUNDLE_SINGLETON::get_bundle(), bundle);
    const DBCM_DEVICE* dbcm = bundle->get_device();

    const int tile = dbcm->get_top_level_instance_at(1, 1);
    ASSERT_NE(tile, DBCM_TREE::INVALID);
    EXPECT_STREQ(dbcm->get_instance(tile)->get_name().cname(), "LAB_X1_Y1");
    // A tile is a root of the tree, so its parent is DBCM_TREE::INVALID and not some instance for
    // the whole die.
    EXPECT_EQ(dbcm->get_instance(tile)->get_parent_id(), DBCM_TREE::INVALID);

    // Slot 3 of tile (1, 1) is followed through every mapping: from location to place block id,
    // from that to the site's instance id, and from the instance back to its block, slot, name and
    // parent tile.
    const DEV_GID lcell = place->get_location_gid(1, 1, 3);
    const int site = dbcm->get_instance_of_place_block(lcell);
    // The id came from the device but is looked up through the chip, so both have to number
    // instances alike.
    const std::optional<DBCM_INSTANCE> instance = bundle->get_chip()->get_instance(site);
    ASSERT_TRUE(instance);
    EXPECT_STREQ(instance->get_name().cname(), "LCELL_COMB_X1_Y1_Z3");
    EXPECT_EQ(instance->get_parent_id(), tile);
    EXPECT_EQ(instance->get_place_block_gid(), lcell);
    EXPECT_EQ(instance->get_z(), 3);
    EXPECT_EQ(dbcm->find_instance(instance->get_name()), site);

    EXPECT_EQ(dbcm->get_top_level_instance_at(0, 0), DBCM_TREE::INVALID);  // a corner holds no site
    EXPECT_EQ(dbcm->get_top_level_instance_at(-1, 3), DBCM_TREE::INVALID);
    // Ids run from 0 to the count minus one, so the count itself is the first without an instance,
    // and -1 lies just before the range.
    EXPECT_FALSE(dbcm->get_instance(dbcm->get_num_instances()));
    EXPECT_FALSE(dbcm->get_instance(-1));
    EXPECT_EQ(dbcm->get_instance_of_place_block(DEV_ILLEGAL_GLOBAL_ID), DBCM_TREE::INVALID);
    // The text is that of a real tile, but in the wrong namespace, so it finds nothing.
    EXPECT_EQ(dbcm->find_instance(KSYM::use(KSYM_NAMESPACE_NAME, "LAB_X1_Y1")), DBCM_TREE::INVALID);
    // Names are made on request; a name finds its instance, and only a name of this device does.
    const KSYM instances = KSYM::use_namespace("DBCM_INSTANCE");
    EXPECT_EQ(dbcm->find_instance(KSYM::use(instances, "LAB_X1_Y1")), tile);
    // The name of a routing block leads to the same id as its position does, just as a tile's name
    // does.
    EXPECT_EQ(dbcm->find_instance(KSYM::use(instances, "ROUTING_X1_Y1")), dbcm->get_routing_block_at(1, 1));
    // Each name breaks the form or the contents in its own way: a slot on a tile's name, a block
    // type that tile does not hold, a slot or column out of range, a missing row, a row that is no
    // number. Routing blocks carry the first fabric row of their sector, so the block at X1 is
    // found as Y1 and not as Y2.
    for (const char* name : {"LAB_X1_Y2_Z3", "DSP_X1_Y1", "LCELL_COMB_X1_Y1_Z999", "LAB_X1", "LAB_X1_Yq", "LAB_X999_Y1", "ROUTING_X1_Y2"})
        EXPECT_EQ(dbcm->find_instance(KSYM::use(instances, name)), DBCM_TREE::INVALID) << name;
    EXPECT_EQ(bundle->get_atom_netlist(), reinterpret_cast<CDB_ATOM_NETLIST*>(&netlist_stand_in));

    // dbcm was obtained from the bundle, so it is not used after this point.
    DBCM_BUNDLE_SINGLETON::unload_bundle();
    EXPECT_EQ(DBCM_BUNDLE_SINGLETON::get_bundle(), nullptr);
}

// The routing of the fabric tiles of one column within a clock sector's rows forms one top-level
// block, which holds the pulse muxes of all those tiles.
TEST(DdbDbcm, RoutingBlocksHoldTheColumnOfASector) {
    const auto device = ddb_create_device(dev_find_part_by_name("KO804-6"));
    const DYGR_DIE_INFO* die = device->get_die_info()->get_dygr_die_info();
    // This tree is built straight from the die without loading a bundle. The utility below is
    // given its address and is declared later, so it is destroyed first.
    const DBCM_DEVICE dbcm(die);
    const std::unique_ptr<CUT_DEV_DYGR_DBCM_UTIL> util = cut_dev_obtain_dygr_dbcm_util(die, &dbcm);
    // Finds the graph node of one pulse mux by tile and index, turns the node number into a global
    // id and asks which top-level block holds it. Comparing the results for two muxes shows
    // whether they share a block.
    const auto block_of = [&](int x, int y, int index) {
        const int64_t node = die->get_route_info()->get_route_graph(0)->find_node(DYGR_ROUTE_NODE(DEV_ELEMENT_PMUX, x, y, index));
        return util->get_top_level_dbcm_instance_id(dygr_gid_of_node(uint32_t(node)));
    };
    const int block = block_of(1, 1, 0);
    ASSERT_NE(block, DBCM_TREE::INVALID);
    EXPECT_STREQ(dbcm.get_instance(block)->get_name().cname(), "ROUTING_X1_Y1");
    EXPECT_EQ(dbcm.get_instance(block)->get_parent_id(), DBCM_TREE::INVALID);
    // The index within the tile makes no difference to the block.
    EXPECT_EQ(block_of(1, 1, 1), block);
    // The block spans rows, not just one tile: row SECTOR_ROWS - 1 is the last of the first sector
    // and shares the block, while row SECTOR_ROWS opens the next sector and has another. The
    // neighbouring column has its own block too.
    EXPECT_EQ(block_of(1, DYGR_LAYOUT::SECTOR_ROWS - 1, 0), block);
    EXPECT_NE(block_of(1, DYGR_LAYOUT::SECTOR_ROWS, 0), block);
    EXPECT_NE(block_of(2, 1, 0), block);
    size_t pmuxes = 0;
    // Every pulse mux of the die must belong to some block; the comparison adds 1 for each that
    // lies in the block of (1, 1).
    for (DEV_GID gid : DYGR_ROUTE_INFO::gids(die->get_route_info(), DEV_ELEMENT_PMUX)) {
        EXPECT_NE(util->get_top_level_dbcm_instance_id(gid), DBCM_TREE::INVALID);
        pmuxes += util->get_top_level_dbcm_instance_id(gid) == block;
    }
    // More muxes than one tile holds proves that the block gathers several tiles.
    EXPECT_GT(pmuxes, size_t(DYGR_LAYOUT::PMUXES_PER_TILE));
    EXPECT_EQ(util->get_top_level_dbcm_instance_id(DEV_ILLEGAL_GLOBAL_ID), DBCM_TREE::INVALID);
}

// The tree is built on the workers; its ids and records are those of one thread.
TEST(DdbDbcm, TreeIsTheSameOnAnyNumberOfThreads) {
    const auto device = ddb_create_device(dev_find_part_by_name("KO804-6"), 26, 22);
    const DYGR_DIE_INFO* die = device->get_die_info()->get_dygr_die_info();
    const DYGR_PLACE_INFO* place = die->get_place_info();
    std::unique_ptr<DBCM_DEVICE> one, many;
    // An arena of one slot keeps the parallel work on a single thread. execute returns when its
    // function has finished, so both trees are complete before they are compared.
    tbb::task_arena(1).execute([&] { one = std::make_unique<DBCM_DEVICE>(die); });
    tbb::task_arena(4).execute([&] { many = std::make_unique<DBCM_DEVICE>(die); });
    // Equal counts are asserted first because the loop dereferences the optionals of both trees
    // for each id.
    ASSERT_EQ(one->get_num_instances(), many->get_num_instances());
    for (int id = 0; id < one->get_num_instances(); ++id) {
        const DBCM_INSTANCE a = *one->get_instance(id);
        const DBCM_INSTANCE b = *many->get_instance(id);
        // An instance's id is its position in the tree, which makes the numbering itself part of
        // what must not depend on threads.
        ASSERT_EQ(a.get_id(), id);
        ASSERT_EQ(std::tuple(a.get_parent_id(), a.get_element_enum(), a.get_place_block_gid(), a.get_x(), a.get_y(), a.get_z()),
                  std::tuple(b.get_parent_id(), b.get_element_enum(), b.get_place_block_gid(), b.get_x(), b.get_y(), b.get_z()))
            << id;
        ASSERT_EQ(a.get_name(), b.get_name()) << id;
    }
    // Every position is compared, including those without an instance, where both trees have to
    // say INVALID.
    for (int y = 0; y < place->get_num_rows(); ++y)
        for (int x = 0; x < place->get_num_cols(); ++x) {
            ASSERT_EQ(one->get_top_level_instance_at(x, y), many->get_top_level_instance_at(x, y));
            ASSERT_EQ(one->get_routing_block_at(x, y), many->get_routing_block_at(x, y));
        }
    // A place block's site is the instance that names it, under the tile instance where it lies.
    for (DEV_GID gid = 0; gid < place->get_place_blocks().size(); ++gid) {
        // Place block ids count up from 0, so the loop index serves as the id. Each of them must
        // have a site.
        const int site = many->get_instance_of_place_block(gid);
        ASSERT_NE(site, DBCM_TREE::INVALID);
        ASSERT_EQ(one->get_instance_of_place_block(gid), site);
        const DBCM_INSTANCE instance = *many->get_instance(site);
        const DYGR_PLACE_BLOCK& block = *place->get_place_block(gid);
        // Closes the circle for each block: its site names the same block id, has the same slot
        // and hangs under the tile instance found at the block's own coordinates.
        ASSERT_EQ(std::tuple(instance.get_place_block_gid(), instance.get_parent_id(), instance.get_z()),
                  std::tuple(gid, many->get_top_level_instance_at(block.get_x(), block.get_y()), block.get_z()))
            << gid;
    }
}

}  // namespace
