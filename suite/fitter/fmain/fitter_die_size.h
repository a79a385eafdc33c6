#pragma once
// The die a design needs: a part's own die grown, its shape kept, until its core can take the
// design with room for routing, then made taller until its I/O columns take the design's pads.
// The LAB tiles must take the signals entering the design's logic cells at a density the fabric's
// wires can carry (fewer nets per LAB than the placer allows), and the DSP and RAM columns its
// blocks.
#include "db/db_cdb_atom.h"

#include <cstdint>

struct DIE_SIZE {
    int width = 0;
    int height = 0;
    bool operator==(const DIE_SIZE&) const = default;
};

// What the design asks of the die's sites: the routed signals entering its LAB cells, the LAB
// cells' outputs that drive something, and its multipliers, memories and pads.
struct DESIGN_SITE_DEMAND {
    int64_t lab_inputs = 0;
    int64_t lab_outputs = 0;
    int64_t multipliers = 0;
    int64_t rams = 0;
    int64_t pads = 0;
};
DESIGN_SITE_DEMAND design_site_demand(const CDB_ATOM_NETLIST& netlist);
// The routed signals entering a LAB cell (carry and clock inputs ride their own networks); 0 for
// atoms that are no LAB cells.
int lab_cell_signal_inputs(const CDB_ATOM_NODE* atom);

// The die grows no larger than the generator's largest (neither side above DIE_MAX_SIDE tiles): a
// design that needs more gets that one, which it does not fit.
inline constexpr int DIE_MAX_SIDE = 4096;
DIE_SIZE die_size_for_design(const CDB_ATOM_NETLIST& netlist, DIE_SIZE part_die);
// The pads of a die: its I/O columns, left and right, between the periphery row and the top row.
int64_t die_pad_count(DIE_SIZE die);
