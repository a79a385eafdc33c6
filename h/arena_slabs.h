#pragma once
// ARENA_SLABS: where a big arena cuts its chunk buffers from: zero-filled 2 MB slabs in huge
// pages. The nodes of a big table lie in insertion order, and a walk in bucket order reads them
// at random; in 4 KB pages nearly every such read would also miss the TLB. Buffers are cut in
// order and never returned; the slabs are freed together at destruction.
#include "huge_page_memory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

class ARENA_SLABS {
public:
    // The largest buffer worth cutting from a slab; larger ones waste too much of its tail.
    static constexpr uint32_t LARGEST_BUFFER = 64 * 1024;

    ARENA_SLABS() = default;
    ARENA_SLABS(const ARENA_SLABS&) = delete;
    ARENA_SLABS& operator=(const ARENA_SLABS&) = delete;
    ~ARENA_SLABS() {
        while (m_last != nullptr) std::free(std::exchange(m_last, m_last->previous));
    }

    // A zero-filled buffer of `bytes` bytes (a multiple of 8, at most LARGEST_BUFFER), 8-byte
    // aligned; a buffer that does not fit the rest of the current slab starts a new one.
    std::byte* cut(uint32_t bytes) {
        if (static_cast<size_t>(m_end - m_cursor) < bytes) open_slab();
        std::byte* buffer = m_cursor;
        m_cursor += bytes;
        return buffer;
    }

private:
    // Heads each slab; buffers start on the next cache line, so nodes do not straddle lines.
    struct alignas(64) SLAB {
        SLAB* previous;
    };

    void open_slab() {
        auto* start = static_cast<std::byte*>(huge_page_allocate(HUGE_PAGE_BYTES));
        std::memset(start, 0, HUGE_PAGE_BYTES);
        m_last = ::new (start) SLAB{m_last};
        m_cursor = start + sizeof(SLAB);
        m_end = start + HUGE_PAGE_BYTES;
    }

    SLAB* m_last = nullptr;
    std::byte* m_cursor = nullptr;
    std::byte* m_end = nullptr;
};
