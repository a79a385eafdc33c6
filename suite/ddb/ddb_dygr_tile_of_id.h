#pragma once
// Finds the tile whose run holds an element id without reading the element's record, which lies
// at random among hundreds of megabytes: the tile of every 64th id is kept (4 bytes per 64 ids)
// and the runs are stepped through from there.
#include "ddb/ddb_dygr_node_index.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class DYGR_TILE_OF_ID {
public:
    explicit DYGR_TILE_OF_ID(const DYGR_TILE_RUNS& runs);
    // The tile (DYGR_TILE_RUNS::tile) whose run holds `id`, an id below runs.ordered.
    size_t operator()(uint32_t id) const {
        size_t tile = m_tile_of_block[id >> BLOCK_BITS];
        while (m_first[tile + 1] <= id) ++tile;
        return tile;
    }

private:
    static constexpr int BLOCK_BITS = 6;
    const uint32_t* m_first;
    std::vector<uint32_t> m_tile_of_block;  // by block of ids: the tile that holds its first id
};
