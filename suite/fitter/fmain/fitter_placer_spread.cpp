#include "fitter/fmain/fitter_placer_spread.h"

#include "fitter/fmain/fitter_die_size.h"

#include <algorithm>
#include <cmath>

namespace {

// Room above the mean, so that connected cells can still share a LAB.
constexpr double SLACK = 1.5;
// Never fewer than this: a small design on a large die keeps LABs of a few nets, not one.
constexpr int SMALLEST_CAP = 4;
// A block takes its share of the design's signal inputs with this much room, so that the cells
// of a net can still gather; a design that fills little of its die still gathers this many per
// LAB tile, rather than spreading thinly over the whole die.
constexpr double BLOCK_SLACK = 1.15;
constexpr double LEAST_BLOCK_DENSITY = 2.0;

int cap_for(int64_t demand, int64_t lab_tiles) {
    if (lab_tiles == 0) return SMALLEST_CAP;
    return std::max(SMALLEST_CAP, int(std::ceil(SLACK * double(demand) / double(lab_tiles))));
}

}  // namespace

PLACER_FILL_CAPS placer_fill_caps(const ROUTE_DEVICE& device, const CDB_ATOM_NETLIST& netlist) {
    const DESIGN_SITE_DEMAND demand = design_site_demand(netlist);
    const PLACER_BLOCKS blocks(device);
    std::vector<int64_t> block_lab_tiles(blocks.count(), 0);
    int64_t lab_tiles = 0;
    for (int y = 0; y < device.place_info().get_num_rows(); ++y)
        for (int x = 0; x < device.place_info().get_num_cols(); ++x)
            if (device.lab_input_lines(x, y) > 0) {
                ++lab_tiles;
                ++block_lab_tiles[blocks.of(x, y)];
            }
    PLACER_FILL_CAPS caps;
    const double density = std::max(LEAST_BLOCK_DENSITY, lab_tiles ? double(demand.lab_inputs) / double(lab_tiles) : 0.0);
    for (const int64_t tiles : block_lab_tiles) caps.block_inputs.push_back(int(std::ceil(BLOCK_SLACK * density * double(tiles))));
    caps.inputs = cap_for(demand.lab_inputs, lab_tiles);
    caps.outputs = cap_for(demand.lab_outputs, lab_tiles);
    return caps;
}
