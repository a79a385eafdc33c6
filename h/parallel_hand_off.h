#pragma once
// The oneTBB parallel algorithms and task group the project uses, under one name each
// (par::parallel_for, par::parallel_for_each, par::parallel_reduce, par::parallel_sort,
// par::task_group), with the same arguments as oneTBB's.
//
// oneTBB hands work from the caller to its workers and back inside libtbb, in code that
// ThreadSanitizer does not see, so the checker finds no order between what the caller wrote before
// a loop and what a worker reads in it, nor between a worker's writes and the caller's reads once
// the loop is over. In a ThreadSanitizer build these names mark that hand-off
// (parallel_hand_off_tsan.h); in other builds they are oneTBB's own names.
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_for_each.h>
#include <oneapi/tbb/parallel_reduce.h>
#include <oneapi/tbb/parallel_sort.h>
#include <oneapi/tbb/task_group.h>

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
