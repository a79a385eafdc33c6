#include "tsm/tsm_sta_turns.h"

#include <oneapi/tbb/task_arena.h>

STA_TURNS::STA_TURNS() : m_max_workers(static_cast<size_t>(tbb::this_task_arena::max_concurrency())) {}

void STA_TURNS::wait() { m_tasks.wait(); }

void STA_TURNS::queue(STEP job, bool first) {
    std::lock_guard lock(m_mutex);
    (first ? m_first : m_waiting).push_back(std::move(job));
    if (m_workers == m_max_workers) return;
    ++m_workers;
    m_tasks.run([this] { take_turns(); });
}

// A worker leaves once no job waits; the one that puts a job back takes the next turn itself.
void STA_TURNS::take_turns() {
    for (;;) {
        STEP job;
        {
            std::lock_guard lock(m_mutex);
            std::deque<STEP>& line = m_first.empty() ? m_waiting : m_first;
            if (line.empty()) {
                --m_workers;
                return;
            }
            job = std::move(line.front());
            line.pop_front();
        }
        if (!job()) continue;
        std::lock_guard lock(m_mutex);
        m_waiting.push_back(std::move(job));
    }
}
