#pragma once
// A small built-in design for gathering the fitter-API state: a LUT feeding a register inside a
// blackbox, whose output feeds a register at the top (data input inverted, enable tied to
// ground), on a 3 × 2 grid with three place blocks: (0, 0, 0), (1, 0, 0) and (1, 0, 1). The LUT
// sits on the first block, the inner register on the third; the others are unplaced.
#include "db/db_cdb_atom.h"
#include "ddb/ddb_dygr_place.h"

#include <memory>

struct GATHER_DESIGN {
    GATHER_DESIGN();
    CDB_ATOM_NETLIST top{"top"};
    std::unique_ptr<DYGR_PLACE_INFO> grid;
    CDB_ATOM_NODE* lut = nullptr;
    CDB_ATOM_BLACKBOX* box = nullptr;
    CDB_ATOM_NODE* reg = nullptr;   // inside the blackbox
    CDB_ATOM_NODE* sink = nullptr;
    CDB_ATOM_NODE* gnd = nullptr;
};
