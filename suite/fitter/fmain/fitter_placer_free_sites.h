#pragma once
// Which of the placer's listed locations (fitter_placer_sites.h) are still free: per kind, counted
// per tile and per square of 8 x 8 and of 64 x 64 tiles, so that the search for the nearest free
// location steps over the empty parts of the die a square at a time.
#include "fitter/fmain/fitter_placer_sites.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

class PLACER_FREE_SITES {
public:
    // Every listed location counts as free until taken.
    explicit PLACER_FREE_SITES(const PLACER_SITES& sites);
    // The free locations of the kind in tile (x, y); 0 outside the die.
    int free_at(DEV_ELEMENT_ENUM kind, int x, int y) const;
    // A location was taken or freed; locations the sites do not list change nothing.
    void taken(int32_t location) { count(location, -1); }
    void freed(int32_t location) { count(location, 1); }

    // Calls visit(x, y) for each tile holding a free location of the kind, nearest to the target
    // first: ring by ring around it (the tiles r rows or columns away), each ring row by row from
    // the bottom, each row from the left. Stops at the first visit that answers true; whether one
    // did. The counts must not change while it runs, but for that last visit's.
    template <class VISIT>
    bool nearest_first(DEV_ELEMENT_ENUM kind, DYGR_XY target, VISIT&& visit) const;

private:
    static constexpr std::array<int, 3> SHIFTS = {0, 3, 6};  // tiles, squares of 8 and of 64
    struct COUNTS {
        std::array<std::vector<int>, SHIFTS.size()> levels;  // per square, row by row
        std::array<int, SHIFTS.size()> cols{};
        int at(size_t level, int x, int y) const {
            return levels[level][size_t(y >> SHIFTS[level]) * size_t(cols[level]) + size_t(x >> SHIFTS[level])];
        }
    };
    const COUNTS* counts_of(DEV_ELEMENT_ENUM kind) const;
    void count(int32_t location, int delta);
    // The first position from `from` to `last` along row y (or column x) whose tile holds a free
    // location; -1 when none does, or the row (column) lies outside the die.
    int next_in_row(const COUNTS& counts, int y, int from, int last) const;
    int next_in_column(const COUNTS& counts, int x, int from, int last) const;
    int next_free(const COUNTS& counts, int x, int y, bool along_row, int last) const;
    template <class VISIT>
    bool visit_row(const COUNTS& counts, int y, int left, int right, VISIT& visit) const;

    const PLACER_SITES& m_sites;
    int m_cols;
    int m_rows;
    std::vector<COUNTS> m_counts;  // by kind; no levels for a kind without locations
};

template <class VISIT>
bool PLACER_FREE_SITES::visit_row(const COUNTS& counts, int y, int left, int right, VISIT& visit) const {
    for (int x = next_in_row(counts, y, left, right); x >= 0; x = next_in_row(counts, y, x + 1, right))
        if (visit(x, y)) return true;
    return false;
}

template <class VISIT>
bool PLACER_FREE_SITES::nearest_first(DEV_ELEMENT_ENUM kind, DYGR_XY target, VISIT&& visit) const {
    const COUNTS* counts = counts_of(kind);
    if (!counts) return false;
    // Rings nearer than the die's edge hold no tile (for a target outside the die).
    const int to_die = std::max({0, -target.x, target.x - (m_cols - 1), -target.y, target.y - (m_rows - 1)});
    for (int r = to_die;; ++r) {
        const int left = target.x - r, right = target.x + r, bottom = target.y - r, top = target.y + r;
        if (visit_row(*counts, bottom, left, right, visit)) return true;
        if (r > 0) {
            // The ring's two sides, row by row, the left one first.
            int on_left = next_in_column(*counts, left, bottom + 1, top - 1);
            int on_right = next_in_column(*counts, right, bottom + 1, top - 1);
            while (on_left >= 0 || on_right >= 0) {
                if (on_left >= 0 && (on_right < 0 || on_left <= on_right)) {
                    if (visit(left, on_left)) return true;
                    on_left = next_in_column(*counts, left, on_left + 1, top - 1);
                } else {
                    if (visit(right, on_right)) return true;
                    on_right = next_in_column(*counts, right, on_right + 1, top - 1);
                }
            }
            if (visit_row(*counts, top, left, right, visit)) return true;
        }
        if (left <= 0 && bottom <= 0 && right >= m_cols - 1 && top >= m_rows - 1) return false;  // the whole die seen
    }
}
