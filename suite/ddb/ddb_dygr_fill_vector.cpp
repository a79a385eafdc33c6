#include "ddb/ddb_dygr_fill_vector.h"

#include <sys/mman.h>

#include <cstdlib>

namespace {

constexpr size_t HUGE_PAGE = size_t(2) << 20;

size_t huge_pages_for(size_t bytes) { return (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE; }

}  // namespace

void* dygr_allocate_large(size_t bytes) {
    if (bytes < HUGE_PAGE) return ::operator new(bytes);
    void* memory = std::aligned_alloc(HUGE_PAGE, huge_pages_for(bytes));
    if (!memory) throw std::bad_alloc();
    madvise(memory, huge_pages_for(bytes), MADV_HUGEPAGE);  // only advice: small pages still work
    return memory;
}

void dygr_free_large(void* memory, size_t bytes) noexcept {
    if (bytes < HUGE_PAGE) ::operator delete(memory);
    else std::free(memory);
}
