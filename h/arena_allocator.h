#pragma once
// ARENA_ALLOCATOR: the node store of the linked containers. Blocks are cut from zero-filled
// chunks by advancing a cursor; single blocks are never freed, all chunks go at destruction.
// Requests are rounded up to 8 bytes; a request not smaller than the current growing size gets
// a private chunk of exactly its size. Growing chunks come in size classes and double every
// `chunks_per_step` chunks up to `max_chunk_size`.
//
// Chunk list: `first` is the current chunk; after it come the chunks with more than
// `keep_threshold` free bytes in non-increasing order of free bytes, then the retired chunks in
// the order they were retired. Only the first two chunks are ever searched.
//
// Once the arena's chunks hold SLAB_THRESHOLD bytes, further chunks of up to
// ARENA_SLABS::LARGEST_BUFFER bytes are cut from huge-page slabs (arena_slabs.h); chunk sizes and
// the list are the same either way, and small arenas never take a slab.
// Single-threaded; the owner destroys the objects in the blocks before it destroys the arena.
#include "arena_slabs.h"

#include <cstdint>
#include <cstring>
#include <memory>

struct ARENA_PARAMS {
    uint8_t chunks_per_step;
    uint32_t chunk_size;
    uint32_t max_chunk_size;
    uint32_t granularity;  // both sizes are rounded down to a multiple of it
    uint32_t keep_threshold;
};

struct ARENA_CHUNK {
    ARENA_CHUNK* next;
    std::byte* buffer;
    std::byte* cursor;
    uint32_t free_bytes;
    bool in_slab;  // the buffer belongs to the arena's slabs, which free it

    uint32_t size() const { return static_cast<uint32_t>(cursor - buffer) + free_bytes; }
};

class ARENA_ALLOCATOR {
public:
    explicit ARENA_ALLOCATOR(const ARENA_PARAMS& params)
        : m_countdown(params.chunks_per_step),
          m_chunks_per_step(params.chunks_per_step),
          m_chunk_size(round_down(params.chunk_size, params.granularity)),
          m_max_chunk_size(round_down(params.max_chunk_size, params.granularity)),
          m_granularity(params.granularity),
          m_keep_threshold(params.keep_threshold) {}
    ~ARENA_ALLOCATOR();
    ARENA_ALLOCATOR(const ARENA_ALLOCATOR&) = delete;
    ARENA_ALLOCATOR& operator=(const ARENA_ALLOCATOR&) = delete;

    // A block of at least `bytes` bytes, 8-byte aligned, zero unless it was handed out before.
    void* allocate(uint32_t bytes) {
        const uint32_t n = (bytes + 7u) & ~7u;
        if (m_first != nullptr && m_first->free_bytes >= n) return take(*m_first, n);
        return allocate_slow(n);
    }

    // Chunk bytes an arena holds before it cuts chunks from huge-page slabs.
    static constexpr uint64_t SLAB_THRESHOLD = HUGE_PAGE_BYTES;

    const ARENA_CHUNK* first_chunk() const { return m_first; }
    const ARENA_CHUNK* last_chunk() const { return m_last; }
    uint32_t growing_chunk_size() const { return m_chunk_size; }

    // Size of the growing chunk made for a current size of `size`.
    static uint32_t size_class(uint32_t size);

private:
    // A granularity of 0 leaves the size as it is.
    static uint32_t round_down(uint32_t value, uint32_t granularity) {
        return granularity == 0 ? value : value - value % granularity;
    }
    static void* take(ARENA_CHUNK& chunk, uint32_t n) {
        std::byte* block = chunk.cursor;
        chunk.cursor += n;
        chunk.free_bytes -= n;
        return block;
    }
    void* allocate_slow(uint32_t n);
    ARENA_CHUNK* new_chunk(uint32_t size);
    ARENA_CHUNK* new_growing_chunk();
    void reinsert_chunk(ARENA_CHUNK* chunk);
    void append_chunk(ARENA_CHUNK* chunk);

