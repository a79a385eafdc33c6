// A state gathered from an atom netlist survives the state file unchanged.
#include "ddb/ddb_dev.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dmgr.h"
#include "ddb/ddb_dygr.h"
#include "fit_state/tavro_fit_state_archive.h"
#include "fit_state/tavro_fit_state_printer.h"
#include "fit_state_fixture.h"
#include "fitter/fit/fit_gather_state.h"
#include "fitter/fitcc/fitter_fitcc_design.h"
#include "fitter/fmain/fitter_lregion.h"
#include "project/project_builtin_design.h"
#include "gather_design.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The tests gather a state from a real netlist instead of the hand-made fixture, save it, load it
// with the signature check on and compare the printed texts. The first uses a small prepared
// design; the second builds the family's built-in design and adds constraints. The second also
// sets the current device and a region in process-wide managers, which must be in place before
// gathering and are reset straight after it.
std::string printed(const FIT::STATE& state) {
    std::ostringstream out;
    print_fit_state(out, state, KTL::TIE_DEBUG_FILE_LAYOUT);
    return out.str();
}

TEST(GatheredFitState, SaveLoadPrintsTheSame) {
    GATHER_DESIGN design;
    const FIT::STATE gathered = FIT::KI::gather_state(design.top, design.grid.get());
    const std::string path = temp_path("gathered.bin");
    save_fit_state(path.c_str(), gathered, true);
    const std::optional<FIT::STATE> loaded = load_fit_state(path.c_str(), true);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(printed(*loaded), printed(gathered));
    // The text of a placement leaves out the xy map, so it is compared directly.
    EXPECT_EQ(loaded->placement.xy_map, gathered.placement.xy_map);
    EXPECT_EQ(loaded->netlist.nodes, gathered.netlist.nodes);
}

// The built-in design on its family's device, with an exact and a region constraint: device
// resources, regions, macros, global edges and constraints survive the file too.
TEST(GatheredFitState, BuiltinDesignWithConstraintsSaveLoadPrintsTheSame) {
    DMGR_UTILITY::set_current_device(ddb_create_device(dev_default_part_of_family(DEV_FAMILY_OBDANA)));
    // The grid is taken from the current device, so the device has to be set first.
    const DYGR_PLACE_INFO* grid = DMGR_UTILITY::get_current_device()->get_die_info()->get_dygr_die_info()->get_place_info();
    const std::unique_ptr<PROJECT_DESIGN> design = project_build_builtin_design(DEV_FAMILY_OBDANA);
    FITCC_DESIGN constraints;
    // Region 3 is defined before gathering, because the constraints below refer to it by number
    // only.
    LREGION::MANAGER::get()->set_region(3, LREGION::REGION({LREGION::BOX{{0, 0}, {2, 2}}}, "corner"));
    uint32_t count = 0;
    for (const CDB_ATOM_NODE* atom : design->netlist->cnodes(CDB_TRAVERSE_HIERARCHY)) {
        if (!atom->is_ff()) continue;
        // Flip-flops alternate: the first, third and so on are locked to the one location (1, 1,
        // 2), the others go to region 3. Two flip-flops are therefore enough to produce both
        // kinds.
        const FMAIN_LOCATION_CONSTRAINT constraint =
            count++ % 2 ? FMAIN_LOCATION_CONSTRAINT::in_zorvel_region(3, FMAIN_CONSTRAINT_SOURCE_USER)
                        : FMAIN_LOCATION_CONSTRAINT(FMAIN_LOCKED_CONSTRAINT::at(1, 1, 2), FMAIN_CONSTRAINT_SOURCE_USER);
        constraints.add_atom_location_constraint(atom->get_id(), constraint, FMAIN_CONSTRAINT_SOURCE_USER);
    }
    const FIT::STATE gathered = FIT::KI::gather_state(*design->netlist, grid, &constraints);
    // The shared managers are reset before the assertions, since a failing ASSERT leaves the test
    // at once and would skip a reset at the end. Saving and loading then also run without a
    // current device.
    LREGION::MANAGER::get()->clear();
    DMGR_UTILITY::set_current_device(nullptr);
    // Without constraints and macros in the gathered state the comparison would pass while testing
    // nothing of interest, so both are required first.
    ASSERT_FALSE(gathered.constraints.constraints.empty());
    ASSERT_FALSE(gathered.macros.macros.empty());
    const std::string path = temp_path("gathered_builtin.bin");
    save_fit_state(path.c_str(), gathered, true);
    const std::optional<FIT::STATE> loaded = load_fit_state(path.c_str(), true);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(printed(*loaded), printed(gathered));
}

}  // namespace
