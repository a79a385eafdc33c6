#include "fitter/route/fitter_route_zeroed_array.h"

#include "ddb/ddb_dygr_grow_backed.h"

#include <sys/mman.h>

#include <cstring>
#include <new>

ROUTE_ZERO_PAGES::ROUTE_ZERO_PAGES(size_t bytes, bool huge_pages) : m_bytes(bytes) {
    if (bytes == 0) return;
    // Private anonymous pages read zero, and the kernel backs each one on its first write only.
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) throw std::bad_alloc();
    m_data = data;
    if (huge_pages) dygr_advise_huge_pages(data, bytes);
}

ROUTE_ZERO_PAGES::~ROUTE_ZERO_PAGES() {
    if (m_data) munmap(m_data, m_bytes);
}

void ROUTE_ZERO_PAGES::zero() {
    // Dropped private anonymous pages read zero when next touched.
    if (m_data && madvise(m_data, m_bytes, MADV_DONTNEED) != 0) std::memset(m_data, 0, m_bytes);
}
