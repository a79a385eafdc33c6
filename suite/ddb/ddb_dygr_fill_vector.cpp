#include "ddb/ddb_dygr_fill_vector.h"

#include "ddb/ddb_dygr_grow_backed.h"
#include "huge_page_memory.h"
#include "parallel_hand_off.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr size_t SMALL_BLOCK = size_t(1) << 20;  // below this, faults cost less than the call
constexpr uintptr_t BACKING_GRAIN = uintptr_t(1) << 22;  // bytes one worker backs at a time

// Free blocks of HUGE_PAGE_BYTES and more that the kernel holds, in huge pages. Each line of
// /proc/buddyinfo names a zone ("Node 0, zone Normal") and then counts its free blocks of 1, 2, 4,
// ... pages.
size_t free_huge_pages() {
    const size_t pages_per_huge_page = HUGE_PAGE_BYTES / size_t(sysconf(_SC_PAGESIZE));
    std::ifstream info("/proc/buddyinfo");
    size_t free = 0;
    for (std::string line; std::getline(info, line);) {
        std::istringstream fields(line);
        std::string word;
        for (int i = 0; i < 4; ++i) fields >> word;
        size_t pages = 1;
        for (size_t blocks; fields >> blocks; pages *= 2)
            if (pages >= pages_per_huge_page) free += blocks * (pages / pages_per_huge_page);
    }
    return free;
}

}  // namespace

void dygr_advise_huge_pages(void* data, size_t bytes) {
    const uintptr_t begin = (uintptr_t(data) + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    const uintptr_t end = (uintptr_t(data) + bytes) & ~(HUGE_PAGE_BYTES - 1);
    if (begin >= end || free_huge_pages() < (end - begin) / HUGE_PAGE_BYTES) return;
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void dygr_back_pages(void* data, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    if (bytes < SMALL_BLOCK) return;
    dygr_advise_huge_pages(data, bytes);
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (uintptr_t(data) + page - 1) & ~(page - 1), end = (uintptr_t(data) + bytes) & ~(page - 1);
    if (begin >= end) return;
    // The kernel backs one range on the calling thread; split, the workers share the work.
    const size_t grains = (end - begin + BACKING_GRAIN - 1) / BACKING_GRAIN;
    par::parallel_for(size_t(0), grains, [&](size_t grain) {
        const uintptr_t first = begin + grain * BACKING_GRAIN, last = std::min(end, first + BACKING_GRAIN);
        madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
    });
#else
    (void)data;
    (void)bytes;
#endif
}
