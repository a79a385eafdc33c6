#pragma once
// The fixed layout of the synthetic die's tiles: sub-locations, wire tracks and block sizes.
namespace DYGR_LAYOUT {

// LAB routing block (element kind 282): LEIM inputs, then LAB outputs.
inline constexpr int LEIMS = 80;
inline constexpr int LAB_OUTPUT_FIRST = 94;
inline constexpr int LAB_OUTPUTS = 40;
// The routing block of a network-on-chip tile has 149 sub-locations; its drivers come first at 89.
inline constexpr int NOC_SUBLOCATIONS = 149;
inline constexpr int NOC_DRIVER_FIRST = 89;
inline constexpr int NOC_DRIVERS = 40;
inline constexpr int NOC_INPUT_PINS = 16;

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
inline constexpr int CLOCK_BUFFER_Z_FIRST = 80;  // the clock buffers of the globals, in the die's centre tile

// Wires: per direction (E, W, N, S) four short tracks and two long tracks.
inline constexpr int DIRECTIONS = 4;
inline constexpr int SHORT_TRACKS = 4;
inline constexpr int LONG_TRACKS = 2;
inline constexpr int WIRE_SLOTS_PER_DIRECTION = 8;  // index = direction * 8 + slot; slots 4, 5 long
inline constexpr int SHORT_LENGTH = 2;
inline constexpr int LONG_LENGTH = 8;

inline constexpr int PMUXES_PER_TILE = 2;

// DSP blocks: two multipliers, two rows tall.
inline constexpr int DSP_HEIGHT = 2;
inline constexpr int DSP_MULTIPLIERS = 2;
inline constexpr int DSP_INPUTS_PER_MULTIPLIER = 8;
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
inline constexpr int SPINES_PER_SECTOR = 2;
inline constexpr int GCLKS = 4;

}  // namespace DYGR_LAYOUT
