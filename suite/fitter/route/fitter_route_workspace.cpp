/*
 * Lends workspaces from a locked free list, the last one returned first; `elements` sizes only a
 * newly made one, so a pool must serve a single length.
 */
#include "fitter/route/fitter_route_workspace.h"

std::unique_ptr<ROUTE_WORKSPACE> ROUTE_WORKSPACE_POOL::take(uint32_t elements) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_free.empty()) {
            std::unique_ptr<ROUTE_WORKSPACE> workspace = std::move(m_free.back());
            m_free.pop_back();
            return workspace;
        }
    }
    return std::make_unique<ROUTE_WORKSPACE>(elements);
}

void ROUTE_WORKSPACE_POOL::give_back(std::unique_ptr<ROUTE_WORKSPACE> workspace) {
    // Cleaned before the lock is taken, so other threads need not wait for it.
    workspace->state.zero();
    workspace->labels.release();
    std::lock_guard lock(m_mutex);
    m_free.push_back(std::move(workspace));
}
