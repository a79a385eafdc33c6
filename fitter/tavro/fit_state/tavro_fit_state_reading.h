#pragma once
// What the state reader checks and rebuilds beyond the bytes: a placement saved with its xy map
// gets the map rebuilt from its locations, and a placement whose map cannot be built (no grid, a
// location outside it, a negative or implausible z, two nodes in one slot, a coordinate that is
// not a finite number) is damaged input.
#include "fitter/fit/fit_placement.h"
#include "ktl_tie_containers.h"
#include "ktl_tie_reader.h"

#include <utility>

// The largest xy map a file may ask for, and the largest z slot of a cell.
inline constexpr int64_t TAVRO_MAX_XY_CELLS = int64_t(1) << 20;
inline constexpr int TAVRO_MAX_Z_SLOT = 1023;

template <typename COORD, typename SPAN>
struct KTL::TIE_READ_FINISH<FIT::PLACEMENT_IMPL<COORD, SPAN>> {
    static void apply(FIT::PLACEMENT_IMPL<COORD, SPAN>& placement) {
        if (!std::exchange(placement.xy_map_enabled, false)) return;
        if (int64_t(placement.nx) * int64_t(placement.ny) > TAVRO_MAX_XY_CELLS) tie_refuse();
        for (const auto& location : placement.locations)
            if (location.z > TAVRO_MAX_Z_SLOT) tie_refuse();
        if (placement.try_enable_xy_map(placement.nx, placement.ny) != FIT::XY_MAP_FAULT::NONE) tie_refuse();
    }
};
