/*
 * Picks codes for the most frequent keys, then takes over the finished rows and indexes the edges
 * kept aside. The order is fixed: entry() reads the key table that set_codes fills, and set_rows
 * drops it, so every entry is made between the two calls.
 */
#include "ddb/ddb_dygr_packed_rows.h"

void DYGR_PACKED_ROWS::set_codes(const DYGR_TILE_RUNS& runs, const uint64_t* counts) {
    m_runs = runs;
    std::vector<uint32_t> keys;
    for (uint32_t key = 0; key < KEYS; ++key)
        if (counts[key]) keys.push_back(key);
    std::stable_sort(keys.begin(), keys.end(), [&](uint32_t a, uint32_t b) { return counts[a] > counts[b]; });
    keys.resize(std::min<size_t>(keys.size(), ASIDE));
    m_code_of.assign(KEY_SLOTS, uint8_t(ASIDE));
    m_tile_steps.fill(STEP{INT8_MIN, INT8_MIN});
    for (uint32_t code = 0; code < keys.size(); ++code) {
        // Undoes the packing of far_end: key 7696 gives step 481, so dx is 481 % 31 - 15 = 1 and
        // dy is 481 / 31 - 15 = 0.
        const uint32_t step = keys[code] / 16;
        const STEP tile_step{int8_t(int(step % STEP_SPAN) - MAX_STEP), int8_t(int(step / STEP_SPAN) - MAX_STEP)};
        m_steps[code] = ptrdiff_t(tile_step.dy) * ptrdiff_t(runs.columns) + tile_step.dx;
        m_tile_steps[code] = tile_step;
        m_type_bits[code] = DEV_GID(keys[code] % 16) << 28;
        m_code_of[keys[code]] = uint8_t(code);
    }
}

void DYGR_PACKED_ROWS::set_rows(DYGR_FILL_VECTOR<uint16_t> entries, std::vector<std::pair<uint32_t, DEV_GID>> aside) {
    m_entries = std::move(entries);
    m_aside = std::move(aside);
    m_code_of = {};
    index_aside();
}

void DYGR_PACKED_ROWS::index_aside() {
    const size_t blocks = size() / ASIDE_BLOCK + 1;  // a position p < size() lies in block p / ASIDE_BLOCK
    m_aside_of_block.resize(blocks + 1);
    size_t kept = 0;
    // One pass is enough because m_aside is sorted by position.
    for (size_t block = 0; block <= blocks; ++block) {
        while (kept < m_aside.size() && m_aside[kept].first < block * ASIDE_BLOCK) ++kept;
        m_aside_of_block[block] = uint32_t(kept);
    }
}
