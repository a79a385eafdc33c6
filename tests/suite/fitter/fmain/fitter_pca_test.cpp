// The placement check: core atoms placed, inside the grid and within the core sites of each tile.
#include "db/db_cdb_atom_factory.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fmain/fitter_pca.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

// Checks the placement check in its three steps: counting core sites per tile from a generated 12
// by 10 device, gathering the core atoms of a netlist into a map from atom id to tile, and judging
// that map against the counts. Hand-made maps test the judging alone, while small netlists test
// the gathering and then feed its result to the same check. The tests share the device and the
// counts made from it, and use the first tile with a logic cell as the known good place.
class FitterPca : public testing::Test {
protected:
    // The members below are initialised from this one, in the order of declaration, so it has to
    // stay first.
    const std::shared_ptr<DEV_DEVICE> device = ddb_create_device(dev_find_part_by_name("KO804-6"), 12, 10);
    const DYGR_PLACE_INFO& place = *device->get_die_info()->get_dygr_die_info()->get_place_info();
    const PCA::KI::DEVICE_DATA_PTR data = PCA::KI::create_device(device.get());

    // A tile of cells and registers, and one core site of it.
    const DYGR_PLACE_BLOCK& lab_site() const {
        for (const DYGR_PLACE_BLOCK& block : place.get_place_blocks())
            if (block.get_element_enum() == DEV_ELEMENT_LCELL_COMB) return block;
        throw std::logic_error("no LAB");
    }
};

TEST_F(FitterPca, DeviceDataCountsTheCoreSitesOfEachTile) {
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->nx(), 12);
    EXPECT_EQ(data->ny(), 10);
    const DYGR_PLACE_BLOCK& lab = lab_site();
    int sites = 0;
    for (DEV_GID gid : place.get_place_block_gids(lab.get_x(), lab.get_y())) {
        const DEV_ELEMENT_ENUM kind = place.get_place_block(gid)->get_element_enum();
        // The comparison adds 1 for a site of one of the three core kinds and 0 for any other,
        // giving the count expected of the device data.
        sites += kind == DEV_ELEMENT_LCELL_COMB || kind == DEV_ELEMENT_FF || kind == DEV_ELEMENT_LUTRAM;
    }
    EXPECT_EQ(data->core_sites(lab.get_x(), lab.get_y()), sites);
    EXPECT_EQ(PCA::KI::create_device(nullptr), nullptr);
}

