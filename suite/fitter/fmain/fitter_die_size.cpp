#include "fitter/fmain/fitter_die_size.h"

#include "ddb/ddb_dygr_layout.h"
#include "fitter/fmain/fitter_placement_rules.h"

#include <cmath>
#include <cstdint>

namespace {

// Signal inputs of logic cells per LAB tile the die is sized for. The placer lets a LAB take up
// to a quarter of its input lines (nine nets); sizing for fewer leaves the fabric around a LAB
// room for the nets that pass it. Sized for 3.5, a design of 10^5 atoms gets a sixth fewer tiles
// and needs an eighth less memory, but routes in 33 rounds instead of 20, takes three quarters
// more CPU time and loses 10 ns of worst setup slack; at 5, 10^4 atoms no longer route.
constexpr int64_t LAB_INPUTS_PER_TILE = 3;
// Of every six fabric columns four hold LABs, one DSP blocks and one RAM blocks.
constexpr double LAB_COLUMN_SHARE = 4.0 / 6.0;
constexpr double BLOCK_COLUMN_SHARE = 1.0 / 6.0;
constexpr double GROWTH_PER_STEP = 1.05;

bool is_routed_signal(const CDB_ATOM_ITERM* iterm) {
    const DB_INPUT_PORT_TYPE port = iterm->get_port_type();
    return port != DB_PORT_CARRY_IN && port != DB_PORT_CLK && iterm->get_source(CDB_TRAVERSE_HIERARCHY) != nullptr;
}

}  // namespace

DESIGN_SITE_DEMAND design_site_demand(const CDB_ATOM_NETLIST& netlist) {
    DESIGN_SITE_DEMAND demand;
    for (const CDB_ATOM_NODE* atom : netlist.cnodes(CDB_TRAVERSE_HIERARCHY)) {
        switch (placement_site_kind(atom)) {
            case DEV_ELEMENT_LCELL_COMB:
            case DEV_ELEMENT_FF:
            case DEV_ELEMENT_LUTRAM:
                demand.lab_inputs += lab_cell_signal_inputs(atom);
                for (const CDB_ATOM_OTERM* oterm : atom->coterms()) demand.lab_outputs += oterm->has_fanout() ? 1 : 0;
                break;
            case DEV_ELEMENT_DSP: ++demand.multipliers; break;
            case DEV_ELEMENT_RAM: ++demand.rams; break;
            case DEV_ELEMENT_IO_PAD: ++demand.pads; break;
            default: break;
        }
    }
    return demand;
}

int lab_cell_signal_inputs(const CDB_ATOM_NODE* atom) {
    const DEV_ELEMENT_ENUM kind = placement_site_kind(atom);
    if (kind != DEV_ELEMENT_LCELL_COMB && kind != DEV_ELEMENT_FF && kind != DEV_ELEMENT_LUTRAM) return 0;
    int inputs = 0;
    for (const CDB_ATOM_ITERM* iterm : atom->citerms()) inputs += is_routed_signal(iterm) ? 1 : 0;
    return inputs;
}

namespace {

// Fabric columns lie between the two I/O columns; fabric rows above the periphery row.
bool core_carries(const DESIGN_SITE_DEMAND& demand, DIE_SIZE die) {
    const double columns = die.width - 2, rows = die.height - 1;
    const double lab_tiles = columns * LAB_COLUMN_SHARE * rows;
    const double block_columns = std::floor(columns * BLOCK_COLUMN_SHARE);
    const double dsp_locations = block_columns * std::floor((rows - 1) / DYGR_LAYOUT::DSP_HEIGHT);  // a MAC takes a whole block
    const double rams = block_columns * rows;
    return lab_tiles * LAB_INPUTS_PER_TILE >= double(demand.lab_inputs) && dsp_locations >= double(demand.multipliers) &&
           rams >= double(demand.rams);
}

}  // namespace

int64_t die_pad_count(DIE_SIZE die) { return 2 * int64_t(die.height - 2) * DYGR_LAYOUT::PADS_PER_IO_TILE; }

DIE_SIZE die_size_for_design(const CDB_ATOM_NETLIST& netlist, DIE_SIZE part_die) {
    const DESIGN_SITE_DEMAND demand = design_site_demand(netlist);
    DIE_SIZE die = part_die;
    for (double scale = GROWTH_PER_STEP; !core_carries(demand, die); scale *= GROWTH_PER_STEP) {
        const DIE_SIZE next = {int(std::ceil(part_die.width * scale)), int(std::ceil(part_die.height * scale))};
        if (next.width > DIE_MAX_SIDE || next.height > DIE_MAX_SIDE) break;
        die = next;
    }
    // The I/O ring grows with the height alone: a design of many pins and little logic gets a
    // taller die, not one whose core grows with the square of its pins.
    const int core_height = die.height;
    for (double scale = GROWTH_PER_STEP; die_pad_count(die) < demand.pads; scale *= GROWTH_PER_STEP) {
        const int next = int(std::ceil(core_height * scale));
        if (next > DIE_MAX_SIDE) break;
        die.height = next;
    }
    return die;
}
