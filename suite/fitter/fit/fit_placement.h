#pragma once
// Placements of the fitter-API state: a location per node (by node id) and, when enabled, the
// xy map: nx × ny cells, cell (x, y) at x + y × nx, each listing the location indices placed there.
// With z_indexed (grid placement only) entry z of a cell holds the node at slot z, -1 a free slot;
// otherwise a cell lists its nodes in location order. Unplaced locations are in no cell.
#include "fit_ids.h"

#include <cfloat>
#include <type_traits>
#include <vector>

namespace FIT {

// A location of the analytic placement; x or y equal to FLT_MAX marks a node without one.
struct FLOAT_LOC {
    float x = 0;
    float y = 0;
    short z = 0;
    KTL_TIE(x, y, z)
    friend bool operator==(const FLOAT_LOC&, const FLOAT_LOC&) = default;
};

// Why an xy map could not be built from the locations.
enum class XY_MAP_FAULT { NONE, EMPTY_GRID, OUTSIDE_GRID, NEGATIVE_Z, TAKEN_SLOT };

// COORD is the coordinate type of the locations; SPAN the type in which a coordinate is tested
// against the grid (so a float coordinate is tested before it is truncated to its cell).
template <typename COORD, typename SPAN>
struct PLACEMENT_IMPL {
    using LOCATION = std::conditional_t<std::is_floating_point_v<COORD>, FLOAT_LOC, LOC_BASE<COORD>>;
    static constexpr COORD UNPLACED_COORD = std::is_floating_point_v<COORD> ? COORD(FLT_MAX) : COORD(UNPLACED);

    std::vector<LOCATION> locations;  // by node
    short nx = 0;
    short ny = 0;
    bool xy_map_enabled = false;
    bool z_indexed = false;
    std::vector<std::vector<int>> xy_map;  // not stored: rebuilt from the locations
    KTL_TIE(locations, nx, ny, xy_map_enabled, z_indexed)

    static bool is_unplaced(const LOCATION& location);

    // Builds the xy map for an nx × ny grid and sets nx, ny and xy_map_enabled. A grid without
    // cells, a placed location outside it, a negative z or two locations in one z slot are
    // internal errors.
    void enable_xy_map(int new_nx, int new_ny);
    // The same without internal errors: on a fault the map stays disabled and empty.
    XY_MAP_FAULT try_enable_xy_map(int new_nx, int new_ny);
    // Switches the xy map off and empties it.
    void disable_xy_map();

    // Stores the node's location, growing the vector with unplaced entries as needed. Refused
    // (false, nothing changed) for the invalid node, a node that already has a location and, while
    // the xy map is on, a location off the map.
    bool place(NODE_ID node, const LOCATION& location);
    // Appends the node to the cell of (x, y), each truncated; false when the cell is off the grid.
    bool add_to_xy_map(NODE_ID node, COORD x, COORD y);
};

using PLACEMENT = PLACEMENT_IMPL<short, int>;
using FLOAT_PLACEMENT = PLACEMENT_IMPL<float, float>;

extern template struct PLACEMENT_IMPL<short, int>;
extern template struct PLACEMENT_IMPL<float, float>;

}  // namespace FIT
