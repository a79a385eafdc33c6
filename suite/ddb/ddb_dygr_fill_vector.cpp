#include "ddb/ddb_dygr_fill_vector.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace {

constexpr size_t SMALL_BLOCK = size_t(1) << 20;  // below this, faults cost less than the call

}  // namespace

void dygr_back_pages(void* data, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    if (bytes < SMALL_BLOCK) return;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (uintptr_t(data) + page - 1) & ~(page - 1), end = (uintptr_t(data) + bytes) & ~(page - 1);
    if (begin < end) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}
