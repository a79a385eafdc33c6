// A state gathered from an atom netlist survives the state file unchanged.
#include "fit_state/tavro_fit_state_archive.h"
#include "fit_state/tavro_fit_state_printer.h"
#include "fit_state_fixture.h"
#include "fitter/fit/fit_gather_state.h"
#include "gather_design.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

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
    EXPECT_EQ(loaded->placement.xy_map, gathered.placement.xy_map);
    EXPECT_EQ(loaded->netlist.nodes, gathered.netlist.nodes);
}

}  // namespace
