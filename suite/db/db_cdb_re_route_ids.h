#pragma once
// The list of routing-node ids recorded for one terminal, in 8 bytes. Inline form (bit 0 of the
// first byte set): the first byte is 2 x count + 1 and at most one id follows from byte 4. Heap
// form: a pointer to a block holding a 64-bit count, a 64-bit capacity and the ids from byte
// 16; a null pointer is the empty list. The first id is the first one recorded.
#include <cstdint>

class CDB_RE_ROUTE_IDS {
public:
    CDB_RE_ROUTE_IDS() { make_inline(0); }
    CDB_RE_ROUTE_IDS(const CDB_RE_ROUTE_IDS& other);
    CDB_RE_ROUTE_IDS(CDB_RE_ROUTE_IDS&& other) noexcept;
    CDB_RE_ROUTE_IDS& operator=(CDB_RE_ROUTE_IDS other) noexcept;
    ~CDB_RE_ROUTE_IDS();

    bool is_inline() const { return (m_word & 1) != 0; }
    uint64_t size() const;
    bool empty() const { return size() == 0; }
    const int32_t* begin() const;
    const int32_t* end() const { return begin() + size(); }
    int32_t front() const { return *begin(); }

    void push_back(int32_t id);
    void remove(int32_t id);  // the first occurrence, keeping the order of the others

private:
    struct BLOCK {
        uint64_t count;
        uint64_t capacity;
        int32_t ids[1];
    };
    static constexpr uint64_t INLINE_ID_SHIFT = 32;
    void make_inline(uint64_t count, int32_t id = 0) {
        m_word = (2 * count + 1) | (uint64_t{static_cast<uint32_t>(id)} << INLINE_ID_SHIFT);
    }
    BLOCK* block() const { return reinterpret_cast<BLOCK*>(m_word); }
    static BLOCK* allocate(uint64_t capacity);

    uint64_t m_word;  // the inline bytes, or the block pointer
};
static_assert(sizeof(CDB_RE_ROUTE_IDS) == 8);
