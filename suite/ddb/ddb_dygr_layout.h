#pragma once
// The fixed layout of the synthetic die's tiles: sub-locations, wire tracks and block sizes.
namespace DYGR_LAYOUT {

// LAB routing block (element kind 282): LEIM inputs, then LAB outputs.
inline constexpr int LEIMS = 80;
// The logic cells' output window: a logic cell at sub-location 3c drives the outputs 94 + 2c and
// 94 + 2c + 1, on every family.
inline constexpr int LAB_OUTPUT_FIRST = 94;
inline constexpr int LAB_OUTPUTS = 40;
inline constexpr int LAB_OUTPUT_END = LAB_OUTPUT_FIRST + LAB_OUTPUTS;

// The registers' output window of a base family (code 29, 50, 52 or 15): 40 outputs from this
// index; the register at sub-location d + d / 2 + 1 drives the output of index first + d.
constexpr int register_output_first(int base_family) {
    return base_family == 29 ? 89 : base_family == 52 ? 90 : LAB_OUTPUT_FIRST;
}
// A LAB routing block holds both windows: its outputs run from this index to LAB_OUTPUT_END.
constexpr int lab_output_first(int base_family) {
    return register_output_first(base_family) < LAB_OUTPUT_FIRST ? register_output_first(base_family) : LAB_OUTPUT_FIRST;
}
constexpr int lab_output_count(int base_family) { return LAB_OUTPUT_END - lab_output_first(base_family); }
constexpr bool is_lab_output_index(int base_family, int index) {
    return index >= lab_output_first(base_family) && index < LAB_OUTPUT_END;
}
// Position d of a register in its window (0-39) and back; the cells of a LAB run LCELL, FF, FF.
constexpr int register_output_position(int z) { return 2 * (z / 3) + z % 3 - 1; }
constexpr int register_of_output_position(int d) { return d + d / 2 + 1; }

// The register sub-location whose data pin a LEIM of a LAB feeds for a core register of a
// periphery transfer: by the LEIM index s (q = s / 8, r = s mod 8) and the base family; -1 for a
// LEIM the family's table does not admit (and for families 15 and others without a table).
constexpr int transfer_register_of_leim(int base_family, int s) {
    if (s < 0 || s >= LEIMS) return -1;
    const int q = s / 8, r = s % 8;
    if (base_family == 50 || base_family == 29) {
        switch (r) {
            case 3: return 6 * q + 1;
            case 4: return 6 * q + 4;
            case 0: return 6 * q + 2;
            case 7: return 6 * q + 5;
            default: return -1;
        }
    }
    if (base_family == 52) {
        switch (r) {
            case 0: return 6 * q + 1;
            case 1: return 6 * q + 2;
            case 6: return 6 * q + 4;
            case 7: return 6 * q + 5;
            default: return -1;
        }
    }
    return -1;
}
// The routing block of a network-on-chip tile has 149 sub-locations; its drivers come first at 89.
inline constexpr int NOC_SUBLOCATIONS = 149;
inline constexpr int NOC_DRIVER_FIRST = 89;
inline constexpr int NOC_DRIVERS = 40;
inline constexpr int NOC_INPUT_PINS = 16;
// A RAM block's input pins: four address, four data, write enable, read enable.
inline constexpr int RAM_INPUT_PINS = 10;

// LAB cells: ALMs of six sub-locations (LCELL, FF, FF, LCELL, FF, FF).
inline constexpr int ALMS_PER_LAB = 10;
inline constexpr int ALE_SIZE = 6;
inline constexpr int LCELLS_PER_LAB = 2 * ALMS_PER_LAB;
inline constexpr int FFS_PER_LAB = 4 * ALMS_PER_LAB;
inline constexpr int LCELL_INPUTS = 4;
inline constexpr int CELL_INPUT_PINS = LCELLS_PER_LAB * LCELL_INPUTS + FFS_PER_LAB;
inline constexpr int FEEDBACK_LINES = 4;
// The most nets that may enter a LAB's cells through its input lines: a quarter of them, as the
// LABs around it draw on the same wires.
constexpr int lab_input_limit(int input_lines) { return input_lines / 4; }
inline constexpr int LUTRAM_Z_FIRST = 64;      // MLAB LUTRAM sites, one per ALM
inline constexpr int CLOCK_GATE_Z_FIRST = 70;  // sector clock gates in a sector's first LAB
inline constexpr int CLOCK_GATE_ENABLE_FIRST = 73;  // their enable inputs, elements of that LAB
inline constexpr int CLOCK_BUFFER_Z_FIRST = 80;  // the clock buffers of the globals, in the die's centre tile

// Wires: per direction (E, W, N, S) four short tracks and two long tracks.
inline constexpr int DIRECTIONS = 4;
inline constexpr int SHORT_TRACKS = 4;
inline constexpr int LONG_TRACKS = 2;
inline constexpr int WIRE_SLOTS_PER_DIRECTION = 8;  // index = direction * 8 + slot; slots 4, 5 long
inline constexpr int SHORT_LENGTH = 2;
inline constexpr int LONG_LENGTH = 8;

inline constexpr int PMUXES_PER_TILE = 2;

// On a family-50 die an MLAB tile clocks the zipi sites of its LEIMs through its LAB clock lines:
// elements of its LAB routing block (kind 282), line j fed by the tile's pmux j, which both feed the
// block's zipi clock select, the clock input of those LEIMs.
inline constexpr int LAB_CLOCK_LINE_FIRST = LEIMS;
inline constexpr int LAB_CLOCK_LINES = PMUXES_PER_TILE;
inline constexpr int LAB_ZIPI_CLOCK_SELECT = LAB_CLOCK_LINE_FIRST + LAB_CLOCK_LINES;
constexpr bool is_lab_clock_line_index(int index) {
    return index >= LAB_CLOCK_LINE_FIRST && index < LAB_CLOCK_LINE_FIRST + LAB_CLOCK_LINES;
}

// DSP blocks: two multipliers, two rows tall.
inline constexpr int DSP_HEIGHT = 2;
inline constexpr int DSP_MULTIPLIERS = 2;
// A multiplier's operands X and Y take a pin per bit, up to the widest mode's 27.
inline constexpr int DSP_OPERAND_PINS = 27;
inline constexpr int DSP_INPUTS_PER_MULTIPLIER = 2 * DSP_OPERAND_PINS;
inline constexpr int DSP_OUTPUTS_PER_MULTIPLIER = 4;

// I/O tiles: two pads of eight sub-locations; a PLL at z 16 in the middle I/O tile of each side.
inline constexpr int PADS_PER_IO_TILE = 2;
inline constexpr int IO_SUBLOCATIONS_PER_PAD = 8;
inline constexpr int PLL_Z = 16;
inline constexpr int PLL_OUTPUTS = 4;

// Periphery blocks: four core-bound and four periphery-bound ports with dedicated chains.
inline constexpr int PERIPHERY_PORTS = 4;
inline constexpr int MAX_CHAIN_HOPS = 12;

// Sectors (clock regions) of the die grid; each spine of a sector drives a row clock of its own in
// every row of the sector.
inline constexpr int SECTOR_COLS = 6;
inline constexpr int SECTOR_ROWS = 5;
inline constexpr int SPINES_PER_SECTOR = 3;
inline constexpr int GCLKS = 4;

}  // namespace DYGR_LAYOUT
