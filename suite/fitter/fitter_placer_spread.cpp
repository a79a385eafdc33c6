#include "fitter/fitter_placer_spread.h"

#include "fitter/fitter_die_size.h"

#include <algorithm>
#include <cmath>

namespace {

// Room above the mean, so that connected cells can still share a LAB.
constexpr double SLACK = 1.5;
// Never fewer than this: a small design on a large die keeps LABs of a few nets, not one.
constexpr int SMALLEST_CAP = 4;

int cap_for(int64_t demand, int64_t lab_tiles) {
    if (lab_tiles == 0) return SMALLEST_CAP;
    return std::max(SMALLEST_CAP, int(std::ceil(SLACK * double(demand) / double(lab_tiles))));
}

}  // namespace

PLACER_FILL_CAPS placer_fill_caps(const ROUTE_DEVICE& device, const CDB_ATOM_NETLIST& netlist) {
    const DESIGN_SITE_DEMAND demand = design_site_demand(netlist);
    int64_t lab_tiles = 0;
    for (int y = 0; y < device.place_info().get_num_rows(); ++y)
        for (int x = 0; x < device.place_info().get_num_cols(); ++x) lab_tiles += device.lab_input_lines(x, y) > 0 ? 1 : 0;
    return {cap_for(demand.lab_inputs, lab_tiles), cap_for(demand.lab_outputs, lab_tiles)};
}
