#pragma once
// Location constraints of atoms as the fitter design keeps them: a locked box (inclusive corners),
// or membership of a Zorvel region, with the source that made the constraint.
#include <cstdint>

enum FMAIN_CONSTRAINT_SOURCE : int32_t {
    FMAIN_CONSTRAINT_SOURCE_USER = 0,
    FMAIN_CONSTRAINT_SOURCE_COMPILER_PLACED_REGION = 17,
};

struct FMAIN_LOCKED_CONSTRAINT {
    FMAIN_LOCKED_CONSTRAINT(int32_t x0_, int32_t y0_, int32_t x1_, int32_t y1_) : x0(x0_), y0(y0_), x1(x1_), y1(y1_) {}
    int32_t x0, y0, x1, y1;
    bool operator==(const FMAIN_LOCKED_CONSTRAINT&) const = default;
};

class FMAIN_LOCATION_CONSTRAINT {
public:
    // No constraint.
    FMAIN_LOCATION_CONSTRAINT() = default;
    FMAIN_LOCATION_CONSTRAINT(const FMAIN_LOCKED_CONSTRAINT& locked, FMAIN_CONSTRAINT_SOURCE source)
        : m_has_box(true), m_locked(locked), m_source(source) {}
    // Membership of the Zorvel region of that id.
    static FMAIN_LOCATION_CONSTRAINT in_zorvel_region(int32_t region_id, FMAIN_CONSTRAINT_SOURCE source) {
        FMAIN_LOCATION_CONSTRAINT constraint;
        constraint.m_region_id = region_id;
        constraint.m_source = source;
        return constraint;
    }

    bool has_box() const { return m_has_box; }
    const FMAIN_LOCKED_CONSTRAINT& get_locked() const { return m_locked; }
    int32_t get_region_id() const { return m_region_id; }  // -1: no Zorvel region
    FMAIN_CONSTRAINT_SOURCE get_source() const { return m_source; }
    bool operator==(const FMAIN_LOCATION_CONSTRAINT&) const = default;

private:
    bool m_has_box = false;
    FMAIN_LOCKED_CONSTRAINT m_locked{0, 0, 0, 0};
    int32_t m_region_id = -1;
    FMAIN_CONSTRAINT_SOURCE m_source = FMAIN_CONSTRAINT_SOURCE_USER;
};
