#pragma once
// The oneTBB parallel algorithms and task group the project uses, under one name each
// (par::parallel_for, par::parallel_for_each, par::parallel_reduce, par::parallel_sort,
// par::task_group), with the same arguments as oneTBB's, and par::max_workers.
//
// oneTBB hands work from the caller to its workers and back inside libtbb, in code that
// ThreadSanitizer does not see, so the checker finds no order between what the caller wrote before
// a loop and what a worker reads in it, nor between a worker's writes and the caller's reads once
// the loop is over. In a ThreadSanitizer build these names mark that hand-off
// (parallel_hand_off_tsan.h); in other builds they are oneTBB's own names.
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_for_each.h>
#include <oneapi/tbb/parallel_reduce.h>
#include <oneapi/tbb/parallel_sort.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <cstddef>

#if defined(__SANITIZE_THREAD__)
#include "parallel_hand_off_tsan.h"
#else
namespace par {
using tbb::parallel_for;
using tbb::parallel_for_each;
using tbb::parallel_reduce;
using tbb::parallel_sort;
using tbb::task_group;
}  // namespace par
#endif

namespace par {
// The threads a parallel algorithm started here may run on: the current arena's, within the
// process-wide limit (a host's thread count), which the arena's own count does not reflect.
inline size_t max_workers() {
    return std::min(size_t(tbb::this_task_arena::max_concurrency()),
                    tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
}
}  // namespace par
