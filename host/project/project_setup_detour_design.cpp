#include "project/project_setup_detour_design.h"

#include "project/project_netlist_builder.h"

#include <string>
#include <vector>

namespace {

struct TILE {
    int x, y;
};

constexpr int32_t SETUP_DETOUR_CLOCK_PERIOD_PS = 2450;  // a little below the first routing's slowest path
constexpr uint64_t SETUP_DETOUR_LUT_NOT1 = 0x1;
// The source's LAB and the loop's far corner, within the family's smallest die.
constexpr TILE SOURCE_TILE = {1, 1};
constexpr TILE FAR_CORNER = {9, 7};
constexpr int LOOP_ROW_COLUMNS[] = {2, 3, 5, 7, 8, 9};  // the LAB columns up to the corner
// Enough registers on the loop that the net's tree is one the router counts as large.
constexpr int REGISTERS_PER_TILE = 4;
// Register sub-locations of a LAB: the first, then one every logic element.
constexpr int FIRST_REGISTER_SITE = 2;
constexpr int SITES_PER_ELEMENT = 3;
// The source's LUT sits in the LAB's second logic element: in the die's corner the first one's
// output leaves the tile on the one wire the source register's output has (family 29's register
// outputs start before the logic outputs), and both nets cannot take it.
constexpr int SOURCE_LUT_SITE = SITES_PER_ELEMENT;

void lock(PROJECT_DESIGN& design, const CDB_ATOM_NODE* atom, TILE tile, int sub_location) {
    design.assignments.push_back("LOCATION=X" + std::to_string(tile.x) + "_Y" + std::to_string(tile.y) + "_N" +
                                 std::to_string(sub_location) + "@" + atom->get_string_hpath());
}

// The loop's tiles in netlist order: up the source's column, along the top row to the far corner
// and down its column to the source's row.
std::vector<TILE> loop_tiles() {
    std::vector<TILE> tiles;
    for (int y = SOURCE_TILE.y + 1; y <= FAR_CORNER.y; ++y) tiles.push_back({SOURCE_TILE.x, y});
    for (int x : LOOP_ROW_COLUMNS) tiles.push_back({x, FAR_CORNER.y});
    for (int y = FAR_CORNER.y - 1; y >= SOURCE_TILE.y; --y) tiles.push_back({FAR_CORNER.x, y});
    return tiles;
}

}  // namespace

std::unique_ptr<PROJECT_DESIGN> project_build_setup_detour_design(int base_family) {
    auto design = project_new_design(PROJECT_SETUP_DETOUR_DESIGN_NAME, base_family);
    CDB_ATOM_NETLIST* top = design->netlist.get();
    PROJECT_NETLIST_BUILDER b(top);
    uint32_t pin = 0;

    CDB_ATOM_NODE* clock_input = b.input_pin("clk_in", pin++);
    CDB_ATOM_NODE* clock_buffer = b.clock_buffer("clk", out(clock_input));
    CDB_ATOM_OTERM* clock = out(clock_buffer);
    design->clocks = {{"clk", clock_buffer->get_id(), SETUP_DETOUR_CLOCK_PERIOD_PS}};

    // A LUT between the pin and the source keeps the source in its LAB: a register a pin drives
    // goes into the pin's I/O cell.
    CDB_ATOM_OTERM* din[] = {out(b.input_pin("din", pin++))};
    CDB_ATOM_NODE* source_input = b.lut("source_d", din, SETUP_DETOUR_LUT_NOT1);
    lock(*design, source_input, SOURCE_TILE, SOURCE_LUT_SITE);
    CDB_ATOM_NODE* source = b.reg("source", out(source_input), clock);
    lock(*design, source, SOURCE_TILE, FIRST_REGISTER_SITE);
    const std::vector<TILE> tiles = loop_tiles();
    for (size_t t = 0; t < tiles.size(); ++t)
        for (int r = 0; r < REGISTERS_PER_TILE; ++r) {
            const int index = int(t) * REGISTERS_PER_TILE + r;
            CDB_ATOM_NODE* sink = b.reg(project_indexed_name("loop", index), out(source), clock);
            lock(*design, sink, tiles[t], FIRST_REGISTER_SITE + SITES_PER_ELEMENT * (r + 1));
        }
    design->partitions = {{"root", top}};
    return design;
}
