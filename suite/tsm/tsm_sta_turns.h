#pragma once
// Turns of the analysis' jobs on the workers (internal to the engine).
#include "parallel_hand_off.h"
#include "tsm/tsm_sta_parallel.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

// Shares the workers of the caller's arena among jobs by turns. A job is a step run again and
// again until it answers false. Workers take the job that has waited longest, and a job that is
// not complete goes back to the end of the line, so that more long sequential jobs than workers
// finish together rather than in rounds. Jobs added with add_first (short steps that others wait
// for) have a line of their own that goes first. Jobs may add jobs while they run.
class STA_TURNS {
public:
    using STEP = std::function<bool()>;

    STA_TURNS();
    STA_TURNS(const STA_TURNS&) = delete;
    STA_TURNS& operator=(const STA_TURNS&) = delete;
    ~STA_TURNS() { wait(); }

    void add(STEP job) { queue(std::move(job), false); }
    void add_first(STEP job) { queue(std::move(job), true); }
    // Returns once every job is complete, the calling thread taking turns meanwhile.
    void wait();

private:
    void queue(STEP job, bool first);
    void take_turns();

    par::task_group m_tasks;
    const size_t m_max_workers;
    std::mutex m_mutex;
    std::deque<STEP> m_first, m_waiting;
    size_t m_workers = 0;  // tasks taking turns
};

// Adds the one-turn jobs body(chunk_begin, chunk_end) over [begin, end) with add_first,
// sta_chunks(begin, end, grain) of them.
template <class Body>
void sta_add_chunks(STA_TURNS& turns, size_t begin, size_t end, size_t grain, const Body& body) {
    const size_t chunks = sta_chunks(begin, end, grain);
    for (size_t c = 0; c < chunks; ++c) {
        const size_t from = std::min(end, begin + c * grain), to = std::min(end, from + grain);
        turns.add_first([body, from, to] {
            body(from, to);
            return false;
        });
    }
}
