#include "ddb/ddb_dygr_tile_of_id.h"

DYGR_TILE_OF_ID::DYGR_TILE_OF_ID(const DYGR_TILE_RUNS& runs)
    : m_first(runs.first), m_columns(runs.columns), m_blocks((size_t(runs.ordered) + (size_t(1) << BLOCK_BITS) - 1) >> BLOCK_BITS) {
    // The runs rise with the tiles; those from the first that opens at `ordered` hold no id.
    for (size_t tile = 0; runs.ordered && m_first[tile] < runs.ordered; ++tile) {
        const size_t end = m_first[tile + 1];
        for (size_t block = (size_t(m_first[tile]) + (size_t(1) << BLOCK_BITS) - 1) >> BLOCK_BITS; block << BLOCK_BITS < end; ++block)
            m_blocks[block] = {uint16_t(tile % m_columns), uint16_t(tile / m_columns)};
    }
}
