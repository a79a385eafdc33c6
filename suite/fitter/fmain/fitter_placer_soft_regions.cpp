/*
 * Splits the die into ranges of columns and rows around the seed positions and measures how far
 * atoms stray from theirs. The constructor works out each seeded atom's ranges once; distance()
 * compares a tile with them, and cost() adds that up over whole macros at their present tiles. An
 * atom without a seed costs nothing wherever it sits.
 */
#include "fitter/fmain/fitter_placer_soft_regions.h"

#include "fitter/fmain/fitter_placer_state.h"

#include <algorithm>

namespace {

// The distinct values, ascending.
std::vector<int> distinct(std::vector<int> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// The range of the cells nearer to `value` than to its neighbours among `values` (a tie goes to
// the lower one), within [0, extent).
std::pair<int, int> nearest_range(const std::vector<int>& values, int value, int extent) {
    // `value` has to be one of the sorted, distinct `values`. With values 2, 7 and 11 and an
    // extent of 20, 7 gets 5 to 9, 2 gets 0 to 4 and 11 gets 10 to 19; cell 9 is two away from
    // both 7 and 11 and goes to 7.
    const size_t i = size_t(std::lower_bound(values.begin(), values.end(), value) - values.begin());
    const int low = i == 0 ? 0 : (values[i - 1] + value) / 2 + 1;
    const int high = i + 1 == values.size() ? extent - 1 : (value + values[i + 1]) / 2;
    return {low, high};
}

}  // namespace

PLACER_SOFT_REGIONS::PLACER_SOFT_REGIONS(const std::vector<std::optional<DYGR_XY>>& positions, int cols, int rows) {
    std::vector<int> xs, ys;
    for (const std::optional<DYGR_XY>& position : positions)
        if (position) {
            xs.push_back(position->x);
            ys.push_back(position->y);
        }
    xs = distinct(std::move(xs));
    ys = distinct(std::move(ys));
    m_seeds.resize(positions.size());
    for (size_t atom = 0; atom < positions.size(); ++atom) {
        if (!positions[atom]) continue;
        const DYGR_XY at = *positions[atom];
        const auto [x0, x1] = nearest_range(xs, at.x, cols);
        const auto [y0, y1] = nearest_range(ys, at.y, rows);
        m_seeds[atom] = SEED{at, x0, x1, y0, y1};
        ++m_seeded;
    }
}

std::optional<DYGR_XY> PLACER_SOFT_REGIONS::position(int atom) const {
    // A negative index turns into a huge size_t, so the same bound refuses it.
    if (size_t(atom) >= m_seeds.size() || !m_seeds[size_t(atom)]) return std::nullopt;
    return m_seeds[size_t(atom)]->position;
}

int PLACER_SOFT_REGIONS::distance(int atom, DYGR_XY tile) const {
    if (size_t(atom) >= m_seeds.size() || !m_seeds[size_t(atom)] || tile.x < 0) return 0;
    const SEED& seed = *m_seeds[size_t(atom)];
    // At most one difference per axis is positive: for columns 5 to 9, column 12 adds 3 and column
    // 3 adds 2.
    return std::max({0, seed.x0 - tile.x, tile.x - seed.x1}) + std::max({0, seed.y0 - tile.y, tile.y - seed.y1});
}

double PLACER_SOFT_REGIONS::cost(const PLACER_STATE& state, std::span<const int> macros) const {
    if (empty()) return 0;
    int total = 0;
    for (const int macro : macros)
        for (const int atom : state.macros()[size_t(macro)].atoms) total += distance(atom, state.tile(atom));
    return double(total);
}

void PLACER_SOFT_REGIONS::append_to(std::vector<uint64_t>& words) const {
    words.push_back(m_seeded);
    for (size_t atom = 0; atom < m_seeds.size(); ++atom)
        if (m_seeds[atom]) words.insert(words.end(), {atom, uint64_t(m_seeds[atom]->position.x), uint64_t(m_seeds[atom]->position.y)});
}
