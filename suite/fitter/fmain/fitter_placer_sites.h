#pragma once
// The candidate locations of the placer by kind and tile: placement sites by their kind, and the
// zipi sites that registers on routing may take (short and long wires, LEIMs, filed under their kind).
#include "fitter/fmain/fitter_placement_rules.h"
#include "fitter/route/fitter_route_device.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

// The locations of one kind, tile by tile (tiles in row order), packed into one list.
class PLACER_KIND_SITES {
public:
    // From (tile, location) pairs in the order each tile lists its locations.
    PLACER_KIND_SITES(size_t tiles, const std::vector<std::pair<uint32_t, int32_t>>& filed);
    std::span<const int32_t> at(size_t tile) const {
        return {m_locations.data() + m_begin[tile], m_locations.data() + m_begin[tile + 1]};
    }
    bool empty_at(size_t tile) const { return m_begin[tile] == m_begin[tile + 1]; }

private:
    std::vector<uint32_t> m_begin;  // per tile, and one past the last
    std::vector<int32_t> m_locations;
};

class PLACER_SITES {
public:
    explicit PLACER_SITES(const ROUTE_DEVICE& device);
    // The sites of the device, listed once and kept while it is the one asked for (each placer run
    // of a compile places on the same device).
    static std::shared_ptr<const PLACER_SITES> of_device(const std::shared_ptr<const ROUTE_DEVICE>& device);
    int cols() const { return m_cols; }
    int rows() const { return m_rows; }
    // Locations of the kind whose tile is (x, y), in sub-location order; empty outside the die.
    std::span<const int32_t> at(DEV_ELEMENT_ENUM kind, int x, int y) const;
    // The locations of a kind; null when it has none.
    const PLACER_KIND_SITES* of_kind(DEV_ELEMENT_ENUM kind) const;
    // The kinds that have locations.
    std::vector<DEV_ELEMENT_ENUM> kinds() const;
    struct ANCHOR {
        DEV_ELEMENT_ENUM kind;
        DYGR_XY tile;
    };
    // Kind and tile under which a location is listed; none for a location the sites do not list.
    std::optional<ANCHOR> anchor_of(int32_t location) const;
    // The zipi-site kind a register on routing takes: the first of PLACER_ZIPI_SITE_KINDS that
    // has a site inside its region (the first kind when it has no region or none has).
    DEV_ELEMENT_ENUM zipi_kind_for(const std::optional<PLACEMENT_REGION>& region) const;

private:
    const ROUTE_DEVICE& m_device;
    int m_cols;
    int m_rows;
    std::unordered_map<int, PLACER_KIND_SITES> m_by_kind;
};

// The kinds of zipi sites the placer gives registers on routing, in order of preference: short
// wires, long wires (whose registers have a delay chain) for a register whose location constraint
// holds no short wire, and LAB routing inputs (LEIMs) for one whose constraint holds only those.
// Registers that the placer and the retimer place freely take the first.
inline constexpr std::array<DEV_ELEMENT_ENUM, 3> PLACER_ZIPI_SITE_KINDS = {DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_LONG,
                                                                       DEV_ELEMENT_LAB_RE};
inline constexpr DEV_ELEMENT_ENUM PLACER_ZIPI_SITE_KIND = PLACER_ZIPI_SITE_KINDS[0];
