#pragma once
// Range helpers of the timing analysis on oneTBB workers (internal to the engine).
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cstddef>

inline constexpr size_t STA_GRAIN = 512;               // nodes per task in a level walk
inline constexpr size_t STA_FILL_GRAIN = size_t(1) << 14;  // elements per task in flat passes

// How far ahead of a read at random the walks ask for the line it needs.
inline constexpr size_t STA_PREFETCH_DISTANCE = 16;

inline void sta_prefetch(const void* address) { __builtin_prefetch(address); }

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
        tbb::parallel_for(tbb::blocked_range<size_t>(begin, end, grain), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t i = r.begin(); i != r.end(); ++i) body(i);
        });
    });
}

// Sets [begin, end) to value on the workers, so that a big reset does not run on one core.
template <class ARRAY, class T>
void sta_fill(ARRAY& array, size_t begin, size_t end, T value) {
    tbb::parallel_for(tbb::blocked_range<size_t>(begin, end, STA_FILL_GRAIN), [&](const tbb::blocked_range<size_t>& r) {
        std::fill(array.begin() + static_cast<ptrdiff_t>(r.begin()), array.begin() + static_cast<ptrdiff_t>(r.end()), value);
    });
}
