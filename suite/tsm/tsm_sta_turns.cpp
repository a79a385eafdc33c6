#include "tsm/tsm_sta_turns.h"

#include <oneapi/tbb/task_arena.h>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

// oneTBB hands a task to its worker inside libtbb, which the thread sanitizer does not see: the
// hand-over is announced to it, so that a worker's first use of the turns (its mutex) counts as
// ordered after their set-up.
void announce_hand_over([[maybe_unused]] STA_TURNS* turns) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(turns);
#endif
}

void receive_hand_over([[maybe_unused]] STA_TURNS* turns) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(turns);
#endif
}

}  // namespace

STA_TURNS::STA_TURNS() : m_max_workers(static_cast<size_t>(tbb::this_task_arena::max_concurrency())) {}

void STA_TURNS::wait() {
    m_tasks.wait();
    // Each worker's last act is a release of the mutex; taking it here orders every job's writes,
    // and that release, before the caller's next step (the task group's own ordering is not
    // visible to race checkers).
    std::lock_guard lock(m_mutex);
}

void STA_TURNS::queue(STEP job, bool first) {
    std::lock_guard lock(m_mutex);
    (first ? m_first : m_waiting).push_back(std::move(job));
    if (m_workers == m_max_workers) return;
    ++m_workers;
    announce_hand_over(this);
    m_tasks.run([this] {
        receive_hand_over(this);
        take_turns();
    });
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
