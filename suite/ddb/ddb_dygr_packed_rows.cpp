#include "ddb/ddb_dygr_packed_rows.h"

void DYGR_PACKED_ROWS::index_aside() {
    const size_t blocks = size() / ASIDE_BLOCK + 1;  // a position p < size() lies in block p / ASIDE_BLOCK
    m_aside_of_block.resize(blocks + 1);
    size_t kept = 0;
    for (size_t block = 0; block <= blocks; ++block) {
        while (kept < m_aside.size() && m_aside[kept].first < block * ASIDE_BLOCK) ++kept;
        m_aside_of_block[block] = uint32_t(kept);
    }
}
