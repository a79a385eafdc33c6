// Fuzz target of the guided placement hints reader: a file is either refused, leaving the
// placement untouched, or gives a placement whose hinted locations lie inside the device grid.
#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_msg.h"
#include "fitter/fmain/fitter_guided.h"
#include "fuzz_input_file.h"

namespace {

FIT::STATE small_state() {
    FIT::STATE state;
    state.device.nx = 4;
    state.device.ny = 3;
    state.netlist.nodes = {FIT::NODE_ID(0), FIT::NODE_ID(2), FIT::NODE_ID(5)};
    return state;
}

bool inside_grid(const FIT::PLACEMENT& placement, const FIT::STATE& state) {
    if (placement.locations.size() != 6 || placement.nx != state.device.nx || placement.ny != state.device.ny) return false;
    for (const FIT::LOC_BASE<short>& location : placement.locations) {
        if (location.x == FIT::UNPLACED) continue;
        if (location.x < 0 || location.y < 0 || location.x >= placement.nx || location.y >= placement.ny) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FIT::STATE state = small_state();
    const FUZZ_INPUT_FILE file(data, size);
    cfg_set_value("guided_placement_hints_file", file.path());
    FIT::PLACEMENT placement;
    placement.nx = 99;
    const bool used = GUIDED().read_hints_from_file(state, placement);
    if (used ? !inside_grid(placement, state) : placement.nx != 99) std::abort();
    msg_get_default_report()->clear();
    return 0;
}
