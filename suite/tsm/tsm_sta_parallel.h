#pragma once
// Range helpers and the countdown of the timing analysis on oneTBB workers (internal to the engine).
#include "parallel_hand_off.h"
#include "prefetch_line.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <utility>

inline constexpr size_t STA_GRAIN = 512;               // nodes per task in a level walk
inline constexpr size_t STA_FILL_GRAIN = size_t(1) << 14;  // elements per task in flat passes

// How far ahead of a read at random the walks ask for the line it needs.
inline constexpr size_t STA_PREFETCH_DISTANCE = 16;

// Runs body(i) for i in [begin, end): serially when the range is small, else in chunks of at
// least `grain` on the workers. While it waits for its chunks, the calling thread takes no other
// task, so a walk that splits a wide level is not held up behind another whole walk.
template <class Body>
void sta_for_range(size_t begin, size_t end, const Body& body, size_t grain = STA_GRAIN) {
    if (end - begin <= grain) {
        for (size_t i = begin; i < end; ++i) body(i);
        return;
    }
    tbb::this_task_arena::isolate([&] {
        par::parallel_for(tbb::blocked_range<size_t>(begin, end, grain), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t i = r.begin(); i != r.end(); ++i) body(i);
        });
    });
}

// A step that waits for a known number of parts: the thread that finishes the last part runs it,
// so no thread sits waiting for the others.
class STA_COUNTDOWN {
public:
    STA_COUNTDOWN(size_t parts, std::function<void()> then) : m_left(parts), m_then(std::move(then)) {}
    void done() {
        if (m_left.fetch_sub(1, std::memory_order_acq_rel) == 1) m_then();
    }

private:
    std::atomic<size_t> m_left;
    std::function<void()> m_then;
};

// The number of chunks of `grain` elements of [begin, end): at least one, so that a countdown
// over an empty range still runs its step.
inline size_t sta_chunks(size_t begin, size_t end, size_t grain) {
    return std::max<size_t>(1, (end - begin + grain - 1) / grain);
}
