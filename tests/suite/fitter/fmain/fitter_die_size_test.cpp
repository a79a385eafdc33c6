// The die the host grows for a design: the part's own die while the design fits it, grown with
// its shape kept when its logic needs more, and taller when its pins need more pads; never beyond
// the largest die.
#include "db/db_cdb_atom_factory.h"
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_family.h"
#include "fitter/fmain/fitter_die_size.h"
#include "project/project_design_generator.h"

#include <gtest/gtest.h>

namespace {

// The cases run from small to large, and previous carries the last die from one to the next,
// starting at the part's own, so no die may be narrower than the part's or than that of a smaller
// design. Only the width is compared directly; the height is held by the ratio check. With 14/12 =
// 1.167 and a tolerance of 0.1, a die 28 wide passes with a height of 23 to 26.
TEST(FitterDieSize, GrowsWithTheDesignAndKeepsThePartsShape) {
    constexpr DIE_SIZE PART_DIE{14, 12};
    struct CASE {
        uint64_t atoms;
        bool grows;
    };
    DIE_SIZE previous = PART_DIE;
    for (const CASE& c : {CASE{10, false}, CASE{150, true}, CASE{1000, true}, CASE{4000, true}}) {
        PROJECT_GENERATOR_OPTIONS options;
        options.atoms = c.atoms;
        const DIE_SIZE die = die_size_for_design(*project_generate_design(options)->netlist, PART_DIE);
        EXPECT_EQ(die != PART_DIE, c.grows) << c.atoms << " atoms";
        EXPECT_GE(die.width, previous.width) << c.atoms << " atoms: a larger design never gets a smaller die";
        EXPECT_NEAR(double(die.width) / die.height, double(PART_DIE.width) / PART_DIE.height, 0.1) << c.atoms << " atoms";
        previous = die;
    }
}

// The netlists hold nothing but pads, so any growth comes from the pin count alone.
TEST(FitterDieSize, PinsMakeTheDieTallerUpToTheLargestDie) {
    constexpr DIE_SIZE PART_DIE{14, 12};
    const struct {
        int pads;
        bool taller;
        bool fits;
    } cases[] = {{40, false, true}, {200, true, true}, {20000, true, false}};
    for (const auto& c : cases) {
        CDB_ATOM_NETLIST netlist("top");
        for (int i = 0; i < c.pads; ++i) netlist.add_node(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_IO_PAD, true));
        const DIE_SIZE die = die_size_for_design(netlist, PART_DIE);
        EXPECT_EQ(die.width, PART_DIE.width) << c.pads << " pads: the core keeps its width";
        EXPECT_EQ(die.height > PART_DIE.height, c.taller) << c.pads << " pads";
        EXPECT_EQ(die_pad_count(die) >= c.pads, c.fits) << c.pads << " pads";
        EXPECT_LE(die.height, DIE_MAX_SIDE) << c.pads << " pads";
        // The division truncates, so the die tried here is at least one row shorter: a height of
        // 50 gives int(47.6) = 47. The check is skipped for 40 pads, where the part's own die may
        // have pads to spare, and for 20000, where even the chosen die holds too few.
        if (c.taller && c.fits)
            EXPECT_LT(die_pad_count({die.width, int(die.height / 1.05)}), c.pads) << c.pads << " pads: no taller than needed";
    }
}

TEST(FitterDieSize, EveryMacGetsADspBlockOfItsOwn) {
    constexpr DIE_SIZE PART_DIE{14, 12};
    for (const int macs : {20, 60}) {
        CDB_ATOM_NETLIST netlist("top");
        for (int i = 0; i < macs; ++i) netlist.add_node(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_MAC, true));
        const DIE_SIZE die = die_size_for_design(netlist, PART_DIE);
        // The blocks are counted on a device generated at the chosen size, so the sizing is held
        // to what the generator really lays out.
        const auto device = ddb_create_device(dev_default_part_of_family(DEV_FAMILY_OBDANA), die.width, die.height);
        EXPECT_GE(device->get_basic_info()->get_element_by_enum(DEV_ELEMENT_DSP)->get_int_data(DEV_ELEMENT_DESC_INT_COUNT), macs);
    }
}

}  // namespace
