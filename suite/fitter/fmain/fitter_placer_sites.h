#pragma once
// The candidate locations of the placer by kind and tile: placement sites by their kind, and the
// zipi sites that registers on routing may take (short wires, filed under their kind).
#include "fitter/route/fitter_route_device.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class PLACER_SITES {
public:
    explicit PLACER_SITES(const ROUTE_DEVICE& device);
    int cols() const { return m_cols; }
    int rows() const { return m_rows; }
    // Locations of the kind whose tile is (x, y), in sub-location order; empty outside the die.
    const std::vector<int32_t>& at(DEV_ELEMENT_ENUM kind, int x, int y) const;

private:
    int m_cols;
    int m_rows;
    std::unordered_map<int, std::vector<std::vector<int32_t>>> m_by_kind;  // kind -> per tile
    std::vector<int32_t> m_none;
};

// The kind of the zipi sites the placer gives registers on routing.
inline constexpr DEV_ELEMENT_ENUM PLACER_ZIPI_SITE_KIND = DEV_ELEMENT_WIRE_SHORT;
