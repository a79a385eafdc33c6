/*
 * Keeps a short list of ids in one word and turns to heap memory only when a second id arrives.
 * Every access first tests bit 0 of the word: malloc returns aligned blocks, so a block pointer
 * has it clear. A block belongs to one list alone, so copying duplicates it and moving hands it
 * over. push_back turns the inline form into a block; remove never turns it back.
 */
#include "db/db_cdb_re_route_ids.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

CDB_RE_ROUTE_IDS::BLOCK* CDB_RE_ROUTE_IDS::allocate(uint64_t capacity) {
    const size_t bytes = offsetof(BLOCK, ids) + capacity * sizeof(int32_t);
    auto* block = static_cast<BLOCK*>(std::malloc(bytes));
    if (block == nullptr) throw std::bad_alloc();
    block->count = 0;
    block->capacity = capacity;
    return block;
}

// The word copied first is final for the inline and null forms. For a block it must be replaced,
// or two lists would free the same memory.
CDB_RE_ROUTE_IDS::CDB_RE_ROUTE_IDS(const CDB_RE_ROUTE_IDS& other) : m_word(other.m_word) {
    if (other.is_inline() || other.block() == nullptr) return;
    BLOCK* copy = allocate(other.block()->count);
    copy->count = other.block()->count;
    std::copy(other.begin(), other.end(), copy->ids);
    m_word = reinterpret_cast<uint64_t>(copy);
}

CDB_RE_ROUTE_IDS::CDB_RE_ROUTE_IDS(CDB_RE_ROUTE_IDS&& other) noexcept : m_word(other.m_word) { other.make_inline(0); }

// The parameter is already a separate list, so after the swap its destructor frees the old block,
// and self-assignment works.
CDB_RE_ROUTE_IDS& CDB_RE_ROUTE_IDS::operator=(CDB_RE_ROUTE_IDS other) noexcept {
    std::swap(m_word, other.m_word);
    return *this;
}

CDB_RE_ROUTE_IDS::~CDB_RE_ROUTE_IDS() {
    if (!is_inline()) std::free(block());
}

uint64_t CDB_RE_ROUTE_IDS::size() const {
    if (is_inline()) return (m_word & 0xFF) >> 1;
    return block() == nullptr ? 0 : block()->count;
}

const int32_t* CDB_RE_ROUTE_IDS::begin() const {
    if (is_inline()) return reinterpret_cast<const int32_t*>(reinterpret_cast<const unsigned char*>(&m_word) + 4);
    return block() == nullptr ? nullptr : block()->ids;
}

// Pushing 7 and then 9 stores 7 in the word, then moves it into a new block that holds 7, 9. The
// inline id has to be read before m_word is overwritten with the pointer.
void CDB_RE_ROUTE_IDS::push_back(int32_t id) {
    if (size() == 0 && (is_inline() || block() == nullptr)) {
        make_inline(1, id);
        return;
    }
    if (is_inline()) {
        BLOCK* grown = allocate(4);
        grown->ids[0] = front();
        grown->count = 1;
        m_word = reinterpret_cast<uint64_t>(grown);
    }
    BLOCK* current = block();
    if (current->count == current->capacity) {
        BLOCK* grown = allocate(current->capacity * 2);
        std::copy(current->ids, current->ids + current->count, grown->ids);
        grown->count = current->count;
        std::free(current);
        current = grown;
        m_word = reinterpret_cast<uint64_t>(current);
    }
    current->ids[current->count++] = id;
}

// A block emptied here stays allocated until the list lets go of it: size() is then 0 although
// begin() is not null.
void CDB_RE_ROUTE_IDS::remove(int32_t id) {
    if (is_inline()) {
        if (size() == 1 && front() == id) make_inline(0);
        return;
    }
    BLOCK* current = block();
    int32_t* found = std::find(current->ids, current->ids + current->count, id);
    if (found == current->ids + current->count) return;
    std::copy(found + 1, current->ids + current->count, found);
    --current->count;
}
