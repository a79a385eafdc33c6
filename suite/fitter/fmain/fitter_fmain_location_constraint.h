#pragma once
// Location constraints of atoms as the fitter design keeps them: locked locations, or membership
// of a Zorvel region, with the source that made the constraint and whether it is soft-locked (a
// constraint the fitter made for itself and may drop before placing).
#include <cstdint>
#include <vector>

enum FMAIN_CONSTRAINT_SOURCE : int32_t {
    FMAIN_CONSTRAINT_SOURCE_USER = 0,
    FMAIN_CONSTRAINT_SOURCE_PIN_ASSIGNMENT = 7,  // an atom's location from the user's assignments
    FMAIN_CONSTRAINT_SOURCE_LOCATION_LOCK = 9,  // a location the periphery or the user locked
    FMAIN_CONSTRAINT_SOURCE_LOCKED = 14,        // the locked location the periphery flow keeps
    FMAIN_CONSTRAINT_SOURCE_COMPILER_PLACED_REGION = 17,
};

// A coordinate of a locked location that may take any value.
inline constexpr int32_t FMAIN_ANY_COORDINATE = -1;

// A locked location: a box of tiles with inclusive corners, and the sub-location inside the tile
// (FMAIN_ANY_COORDINATE: any). A coordinate range whose two ends are FMAIN_ANY_COORDINATE spans
// the whole device along that axis.
struct FMAIN_LOCKED_CONSTRAINT {
    FMAIN_LOCKED_CONSTRAINT(int32_t x0_, int32_t y0_, int32_t x1_, int32_t y1_, int32_t z_ = FMAIN_ANY_COORDINATE)
        : x0(x0_), y0(y0_), x1(x1_), y1(y1_), z(z_) {}
    // One location; any coordinate may be FMAIN_ANY_COORDINATE.
    static FMAIN_LOCKED_CONSTRAINT at(int32_t x, int32_t y, int32_t z) { return {x, y, x, y, z}; }

    int32_t get_xmin() const { return x0; }
    int32_t get_ymin() const { return y0; }
    int32_t get_xmax() const { return x1; }
    int32_t get_ymax() const { return y1; }
    int32_t get_sub_location() const { return z; }
    bool x_is_any() const { return x0 == FMAIN_ANY_COORDINATE && x1 == FMAIN_ANY_COORDINATE; }
    bool y_is_any() const { return y0 == FMAIN_ANY_COORDINATE && y1 == FMAIN_ANY_COORDINATE; }
    // Some coordinate is fixed.
    bool has_constraint() const { return !x_is_any() || !y_is_any() || z != FMAIN_ANY_COORDINATE; }
    // One tile and one sub-location.
    bool is_specified_exactly() const { return x0 == x1 && y0 == y1 && !x_is_any() && !y_is_any() && z != FMAIN_ANY_COORDINATE; }

    int32_t x0, y0, x1, y1, z;
    bool operator==(const FMAIN_LOCKED_CONSTRAINT&) const = default;
};

// A location constraint: locked locations, each from the source that set it (one per source), or
// membership of a Zorvel region. The first locked location is the constraint's own box, the one
// the placer honours.
class FMAIN_LOCATION_CONSTRAINT {
public:
    // No constraint.
    FMAIN_LOCATION_CONSTRAINT() = default;
    FMAIN_LOCATION_CONSTRAINT(const FMAIN_LOCKED_CONSTRAINT& locked, FMAIN_CONSTRAINT_SOURCE source) : m_source(source) {
        m_locked.push_back({source, locked});
    }
    // Membership of the Zorvel region of that id.
    static FMAIN_LOCATION_CONSTRAINT in_zorvel_region(int32_t region_id, FMAIN_CONSTRAINT_SOURCE source) {
        FMAIN_LOCATION_CONSTRAINT constraint;
        constraint.m_region_id = region_id;
        constraint.m_source = source;
        return constraint;
    }

    bool has_box() const { return !m_locked.empty(); }
    // The constraint's own box; without a locked location every coordinate may take any value.
    const FMAIN_LOCKED_CONSTRAINT& get_locked() const { return m_locked.empty() ? ANY_LOCATION : m_locked.front().locked; }
    // Sets the locked location of the source, replacing an earlier one of the same source.
    void add_locked_constraint(FMAIN_CONSTRAINT_SOURCE source, const FMAIN_LOCKED_CONSTRAINT& locked);
    bool has_locked_constraint(FMAIN_CONSTRAINT_SOURCE source) const;
    // The source's locked location; every coordinate any when the source set none.
    const FMAIN_LOCKED_CONSTRAINT& get_locked_constraint(FMAIN_CONSTRAINT_SOURCE source) const;
    int32_t get_region_id() const { return m_region_id; }  // -1: no Zorvel region
    FMAIN_CONSTRAINT_SOURCE get_source() const { return m_source; }
    // Neither a locked location nor a region.
    bool is_empty() const { return m_locked.empty() && m_region_id == -1; }
    bool is_softlocked() const { return m_softlocked; }
    void set_softlocked(bool softlocked) { m_softlocked = softlocked; }
    bool operator==(const FMAIN_LOCATION_CONSTRAINT&) const = default;

private:
    struct SOURCED_LOCATION {
        FMAIN_CONSTRAINT_SOURCE source;
        FMAIN_LOCKED_CONSTRAINT locked;
        bool operator==(const SOURCED_LOCATION&) const = default;
    };
    static inline const FMAIN_LOCKED_CONSTRAINT ANY_LOCATION{FMAIN_ANY_COORDINATE, FMAIN_ANY_COORDINATE, FMAIN_ANY_COORDINATE,
                                                              FMAIN_ANY_COORDINATE};
    const SOURCED_LOCATION* find(FMAIN_CONSTRAINT_SOURCE source) const;

    std::vector<SOURCED_LOCATION> m_locked;
    int32_t m_region_id = -1;
    FMAIN_CONSTRAINT_SOURCE m_source = FMAIN_CONSTRAINT_SOURCE_USER;
    bool m_softlocked = false;
};
