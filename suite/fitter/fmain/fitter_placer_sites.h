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

// The locations of one kind, tile by tile (tiles in row order), packed into one list. Filled in
// two rounds over the same locations in the same order: count() each, make_room(), then file()
// each; a tile keeps its locations in the order they were filed.
class PLACER_KIND_SITES {
public:
    explicit PLACER_KIND_SITES(size_t tiles) : m_begin(tiles + 2, 0) {}
    void count(size_t tile) { ++m_begin[tile + 2]; }
    void make_room();
    void file(size_t tile, int32_t location) { m_locations[m_begin[tile + 1]++] = location; }

    std::span<const int32_t> at(size_t tile) const {
        return {m_locations.data() + m_begin[tile], m_locations.data() + m_begin[tile + 1]};
    }
    // From a bit per tile: a few kilobytes for the whole die, so that a move that lands on a tile
    // without a location of the kind is ruled out without a cache miss.
    bool empty_at(size_t tile) const { return !(m_occupied[tile / 64] >> (tile % 64) & 1); }

private:
    // Once filed, a tile's locations run from m_begin[tile] to m_begin[tile + 1]. While filing,
    // m_begin[tile + 1] is where the tile's next location goes: it starts at the tile's first and
    // ends at its last plus one, which is where the next tile's locations start.
    std::vector<uint32_t> m_begin;
    std::vector<int32_t> m_locations;
    std::vector<uint64_t> m_occupied;  // per tile, a bit: whether it holds a location
};

class PLACER_SITES {
public:
    explicit PLACER_SITES(const ROUTE_DEVICE& device);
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

// Keeps the sites listed for a device for the next placer run (each placer run of a compile
// places on the same device) until it is dropped.
class PLACER_SITES_KEEPER {
public:
    // The kept sites when they were listed for this device, else newly listed ones (then kept).
    const PLACER_SITES& of(const std::shared_ptr<const ROUTE_DEVICE>& device);
    // Drops what is kept.
    void clear();

private:
    std::weak_ptr<const ROUTE_DEVICE> m_device;
    std::unique_ptr<const PLACER_SITES> m_sites;
};

// The kinds of zipi sites the placer gives registers on routing, in order of preference: short
// wires, long wires (whose registers have a delay chain) for a register whose location constraint
// holds no short wire, and LAB routing inputs (LEIMs) for one whose constraint holds only those.
// Registers that the placer and the retimer place freely take the first.
inline constexpr std::array<DEV_ELEMENT_ENUM, 3> PLACER_ZIPI_SITE_KINDS = {DEV_ELEMENT_WIRE_SHORT, DEV_ELEMENT_WIRE_LONG,
                                                                       DEV_ELEMENT_LAB_RE};
inline constexpr DEV_ELEMENT_ENUM PLACER_ZIPI_SITE_KIND = PLACER_ZIPI_SITE_KINDS[0];