    uint8_t m_countdown;
    uint8_t m_chunks_per_step;
    uint32_t m_chunk_size;
    uint32_t m_max_chunk_size;
    uint32_t m_granularity;
    uint32_t m_keep_threshold;
    ARENA_CHUNK* m_first = nullptr;
    ARENA_CHUNK* m_last = nullptr;
    uint64_t m_chunk_bytes = 0;  // bytes of every chunk made so far
    ARENA_SLABS m_slabs;
};

inline ARENA_ALLOCATOR::~ARENA_ALLOCATOR() {
    for (ARENA_CHUNK* chunk = m_first; chunk != nullptr;) {
        ARENA_CHUNK* next = chunk->next;
        if (!chunk->in_slab) delete[] chunk->buffer;
        delete chunk;
        chunk = next;
    }
}

inline uint32_t ARENA_ALLOCATOR::size_class(uint32_t s) {
    struct SIZE_CLASS {
        uint32_t up_to;
        uint32_t step;  // round up to a multiple of it; 0: the class size is `up_to` itself
    };
    static constexpr SIZE_CLASS classes[] = {
        {8, 0},      {256, 16},   {512, 32},   {768, 64},   {1536, 128}, {3328, 256},
        {4096, 0},   {5120, 512}, {6144, 0},   {6656, 0},   {8192, 0},   {10240, 1024},
        {12288, 0},  {13312, 0},  {16384, 0},  {24576, 4096}, {26624, 0},
    };
    for (const SIZE_CLASS& c : classes) {
        if (s <= c.up_to) return c.step == 0 ? c.up_to : (s + c.step - 1) / c.step * c.step;
    }
    return static_cast<uint32_t>((uint64_t{s} + 8191) / 8192 * 8192);
}

inline ARENA_CHUNK* ARENA_ALLOCATOR::new_chunk(uint32_t size) {
    auto header = std::make_unique<ARENA_CHUNK>();
    header->next = nullptr;
    header->free_bytes = size;
    header->in_slab = m_chunk_bytes >= SLAB_THRESHOLD && size <= ARENA_SLABS::LARGEST_BUFFER;
    header->buffer = header->in_slab ? m_slabs.cut(size) : new std::byte[size]();
    header->cursor = header->buffer;
    m_chunk_bytes += size;
    return header.release();
}

inline ARENA_CHUNK* ARENA_ALLOCATOR::new_growing_chunk() {
    ARENA_CHUNK* chunk = new_chunk(size_class(m_chunk_size));
    if (--m_countdown == 0) {
        m_countdown = m_chunks_per_step;
        m_chunk_size = 2 * m_chunk_size < m_max_chunk_size ? 2 * m_chunk_size : m_max_chunk_size;
    }
    return chunk;
}

inline void ARENA_ALLOCATOR::append_chunk(ARENA_CHUNK* chunk) {
    chunk->next = nullptr;
    if (m_last == nullptr) {
        m_first = chunk;
    } else {
        m_last->next = chunk;
    }
    m_last = chunk;
}

inline void ARENA_ALLOCATOR::reinsert_chunk(ARENA_CHUNK* chunk) {
    if (chunk->free_bytes <= m_keep_threshold) return append_chunk(chunk);
    ARENA_CHUNK* before = m_first;
    while (before->next != nullptr && before->next->free_bytes > chunk->free_bytes) before = before->next;
    if (before->next == nullptr) return append_chunk(chunk);
    chunk->next = before->next;
    before->next = chunk;
}

inline void* ARENA_ALLOCATOR::allocate_slow(uint32_t n) {
    ARENA_CHUNK* former_first = m_first;
    ARENA_CHUNK* second = former_first != nullptr ? former_first->next : nullptr;
    if (second != nullptr && second->free_bytes >= n) {
        void* block = take(*second, n);
        m_first = second;
        reinsert_chunk(former_first);
        return block;
    }
    ARENA_CHUNK* chunk = n < m_chunk_size ? new_growing_chunk() : new_chunk(n);
    void* block = take(*chunk, n);
    if (chunk->free_bytes <= m_keep_threshold) {
        append_chunk(chunk);
        return block;
    }
    chunk->next = second;
    m_first = chunk;
    if (second == nullptr) m_last = chunk;
    if (former_first != nullptr) reinsert_chunk(former_first);
    return block;
}
