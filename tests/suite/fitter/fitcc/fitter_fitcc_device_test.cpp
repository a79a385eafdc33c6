// The fitter's device view over the current die, the Zorvel-region list over the region manager,
// and the environment that serves both.
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fitter/fitcc/fitter_fitcc_device.h"
#include "fitter/fitcc/fitter_fitcc_env.h"
#include "fitter/fmain/fitter_xacto_region.h"
#include "fitter/fsac/fitter_fsac_utilities.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Compares the fitter's device view with the placement data of the current die, and checks how the
// environment hands out that view and the list of regions. The first test walks the whole grid for
// four families and then probes a few chosen positions. The second asks one environment for its
// view and its region list, before and after regions are set. Both tests work on process-wide
// state, the current device and in the second also the region manager, and clear what they set at
// the end.
TEST(FitccDevice, TheViewAnswersWhatTheDieHoldsAtEveryPosition) {
    for (const DEV_FAMILY_ENUM family : {DEV_FAMILY_CORVANE, DEV_FAMILY_OBDANA, DEV_FAMILY_HALVIK, DEV_FAMILY_PELKOR}) {
        SCOPED_TRACE(family);
        DMGR_UTILITY::set_current_device(ddb_create_device(dev_default_part_of_family(family), 10, 10));
        const DYGR_PLACE_INFO* place = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_place_info();
        // The factory returns a raw pointer that the caller owns, and it reads the current device,
        // which therefore has to be set first.
        const std::unique_ptr<FITCC_DEVICE> device(fsac_device_factory_fn(nullptr));
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->get_nx(), place->get_num_cols());
        EXPECT_EQ(device->get_ny(), place->get_num_rows());
        int sites = 0;
        int z_end = 0;
        // Goes one position past the highest block, so that empty positions above it are checked
        // too: with a highest z of 1, z_end is 3 and z runs over 0, 1 and 2.
        for (const DYGR_PLACE_BLOCK& block : place->get_place_blocks()) z_end = std::max(z_end, block.get_z() + 2);
        for (int x = 0; x < device->get_nx(); ++x)
            for (int y = 0; y < device->get_ny(); ++y)
                for (int z = 0; z < z_end; ++z) {
                    const DEV_GID gid = place->get_location_gid(x, y, z);
                    // An illegal id means no block starts at the position, and the view has to
                    // answer with the invalid element there. The id must be tested before the
                    // block lookup.
                    const DEV_ELEMENT_ENUM expected = gid == DEV_ILLEGAL_GLOBAL_ID ? DEV_ELEMENT_INVALID : place->get_place_block(gid)->get_element_enum();
                    EXPECT_EQ(device->get_physical_location_type(x, y, z), expected) << x << "," << y << "," << z;
                    sites += gid != DEV_ILLEGAL_GLOBAL_ID;
                }
        // Ties the walk to the block list: if blocks lay outside the scanned grid, or one answered
        // at several positions, the count would differ from the list's size.
        EXPECT_EQ(sites, static_cast<int>(place->get_place_blocks().size()));

        // A DSP location, a DSP-column tile that no block starts at, and positions off the grid.
        const DYGR_PLACE_BLOCK* dsp = nullptr;
        for (const DYGR_PLACE_BLOCK& block : place->get_place_blocks())
            if (!dsp && block.get_element_enum() == DEV_ELEMENT_DSP) dsp = &block;
        // The positions below are derived from this block, so a die without a DSP has to stop the
        // test here.
        ASSERT_NE(dsp, nullptr);
        const struct {
            int x, y, z;
            DEV_ELEMENT_ENUM kind;
        } positions[] = {{dsp->get_x(), dsp->get_y(), 0, DEV_ELEMENT_DSP},
                         {dsp->get_x(), dsp->get_y(), 1, DEV_ELEMENT_INVALID},
                         {dsp->get_x(), dsp->get_y() + 1, 0, DEV_ELEMENT_INVALID},
                         {-1, 0, 0, DEV_ELEMENT_INVALID},
                         {device->get_nx(), 0, 0, DEV_ELEMENT_INVALID},
                         {0, device->get_ny(), 0, DEV_ELEMENT_INVALID}};
        for (const auto& p : positions) EXPECT_EQ(device->get_physical_location_type(p.x, p.y, p.z), p.kind) << p.x << "," << p.y << "," << p.z;
    }
    DMGR_UTILITY::set_current_device(nullptr);
    // With no current device there is no die to view, and the factory returns null.
    EXPECT_EQ(fsac_device_factory_fn(nullptr), nullptr);
}

TEST(FitccDevice, TheEnvironmentMakesItsViewAndRegionListOnRequest) {
    DMGR_UTILITY::set_current_device(ddb_create_device(dev_default_part_of_family(DEV_FAMILY_PELKOR), 6, 6));
    {
        // Without a factory function the environment has no way to make a view and answers null.
        FITCC_ENV without_factory(nullptr, 0, nullptr);
        EXPECT_EQ(without_factory.get_device(), nullptr);
    }
    FITCC_ENV env(nullptr, 0, fsac_device_factory_fn);
    ASSERT_NE(env.get_device(), nullptr);
    // The second request returns the same object, so the view is made once and kept.
    EXPECT_EQ(env.get_device(), env.get_device());

    LREGION::MANAGER::get()->clear();
    // An empty manager gives no list at all, not an empty one. The same environment serves a list
    // further down, so this null is not remembered.
    EXPECT_EQ(env.get_xacto_region_list(), nullptr);
    LREGION::REGION spanning({{{0, 0}, {1, 1}}}, "all");
    spanning.set_placement_flags(true, false);
    LREGION::MANAGER::get()->set_region(2, spanning);
    // Ids 2 and 0 are set, out of order and with a gap at 1, to show that the list is indexed by
    // region id.
    LREGION::MANAGER::get()->set_region(0, LREGION::REGION({{{2, 2}, {3, 3}}, {{5, 5}, {5, 6}}}, "two"));
    const FMAIN_XACTO_REGION_LIST* list = env.get_xacto_region_list();
    ASSERT_NE(list, nullptr);
    // The number is the highest id plus one, not the count of regions set: ids 0 and 2 give 3, and
    // the unused id 1 reads as null. Loops over the list must check each entry.
    EXPECT_EQ(list->get_num_xacto_regions(), 3);
    ASSERT_NE(list->get_xr(0), nullptr);
    EXPECT_EQ(list->get_xr(0)->get_name(), "two");
    EXPECT_EQ(list->get_xr(0)->get_rectangles().size(), 2u);
    EXPECT_FALSE(list->get_xr(0)->get_placement_flag(0) || list->get_xr(0)->get_placement_flag(1));
    EXPECT_EQ(list->get_xr(1), nullptr);
    EXPECT_TRUE(list->get_xr(2)->get_placement_flag(0));
    EXPECT_EQ(list->get_xr(3), nullptr);
    EXPECT_EQ(list->get_xr(-1), nullptr);
    LREGION::MANAGER::get()->clear();
    DMGR_UTILITY::set_current_device(nullptr);
}

}  // namespace