TEST_F(FitterPca, CheckFailsOnUnplacedOutsideOrCrowdedAtoms) {
    const DYGR_PLACE_BLOCK& lab = lab_site();
    const FIT::POINT tile{short(lab.get_x()), short(lab.get_y())};
    const int capacity = data->core_sites(tile.x, tile.y);
    struct CASE {
        const char* name;
        int atoms_in_tile;
        FIT::POINT extra;
        bool passes;
    };
    // The extra atom comes on top of the atoms in the tile: capacity plus one is one too many, and
    // capacity minus one plus one just fits. Column 12 is the first one outside, as columns run
    // from 0 to 11.
    const CASE cases[] = {
        {"one atom more than the tile has sites", capacity, tile, false},
        {"as many atoms as the tile has sites", capacity - 1, tile, true},
        {"unplaced atom", 1, {FIT::UNPLACED, FIT::UNPLACED}, false},
        {"atom right of the grid", 1, {12, 0}, false},
        {"atom below the grid", 1, {0, -1}, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        PCA::CORE_PLACEMENT placement;
        unsigned id = 0;
        for (int i = 0; i < c.atoms_in_tile; ++i) placement[id++] = tile;
        placement[id] = c.extra;
        EXPECT_EQ(PCA::run_pca(data.get(), placement), c.passes);
    }
    // Without device data the check fails even for an empty placement, which has no atom at fault.
    EXPECT_FALSE(PCA::run_pca(nullptr, {}));
}

TEST_F(FitterPca, GatheringTakesTheCoreAtomsOnly) {
    CDB_ATOM_NETLIST netlist("top");
    auto add = [&netlist](CDB_ATOM_TYPE type, int32_t location) {
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(type, true);
        atom->set_location_index(location);
        netlist.add_node(atom);
        return atom;
    };
    const DYGR_PLACE_BLOCK& lab = lab_site();
    const CDB_ATOM_NODE* lut = add(CDB_ATOM_TYPE_LCELL_COMB, int32_t(lab.get_gid()));
    const CDB_ATOM_NODE* unplaced = add(CDB_ATOM_TYPE_FF, -1);
    add(CDB_ATOM_TYPE_IO_PAD, -1);
    // This location is made from a routing node and not from a place block, so the register takes
    // up no core site and must not be counted against a tile.
    CDB_ATOM_NODE* zipi = add(CDB_ATOM_TYPE_FF, int32_t(dygr_gid_of_node(7)));
    zipi->add_setting(CDB_SETTING_REGISTER_ZIPI);
    CDB_ATOM_NODE* early_zipi = add(CDB_ATOM_TYPE_FF, -1);
    early_zipi->add_setting(CDB_SETTING_REGISTER_ZIPI);
    // Early coordinates do not bring a zipi register into the gathered placement, even though they
    // lie in a valid tile.
    early_zipi->set_eplace_coordinates(float(lab.get_x()), float(lab.get_y()));

    PCA::CORE_PLACEMENT placement = PCA::KI::gather_core_placement(&netlist, device.get());
    EXPECT_EQ(placement.size(), 2u)
        << "the pad is periphery, one zipi register sits in the routing and the other has no site yet";
    EXPECT_EQ(placement[lut->get_id()], (FIT::POINT{short(lab.get_x()), short(lab.get_y())}));
    EXPECT_EQ(placement[unplaced->get_id()], (FIT::POINT{FIT::UNPLACED, FIT::UNPLACED}));
    // The unplaced register was gathered and not dropped, so the check can fail because of it.
    EXPECT_FALSE(PCA::run_pca(data.get(), placement));
}

TEST_F(FitterPca, AnAtomWithoutASiteSitsInTheTileOfItsEarlyPlacement) {
    const DYGR_PLACE_BLOCK& lab = lab_site();
    const FIT::POINT site_tile{short(lab.get_x()), short(lab.get_y())}, unplaced{FIT::UNPLACED, FIT::UNPLACED};
    constexpr float NONE = -2.0f;  // no early placement on the atom
    struct CASE {
        const char* name;
        bool on_site;
        float x, y;
        FIT::POINT expected;
    };
    // The fraction 0.75 tells truncating from rounding: rounding would move the atom to the next
    // row.
    const float in_x = float(lab.get_x()) + 0.5f, in_y = float(lab.get_y()) + 0.75f;  // inside the LAB's tile
    // In the second case the early x lies one tile to the right, so the site tile can only come
    // from the site. In the last, 1.0e6 does not fit the short coordinate and x becomes unplaced,
    // while y keeps its 1; the FLT_MAX case gives up both.
    const CASE cases[] = {
        {"early placement only: its tile", false, in_x, in_y, site_tile},
        {"a site wins over the early placement", true, in_x + 1.0f, in_y, site_tile},
        {"unplaced early placement", false, FLT_MAX, 1.0f, unplaced},
        {"neither", false, NONE, NONE, unplaced},
        {"early placement beyond the coordinates' range", false, 1.0e6f, 1.0f, {FIT::UNPLACED, 1}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        CDB_ATOM_NETLIST netlist("top");
        CDB_ATOM_NODE* atom = CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_LCELL_COMB, true);
        atom->set_location_index(c.on_site ? int32_t(lab.get_gid()) : -1);
        // Skipping the call leaves the atom with no early placement at all, which is a different
        // case from one set to FLT_MAX.
        if (c.x != NONE) atom->set_eplace_coordinates(c.x, c.y);
        netlist.add_node(atom);
        PCA::CORE_PLACEMENT placement = PCA::KI::gather_core_placement(&netlist, device.get());
        EXPECT_EQ(placement[atom->get_id()], c.expected);
        EXPECT_EQ(PCA::run_pca(data.get(), placement), c.expected == site_tile);
    }
}

}  // namespace
