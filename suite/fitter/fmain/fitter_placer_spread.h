#pragma once
// How full the placer fills the fabric. A LAB takes at most the placement rules' limit, and while
// other LABs still have room, about the design's mean share of nets per LAB tile with some slack;
// a cell whose own nets exceed that cap may still start an empty LAB. A block of tiles takes
// logic cells whose signal inputs stay near the design's mean per LAB tile, so that a design
// covers the die grown for it. Packing LABs in one part of such a die leaves the fabric there
// more nets than its wires can carry; spreading them keeps every region routable.
#include "db/db_cdb_atom.h"
#include "fitter/route/fitter_route_device.h"

#include <vector>

// The die cut into square blocks of tiles, row by row.
struct PLACER_BLOCKS {
    static constexpr int SIDE = 4;
    int cols = 0;
    int rows = 0;
    explicit PLACER_BLOCKS(const ROUTE_DEVICE& device)
        : cols((device.place_info().get_num_cols() + SIDE - 1) / SIDE), rows((device.place_info().get_num_rows() + SIDE - 1) / SIDE) {}
    size_t count() const { return size_t(cols) * size_t(rows); }
    size_t of(int x, int y) const { return size_t(y / SIDE) * size_t(cols) + size_t(x / SIDE); }
};

struct PLACER_FILL_CAPS {
    int inputs = 0;   // nets entering a LAB's cells
    int outputs = 0;  // nets its cells drive
    std::vector<int> block_inputs;  // per block: the signal inputs its logic cells may take
};

PLACER_FILL_CAPS placer_fill_caps(const ROUTE_DEVICE& device, const CDB_ATOM_NETLIST& netlist);
