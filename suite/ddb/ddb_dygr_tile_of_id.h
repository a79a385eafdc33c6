#pragma once
// Finds the tile whose run holds an element id, and the tile's column and row, without reading
// the element's record, which lies at random among hundreds of megabytes, and without dividing:
// the column and row of the tile of every 64th id are kept (4 bytes per 64 ids) and the runs are
// stepped through from there.
#include "ddb/ddb_dygr_node_index.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class DYGR_TILE_OF_ID {
public:
    explicit DYGR_TILE_OF_ID(const DYGR_TILE_RUNS& runs);
    struct TILE {
        size_t tile;  // DYGR_TILE_RUNS::tile
        uint32_t x;
        uint32_t y;
    };
    // The tile whose run holds `id`, an id below runs.ordered.
    TILE operator()(uint32_t id) const {
        const BLOCK block = m_blocks[id >> BLOCK_BITS];
        TILE found{size_t(block.y) * m_columns + block.x, block.x, block.y};
        while (m_first[found.tile + 1] <= id) {
            ++found.tile;
            if (++found.x == m_columns) found = {found.tile, 0, found.y + 1};
        }
        return found;
    }

private:
    static constexpr int BLOCK_BITS = 6;
    struct BLOCK {
        uint16_t x;  // tile columns and rows fit 16 bits, as the elements' positions do
        uint16_t y;
    };
    const uint32_t* m_first;
    uint32_t m_columns;
    std::vector<BLOCK> m_blocks;  // by block of ids: where the tile that holds its first id lies
};
