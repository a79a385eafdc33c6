#pragma once
// The bounding box of a net's placed atoms, in tiles, with how many atoms lie on each of its four
// sides. Adding a tile only widens it; taking one out keeps it exact unless that tile was the last
// on a side, which only a recount of the net's atoms can settle.
#include "ddb/ddb_dygr_place.h"

#include <climits>
#include <cstdint>

class PLACER_NET_BOX {
public:
    void add(DYGR_XY tile) {
        if (m_x0 > m_x1) {
            *this = {};
            m_x0 = m_x1 = tile.x;
            m_y0 = m_y1 = tile.y;
            m_on_x0 = m_on_x1 = m_on_y0 = m_on_y1 = 1;
            return;
        }
        widen(tile.x, m_x0, m_on_x0, m_x1, m_on_x1);
        widen(tile.y, m_y0, m_on_y0, m_y1, m_on_y1);
    }
    // Takes out a tile added before; false, with the box unchanged, when it was the last on a side.
    bool remove(DYGR_XY tile) {
        if ((tile.x == m_x0 && m_on_x0 == 1) || (tile.x == m_x1 && m_on_x1 == 1) || (tile.y == m_y0 && m_on_y0 == 1) ||
            (tile.y == m_y1 && m_on_y1 == 1))
            return false;
        m_on_x0 -= tile.x == m_x0;
        m_on_x1 -= tile.x == m_x1;
        m_on_y0 -= tile.y == m_y0;
        m_on_y1 -= tile.y == m_y1;
        return true;
    }
    void clear() { *this = {}; }
    // Width plus height; 0 for an empty box.
    int64_t half_perimeter() const { return m_x0 > m_x1 ? 0 : int64_t(m_x1 - m_x0) + int64_t(m_y1 - m_y0); }

private:
    static void widen(int at, int& low, int& on_low, int& high, int& on_high) {
        if (at < low) low = at, on_low = 1;
        else if (at == low) ++on_low;
        if (at > high) high = at, on_high = 1;
        else if (at == high) ++on_high;
    }

    int m_x0 = INT_MAX, m_x1 = INT_MIN, m_y0 = INT_MAX, m_y1 = INT_MIN;
    int m_on_x0 = 0, m_on_x1 = 0, m_on_y0 = 0, m_on_y1 = 0;
};
