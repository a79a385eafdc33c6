/*
 * Keeps, for each kind, the number of free locations at three scales and uses them to skip empty
 * stretches of a row or column. The constructor fills all scales from the site lists, and count()
 * applies each taking or freeing to all of them. The search relies on every square's number being
 * the sum of its tiles' numbers.
 */
#include "fitter/fmain/fitter_placer_free_sites.h"

PLACER_FREE_SITES::PLACER_FREE_SITES(const PLACER_SITES& sites) : m_sites(sites), m_cols(sites.cols()), m_rows(sites.rows()) {
    for (const DEV_ELEMENT_ENUM kind : sites.kinds()) {
        // Indexed by the kind's number; kinds skipped on the way get empty levels, which
        // counts_of() reports as no counts.
        if (size_t(kind) >= m_counts.size()) m_counts.resize(size_t(kind) + 1);
        COUNTS& counts = m_counts[size_t(kind)];
        for (size_t level = 0; level < SHIFTS.size(); ++level) {
            const int side = 1 << SHIFTS[level];
            // Rounded up so that a partial square at the edge has its own entry: 100 columns in
            // squares of 8 give 107 / 8 = 13.
            counts.cols[level] = (m_cols + side - 1) / side;
            counts.levels[level].assign(size_t(counts.cols[level]) * size_t((m_rows + side - 1) / side), 0);
        }
        const PLACER_KIND_SITES& of_kind = *sites.of_kind(kind);
        for (int y = 0; y < m_rows; ++y)
            for (int x = 0; x < m_cols; ++x) {
                const int in_tile = int(of_kind.at(size_t(y) * size_t(m_cols) + size_t(x)).size());
                for (size_t level = 0; level < SHIFTS.size(); ++level)
                    counts.levels[level][size_t(y >> SHIFTS[level]) * size_t(counts.cols[level]) + size_t(x >> SHIFTS[level])] += in_tile;
            }
    }
}

const PLACER_FREE_SITES::COUNTS* PLACER_FREE_SITES::counts_of(DEV_ELEMENT_ENUM kind) const {
    if (size_t(kind) >= m_counts.size() || m_counts[size_t(kind)].levels.front().empty()) return nullptr;
    return &m_counts[size_t(kind)];
}

int PLACER_FREE_SITES::free_at(DEV_ELEMENT_ENUM kind, int x, int y) const {
    const COUNTS* counts = counts_of(kind);
    // COUNTS::at() checks no bounds, and an x past the last column would read a tile of the next
    // row.
    if (!counts || x < 0 || y < 0 || x >= m_cols || y >= m_rows) return 0;
    return counts->at(0, x, y);
}

void PLACER_FREE_SITES::count(int32_t location, int delta) {
    // The anchor is looked up by the same rules that listed the sites, so its kind has counts to
    // change.
    const std::optional<PLACER_SITES::ANCHOR> anchor = m_sites.anchor_of(location);
    if (!anchor) return;
    COUNTS& counts = m_counts[size_t(anchor->kind)];
    for (size_t level = 0; level < SHIFTS.size(); ++level)
        counts.levels[level][size_t(anchor->tile.y >> SHIFTS[level]) * size_t(counts.cols[level]) +
                             size_t(anchor->tile.x >> SHIFTS[level])] += delta;
}

int PLACER_FREE_SITES::next_in_row(const COUNTS& counts, int y, int from, int last) const {
    if (y < 0 || y >= m_rows) return -1;
    // Both ends are cut to the die, as a ring around the target may reach past it; if nothing
    // remains, the search ends at once with -1.
    return next_free(counts, std::max(from, 0), y, true, std::min(last, m_cols - 1));
}

int PLACER_FREE_SITES::next_in_column(const COUNTS& counts, int x, int from, int last) const {
    if (x < 0 || x >= m_cols) return -1;
    return next_free(counts, x, std::max(from, 0), false, std::min(last, m_rows - 1));
}

// Steps past the largest empty square around the position until a tile holds a free location.
int PLACER_FREE_SITES::next_free(const COUNTS& counts, int x, int y, bool along_row, int last) const {
    int& position = along_row ? x : y;
    while (position <= last) {
        // Squares nest: from the coarsest down, the first empty one is the largest.
        size_t level = SHIFTS.size();
        while (level > 0 && counts.at(level - 1, x, y) > 0) --level;
        // Level 0 is reached only when the tile itself holds a free location, not merely a square
        // around it.
        if (level == 0) return position;
        // Moves to the start of the next square, not by a full side: from 13 in an empty square of
        // 8, (1 + 1) << 3 gives 16.
        position = ((position >> SHIFTS[level - 1]) + 1) << SHIFTS[level - 1];
    }
    return -1;
}
