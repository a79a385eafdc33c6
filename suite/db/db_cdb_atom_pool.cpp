/*
 * Serves each request from the free list of its rounded size, else from the current chunk,
 * starting a new chunk when the rest is too short. The mutex guards the lists, the chunk vector
 * and the cursor together. What is left of the old chunk is then no longer handed out.
 */
#include "db/db_cdb_atom_pool.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

CDB_ATOM_POOL::CDB_ATOM_POOL(size_t chunk_bytes, size_t alignment)
    : m_chunk_bytes(chunk_bytes), m_alignment(alignment) {
    // `rounded` masks with alignment - 1, which works only for a power of two.
    if (alignment < ALIGNMENT || (alignment & (alignment - 1)) != 0)
        throw std::invalid_argument("atom pool alignment must be a power of two of at least " +
                                    std::to_string(ALIGNMENT));
}

CDB_ATOM_POOL::~CDB_ATOM_POOL() {
    for (void* chunk : m_chunks) ::operator delete(chunk, std::align_val_t{m_alignment});
}

// Never destroyed: atoms may outlive statics.
CDB_ATOM_POOL& CDB_ATOM_POOL::atoms() {
    static CDB_ATOM_POOL* const pool = new CDB_ATOM_POOL(size_t{1} << 20, CACHE_LINE);
    return *pool;
}

CDB_ATOM_POOL& CDB_ATOM_POOL::details() {
    static CDB_ATOM_POOL* const pool = new CDB_ATOM_POOL();
    return *pool;
}

CDB_ATOM_POOL::FREE_LIST* CDB_ATOM_POOL::free_list(size_t bytes) {
    for (FREE_LIST& list : m_free)
        if (list.bytes == bytes) return &list;
    return &m_free.emplace_back(FREE_LIST{bytes, nullptr});
}

void* CDB_ATOM_POOL::allocate(size_t bytes) {
    // Zero counts as one byte, so every block has room for the free-list link. At alignment 64,
    // 100 bytes become 128.
    bytes = rounded(std::max<size_t>(bytes, 1));
    std::lock_guard lock(m_mutex);
    // The list is made even when empty, so a later `release` of this size finds it and need not
    // grow `m_free`.
    FREE_LIST* list = free_list(bytes);
    if (list->head != nullptr) {
        void* block = list->head;
        list->head = *static_cast<void**>(block);
        return block;
    }
    if (size_t(m_limit - m_cursor) < bytes) {
        const size_t chunk_bytes = std::max(m_chunk_bytes, bytes);
        // Room is reserved first so that `push_back` cannot throw and lose the new chunk.
        m_chunks.reserve(m_chunks.size() + 1);
        m_cursor = static_cast<std::byte*>(::operator new(chunk_bytes, std::align_val_t{m_alignment}));
        m_limit = m_cursor + chunk_bytes;
        m_chunks.push_back(m_cursor);
    }
    void* block = m_cursor;
    m_cursor += bytes;
    return block;
}

void CDB_ATOM_POOL::release(void* block, size_t bytes) noexcept {
    if (block == nullptr) return;
    std::lock_guard lock(m_mutex);
    FREE_LIST* list = free_list(rounded(std::max<size_t>(bytes, 1)));
    *static_cast<void**>(block) = list->head;
    list->head = block;
}
