/*
 * Keeps a stack of undo actions and a list of checkpoints that mark heights of that stack; going
 * back pops and runs actions, newest first, down to a height.
 */
#include "fitter/vcm/fitter_vcm_journal.h"

#include <algorithm>

uint64_t VCM_JOURNAL::checkpoint() {
    if (m_checkpoints.empty() || m_checkpoints.back().second != m_undo.size()) {
        m_checkpoints.emplace_back(m_next_id++, m_undo.size());
    }
    return m_checkpoints.back().first;
}

bool VCM_JOURNAL::restore(uint64_t id) {
    auto known = std::find_if(m_checkpoints.begin(), m_checkpoints.end(), [id](const auto& c) { return c.first == id; });
    if (known == m_checkpoints.end()) return false;
    // The restored checkpoint survives, since only those at higher positions are dropped, so it
    // can be restored again.
    undo_to(known->second);
    return true;
}

// The id counter runs on, so an id from before the clear can never match a later checkpoint.
void VCM_JOURNAL::clear() {
    m_undo.clear();
    m_checkpoints.clear();
}

void VCM_JOURNAL::undo_to(size_t position) {
    while (m_undo.size() > position) {
        // Taken off the stack before it runs, so the journal no longer holds the action while it
        // executes.
        UNDO undo = std::move(m_undo.back());
        m_undo.pop_back();
        undo();
    }
    while (!m_checkpoints.empty() && m_checkpoints.back().second > position) m_checkpoints.pop_back();
}
