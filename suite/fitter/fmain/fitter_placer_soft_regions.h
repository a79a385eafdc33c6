#pragma once
// Where a global placement put the atoms that the placer is about to place (the partitioner's
// part centres, say): each such atom's position and its soft region. The regions share the die
// out between the positions: an atom's region spans the columns nearer to its position's column
// than to the column of any other position, and likewise the rows, so the part centres of a
// partitioner give back their parts. The greedy fill starts a seeded macro at the free site
// nearest its anchor's position, and the annealer's cost adds, per seeded atom, its distance in
// tiles outside its region, weighed like one net's length: the atoms stay near the global
// placement, without a hard limit.
#include "ddb/ddb_dygr_place.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class PLACER_STATE;

class PLACER_SOFT_REGIONS {
public:
    // No seeded atom.
    PLACER_SOFT_REGIONS() = default;
    // One entry per atom of the placer's state (none: a free atom); positions lie on a die of
    // cols x rows tiles.
    PLACER_SOFT_REGIONS(const std::vector<std::optional<DYGR_XY>>& positions, int cols, int rows);

    bool empty() const { return m_seeded == 0; }
    std::optional<DYGR_XY> position(int atom) const;
    // The distance in tiles from the seeded atom's tile to its region (0 inside it, or while the
    // atom has no tile; 0 for a free atom).
    int distance(int atom, DYGR_XY tile) const;
    // The summed distances of the atoms of the macros, at their tiles in the state.
    double cost(const PLACER_STATE& state, std::span<const int> macros) const;
    // Each seeded atom with its position, for what a run reads (fitter_placer_result_keeper.h).
    void append_to(std::vector<uint64_t>& words) const;

private:
    struct SEED {
        DYGR_XY position;
        int x0, x1, y0, y1;  // the region, inclusive
    };
    std::vector<std::optional<SEED>> m_seeds;  // per atom
    size_t m_seeded = 0;
};
