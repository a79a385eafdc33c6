#pragma once
// The routing elements' delays as the view keeps them, at one timing model's corner. An element's
// delay is its kind's at the element's variation step, so the model is asked once for each kind
// and step, and each element's delay is then read from a table.
#include "ddb/ddb_dev_element.h"
#include "fitter/route/fitter_route_device.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

class FDI_TIMING_MODEL;

// A delay in seconds, in picoseconds rounded to the nearest.
inline int32_t route_picoseconds(float seconds) { return static_cast<int32_t>(std::lround(seconds * 1e12f)); }

class ROUTE_ELEMENT_DELAYS {
public:
    explicit ROUTE_ELEMENT_DELAYS(const FDI_TIMING_MODEL& model);
    // The faster and the slower of the element's rise and fall delays at the model's
    // get_element_delay, in route_picoseconds.
    ROUTE_DELAY of(DEV_ELEMENT_ENUM kind, DEV_GID gid) const;

private:
    std::array<uint8_t, DEV_ELEMENT_GENERIC> m_row_of_kind{};  // catalogue row plus one; 0 for none
    std::vector<ROUTE_DELAY> m_delays;  // by catalogue row and variation step
};
