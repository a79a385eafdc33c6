// The placement database over a generated die.
#include "db/db_cdb_atom.h"
#include "db/db_cdb_atom_factory.h"
#include "db/db_place_db.h"
#include "ddb/ddb_dygr_generator.h"
#include "stand_in/stand_in_journal.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Runs the placement database over a small generated die with one flip-flop atom. The fixture
// resets the process-wide PLACE_DB around each test and looks up one routing node that is a zipi
// site and one that is not. A test then calls init with the die and the netlist, places the atom,
// and calls update before reading the new count. A location index names either a place block or,
// as a value below -1, a routing node; -1 means no location.
struct DbPlaceDb : ::testing::Test {
    DbPlaceDb() {
        PLACE_DB::reset();
        journal_clear();
        reg->set_instance_name("reg");
        netlist.add_node(reg);
        const DYGR_ROUTE_GRAPH* graph = route_info()->get_route_graph(0);
        // Stops at the first zipi site. If the die had none, zipi_gid would keep the illegal id,
        // which the placing test asserts against.
        for (uint32_t node = 0; node < graph->get_num_elements() && zipi_gid == DEV_ILLEGAL_GLOBAL_ID; ++node)
            if (route_info()->is_zipi_site(dygr_gid_of_node(node))) zipi_gid = dygr_gid_of_node(node);
        for (uint32_t node = 0; node < graph->get_num_elements() && plain_wire == DEV_ILLEGAL_GLOBAL_ID; ++node)
            if (!route_info()->is_zipi_site(dygr_gid_of_node(node))) plain_wire = dygr_gid_of_node(node);
    }
    // The destructor body runs before the members are destroyed, so PLACE_DB is reset while the
    // die and the netlist it was given still exist.
    ~DbPlaceDb() override { PLACE_DB::reset(); }
    const DYGR_PLACE_INFO* place_info() const { return die.die->get_place_info(); }
    const DYGR_ROUTE_INFO* route_info() const { return die.die->get_route_info(); }

    // Members are ready before the constructor body runs, which is why that body can already
    // search the die and name the atom.
    DDB_GENERATED_DIE die = ddb_generate_die(DDB_DIE_SPEC{.width = 6, .height = 5});
    CDB_ATOM_NETLIST netlist{"top"};
    CDB_ATOM_NODE* reg = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_FF, true);
    DEV_GID zipi_gid = DEV_ILLEGAL_GLOBAL_ID;
    DEV_GID plain_wire = DEV_ILLEGAL_GLOBAL_ID;
};

TEST_F(DbPlaceDb, InitialisedFromInitToResetAndAgainByUpdate) {
    EXPECT_FALSE(PLACE_DB::is_initted());
    EXPECT_EQ(PLACE_DB::get(), nullptr);
    PLACE_DB* db = PLACE_DB::init(place_info(), route_info(), &netlist);
    EXPECT_TRUE(PLACE_DB::is_initted());
    EXPECT_EQ(PLACE_DB::get(), db);
    // The reset ends the initialised state but the object stays reachable through get, and update
    // on that same object initialises it again.
    PLACE_DB::reset();
    EXPECT_FALSE(PLACE_DB::is_initted());
    EXPECT_EQ(PLACE_DB::get(), db);
    db->update(true);
    EXPECT_TRUE(PLACE_DB::is_initted());
}

TEST_F(DbPlaceDb, TilesAndSubLocationsOfLocationIndexes) {
    PLACE_DB* db = PLACE_DB::init(place_info(), route_info(), &netlist);
    const auto blocks = place_info()->get_place_blocks();
    // A block with z above 0 is needed, as otherwise a sub-location that is wrongly 0 could go
    // unnoticed.
    const auto second_in_tile = std::find_if(blocks.begin(), blocks.end(), [](const DYGR_PLACE_BLOCK& b) { return b.get_z() > 0; });
    ASSERT_NE(second_in_tile, blocks.end());
    const DYGR_ROUTE_ELEMENT* zipi = route_info()->get_route_element(zipi_gid);
    ASSERT_NE(zipi, nullptr);
    // A block reports its own tile and z, and a routing node its tile with sub-location 0. The
    // last two rows step just outside the block indexes, to -1 and to the block count, and get -1
    // throughout.
    const struct {
        int location;
        DYGR_XY xy;
        int sub_location;
    } cases[] = {
        {int(blocks[3].get_gid()), {blocks[3].get_x(), blocks[3].get_y()}, blocks[3].get_z()},
        {int(second_in_tile->get_gid()), {second_in_tile->get_x(), second_in_tile->get_y()}, second_in_tile->get_z()},
        {int(zipi_gid), {zipi->get_x(), zipi->get_y()}, 0},
        {-1, {-1, -1}, -1},
        {int(blocks.size()), {-1, -1}, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(db->get_xy_from_gid(c.location), c.xy) << c.location;
        EXPECT_EQ(db->get_sub_location_from_gid(c.location), c.sub_location) << c.location;
    }
}

TEST_F(DbPlaceDb, PlacingSetsTheLocationAndTheCountFollows) {
    ASSERT_NE(zipi_gid, DEV_ILLEGAL_GLOBAL_ID);
    ASSERT_NE(plain_wire, DEV_ILLEGAL_GLOBAL_ID);
    PLACE_DB* db = PLACE_DB::init(place_info(), route_info(), &netlist);
    EXPECT_EQ(db->get_num_placed_atoms(), 0u);

    // A refused placement must leave the atom as it was, still at -1.
    EXPECT_FALSE(db->place_atom(reg, int(plain_wire), ~0u, true));  // not a zipi site
    EXPECT_EQ(reg->get_location_index(), -1);
    EXPECT_FALSE(db->place_atom(nullptr, int(zipi_gid), ~0u, true));
    // Passing ~0u leaves the element to be worked out from the location, as the check against the
    // route info shows; an explicit element, such as 643 below, is stored as given.
    ASSERT_TRUE(db->place_atom(reg, int(zipi_gid), ~0u, true));
    EXPECT_EQ(reg->get_location_index(), int(zipi_gid));
    // Converted to int, a routing node's id is below -1, so it cannot be confused with an atom
    // that has no place.
    EXPECT_LT(reg->get_location_index(), -1);
    EXPECT_EQ(reg->get_location_element(), uint32_t(route_info()->get_dev_element_from_gid(zipi_gid)));

    db->update(true);
    EXPECT_EQ(db->get_num_placed_atoms(), 1u);
    // update also records the count it reached in the journal, as text.
    EXPECT_EQ(journal_entries().back(), (JOURNAL_ENTRY{"PLACE_DB::update", "1"}));

    const DYGR_PLACE_BLOCK& block = place_info()->get_place_blocks()[0];
    // The atom is moved straight from the routing node to a block, without being taken off first.
    ASSERT_TRUE(db->place_atom(reg, int(block.get_gid()), 643, false));
    EXPECT_EQ(reg->get_location_element(), 643u);
}

}  // namespace
