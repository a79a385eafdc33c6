#pragma once
// CDB_ATOM_POOL: the memory of atoms. Blocks are cut one after the other from large chunks, so
// atoms made one after the other lie one after the other and a walk over a netlist built in
// order reads memory in order. A released block goes to the free list of its size and is handed
// out again for the next request of that size. Chunks go back only with the pool.
//
// `atoms()` is the pool behind CDB_ATOM_NODE's operator new, with blocks on cache-line boundaries
// so that a walk reads each atom in one line; `details()` is the one behind its detail records.
// Both live as long as the process, so atoms of static netlists may be deleted at exit. Safe to
// use from several threads.
#include <cstddef>
#include <mutex>
#include <vector>

class CDB_ATOM_POOL {
public:
    static constexpr size_t ALIGNMENT = alignof(std::max_align_t);
    static constexpr size_t CACHE_LINE = 64;

    // `alignment`: a power of two, at least ALIGNMENT.
    explicit CDB_ATOM_POOL(size_t chunk_bytes = size_t{1} << 20, size_t alignment = ALIGNMENT);
    ~CDB_ATOM_POOL();
    CDB_ATOM_POOL(const CDB_ATOM_POOL&) = delete;
    CDB_ATOM_POOL& operator=(const CDB_ATOM_POOL&) = delete;

    static CDB_ATOM_POOL& atoms();
    static CDB_ATOM_POOL& details();

    // A block of `bytes` bytes (rounded up to the pool's alignment, aligned to it); release takes
    // it back with the same size.
    void* allocate(size_t bytes);
    void release(void* block, size_t bytes) noexcept;

private:
    // Released blocks of one size, linked through their first word.
    struct FREE_LIST {
        size_t bytes;
        void* head;
    };
    size_t rounded(size_t bytes) const { return (bytes + m_alignment - 1) & ~(m_alignment - 1); }
    FREE_LIST* free_list(size_t bytes);

    std::mutex m_mutex;
    size_t m_chunk_bytes;
    size_t m_alignment;
    std::vector<void*> m_chunks;
    std::byte* m_cursor = nullptr;
    std::byte* m_limit = nullptr;
    std::vector<FREE_LIST> m_free;  // one per size handed out, few in all
};
