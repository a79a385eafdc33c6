/*
 * Keeps node locations and, on request, a map from each grid cell to the nodes in it, for short
 * and float coordinates. try_enable_xy_map builds the map from the locations and returns the first
 * fault it meets; enable_xy_map turns faults into internal errors. While the map is on, place
 * enters a node there before storing its location.
 */
#include "fit_placement.h"

#include "tavro_internal_error.h"

#include <cmath>

namespace FIT {

namespace {
constexpr const char* PLACEMENT_SOURCE = "fitter/h/fit_placement_export";

// The upper bound is exclusive: with extent 10, 9.99 is inside and 10.0 is not.
bool inside(float c, int extent) { return std::isfinite(c) && c >= 0.0f && c < float(extent); }
bool inside(short c, int extent) { return c >= 0 && c < extent; }
}  // namespace

template <typename COORD, typename SPAN>
bool PLACEMENT_IMPL<COORD, SPAN>::is_unplaced(const LOCATION& location) {
    return location.x == UNPLACED_COORD || location.y == UNPLACED_COORD;
}

template <typename COORD, typename SPAN>
XY_MAP_FAULT PLACEMENT_IMPL<COORD, SPAN>::try_enable_xy_map(int new_nx, int new_ny) {
    if (new_nx <= 0 || new_ny <= 0) return XY_MAP_FAULT::EMPTY_GRID;
    // The map is built aside and moved in at the end, so a fault leaves the previous map and grid
    // size as they were.
    std::vector<std::vector<int>> cells(size_t(new_nx) * size_t(new_ny));
    // With slots, a node's position in its cell is its z; otherwise a cell is a plain list in node
    // order.
    const bool slots = z_indexed && !std::is_floating_point_v<COORD>;
    for (size_t i = 0; i < locations.size(); ++i) {
        const LOCATION& location = locations[i];
        if (is_unplaced(location)) continue;
        if (!inside(location.x, new_nx) || !inside(location.y, new_ny)) return XY_MAP_FAULT::OUTSIDE_GRID;
        // Cells run row by row and fractions are cut off: with new_nx 10, (3.7, 2.9) falls in cell
        // 3 + 2 * 10 = 23.
        std::vector<int>& cell = cells[size_t(SPAN(location.x)) + size_t(SPAN(location.y)) * size_t(new_nx)];
        if (!slots) {
            cell.push_back(int(i));
            continue;
        }
        if (location.z < 0) return XY_MAP_FAULT::NEGATIVE_Z;
        const size_t z = size_t(location.z);
        // Gaps hold -1: node 8 at z 2 in an empty cell gives -1, -1, 8.
        if (cell.size() <= z) cell.resize(z + 1, -1);
        if (cell[z] != -1) return XY_MAP_FAULT::TAKEN_SLOT;
        cell[z] = int(i);
    }
    xy_map = std::move(cells);
    nx = short(new_nx);
    ny = short(new_ny);
    xy_map_enabled = true;
    return XY_MAP_FAULT::NONE;
}

template <typename COORD, typename SPAN>
void PLACEMENT_IMPL<COORD, SPAN>::disable_xy_map() {
    xy_map_enabled = false;
    xy_map.clear();
}

template <typename COORD, typename SPAN>
bool PLACEMENT_IMPL<COORD, SPAN>::place(NODE_ID node, const LOCATION& location) {
    if (!node.is_valid()) return false;
    // A node that already has a location is refused, not moved.
    if (node.value < locations.size() && !is_unplaced(locations[node.value])) return false;
    // This comes before the store, so a location off the grid leaves the locations unchanged.
    if (xy_map_enabled && !add_to_xy_map(node, location.x, location.y)) return false;
    // Skipped ids become unplaced: placing node 6 among 4 locations grows them to 7, with 4 and 5
    // unplaced.
    if (node.value >= locations.size())
        locations.resize(size_t(node.value) + 1, LOCATION{UNPLACED_COORD, UNPLACED_COORD, 0});
    locations[node.value] = location;
    return true;
}

template <typename COORD, typename SPAN>
bool PLACEMENT_IMPL<COORD, SPAN>::add_to_xy_map(NODE_ID node, COORD x, COORD y) {
    if (!inside(x, nx) || !inside(y, ny) || xy_map.size() != size_t(nx) * size_t(ny)) return false;
    xy_map[size_t(SPAN(x)) + size_t(SPAN(y)) * size_t(nx)].push_back(int(node.value));
    return true;
}

template <typename COORD, typename SPAN>
void PLACEMENT_IMPL<COORD, SPAN>::enable_xy_map(int new_nx, int new_ny) {
    if (!(new_nx > 0 && new_ny > 0)) tavro_internal_error("new_nx > 0 && new_ny > 0", PLACEMENT_SOURCE, 326);
    // Unlike try_enable_xy_map, which replaces a map that is on, this requires disable_xy_map
    // first.
    if (!(xy_map_enabled == false)) tavro_internal_error("xy_map_enabled == false", PLACEMENT_SOURCE, 327);
    switch (try_enable_xy_map(new_nx, new_ny)) {
        case XY_MAP_FAULT::NONE:
        case XY_MAP_FAULT::EMPTY_GRID:
            return;
        case XY_MAP_FAULT::NEGATIVE_Z:
            tavro_internal_error("z>=0", PLACEMENT_SOURCE, 227);
        case XY_MAP_FAULT::OUTSIDE_GRID:
        case XY_MAP_FAULT::TAKEN_SLOT:
            tavro_internal_error("ret", PLACEMENT_SOURCE, 343);
    }
}

template struct PLACEMENT_IMPL<short, int>;
template struct PLACEMENT_IMPL<float, float>;

}  // namespace FIT
