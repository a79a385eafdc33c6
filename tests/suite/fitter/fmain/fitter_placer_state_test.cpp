// The placer's working state: a fit judged before the macros that leave are taken is the fit
// found once they are taken.
#include "fitter/fmain/fitter_die_size.h"
#include "fitter/fmain/fitter_placer.h"
#include "fitter/fmain/fitter_placer_sites.h"
#include "fitter/fmain/fitter_placer_spread.h"
#include "fitter/fmain/fitter_placer_state.h"
#include "fitter_route_fixture.h"
#include "project/project_design_generator.h"

#include <algorithm>
#include <vector>

namespace {

class FitterPlacerState : public ROUTE_DEVICE_FIXTURE {};

// A move takes the macro and the one macro sitting on its target (swapped onto its old sites).
// Every macro of a filled die is tried on every anchor around it, its own tile included, with LAB
// and block caps at both settings, so that the tries meet full LABs and blocks, terminal elements
// held by the leaving macros themselves, and sites they sit on.
TEST_F(FitterPlacerState, AFitJudgedBeforeTheMacrosLeaveIsTheFitOnceTheyLeft) {
    PROJECT_GENERATOR_OPTIONS options;
    options.atoms = 300;
    std::unique_ptr<PROJECT_DESIGN> design = project_generate_design(options);
    const DIE_SIZE die = die_size_for_design(*design->netlist, {12, 10});
    make_current(die.width, die.height);
    ASSERT_TRUE(PLACER(device, *design->netlist, {1, 0, 1.0}).place());

    PLACER_STATE state(*device, *design->netlist, {}, 0.0);
    const PLACER_SITES sites(*device);
    std::vector<std::vector<int32_t>> placed(state.macros().size());
    for (size_t m = 0; m < state.macros().size(); ++m) {
        for (const int atom : state.macros()[m].atoms) placed[m].push_back(state.atoms()[size_t(atom)]->get_location_index());
        if (placed[m].front() != -1) state.put(int(m), placed[m]);
    }
    state.set_lab_fill_caps(placer_fill_caps(*device, *design->netlist));

    constexpr int REACH = 1;  // tiles around the macro's anchor
    size_t fits = 0, misfits = 0;
    for (const bool capped : {true, false}) {
        state.enforce_lab_fill_caps(capped);
        for (size_t m = 0; m < state.macros().size(); ++m) {
            const int macro = int(m);
            if (placed[m].front() == -1) continue;
            const DYGR_XY here = state.tile(state.macros()[m].atoms.front());
            std::vector<int32_t> target;
            for (int x = here.x - REACH; x <= here.x + REACH; ++x)
                for (int y = here.y - REACH; y <= here.y + REACH; ++y)
                    for (const int32_t anchor : sites.at(state.anchor_kind(macro), x, y)) {
                        if (!state.locations_at(macro, anchor, target) || target == placed[m]) continue;
                        std::vector<int> leaving = {macro};
                        for (const int32_t location : target)
                            if (const int sitting = state.occupant(location); sitting >= 0 && state.macro_of(sitting) != macro)
                                leaving.push_back(state.macro_of(sitting));
                        std::sort(leaving.begin() + 1, leaving.end());
                        leaving.erase(std::unique(leaving.begin(), leaving.end()), leaving.end());
                        if (leaving.size() > 2) continue;
                        const bool judged = state.fits(macro, target, leaving);
                        for (const int l : leaving) state.take(l);
                        const bool found = state.fits(macro, target);
                        for (const int l : leaving) state.put(l, placed[size_t(l)]);
                        EXPECT_EQ(judged, found) << "macro " << macro << " to " << anchor << (capped ? " capped" : "");
                        ++(found ? fits : misfits);
                    }
        }
    }
    EXPECT_GT(fits, 0u);
    EXPECT_GT(misfits, 0u);
}

}  // namespace
