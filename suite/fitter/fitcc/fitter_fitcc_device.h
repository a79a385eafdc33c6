#pragma once
// The fitter's view of the current device: the placement grid of its die, asked by position. The
// device factory makes it over the die that is current then; the environment owns it.
#include "ddb/ddb_dev_element.h"

class DEV_PAD;
class DYGR_PLACE_INFO;

class FITCC_DEVICE {
public:
    explicit FITCC_DEVICE(const DYGR_PLACE_INFO* place_info) : m_place_info(place_info) {}

    // Columns and rows of the grid; 0 without a die.
    int get_nx() const;
    int get_ny() const;
    // The element kind of the site at (x, y, z); DEV_ELEMENT_INVALID where there is none, off
    // the grid included.
    DEV_ELEMENT_ENUM get_physical_location_type(int x, int y, int z) const;
    // The pad of the I/O site at (x, y, z), as the current device's pads answer for its gid;
    // null where there is none.
    const DEV_PAD* get_pad_from_location(int x, int y, int z) const;
    // The die's placement grid; null without a die.
    const DYGR_PLACE_INFO* get_place_info() const { return m_place_info; }

private:
    const DYGR_PLACE_INFO* m_place_info;  // null: no die
};
