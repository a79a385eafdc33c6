// The die the host grows for a design: the part's own die while the design fits it, grown with
// its shape kept when the design needs more.
#include "fitter/fmain/fitter_die_size.h"
#include "project/project_design_generator.h"

#include <gtest/gtest.h>

namespace {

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

}  // namespace
