#include "ddb/ddb_dygr_fill_vector.h"

#include <oneapi/tbb/parallel_for.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr size_t SMALL_BLOCK = size_t(1) << 20;  // below this, faults cost less than the call
constexpr uintptr_t BACKING_GRAIN = uintptr_t(1) << 22;  // bytes one worker backs at a time

}  // namespace

void dygr_back_pages(void* data, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    if (bytes < SMALL_BLOCK) return;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (uintptr_t(data) + page - 1) & ~(page - 1), end = (uintptr_t(data) + bytes) & ~(page - 1);
    if (begin >= end) return;
    // The kernel backs one range on the calling thread; split, the workers share the work.
    const size_t grains = (end - begin + BACKING_GRAIN - 1) / BACKING_GRAIN;
    tbb::parallel_for(size_t(0), grains, [&](size_t grain) {
        const uintptr_t first = begin + grain * BACKING_GRAIN, last = std::min(end, first + BACKING_GRAIN);
        madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
    });
#else
    (void)data;
    (void)bytes;
#endif
}
