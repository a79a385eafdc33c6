#include "db/db_cdb_atom_term_store.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <unordered_map>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A released block stays unreadable until it is handed out again, so that the address sanitizer
// still reports a use of a deleted terminal.
#define TERM_BLOCK_POISON(block, bytes) ASAN_POISON_MEMORY_REGION(block, bytes)
#define TERM_BLOCK_UNPOISON(block, bytes) ASAN_UNPOISON_MEMORY_REGION(block, bytes)
#else
#define TERM_BLOCK_POISON(block, bytes) ((void)(block), (void)(bytes))
#define TERM_BLOCK_UNPOISON(block, bytes) ((void)(block), (void)(bytes))
#endif

// Named rather than anonymous: the store's control record, a class member, holds these.
namespace cdb_term_store {
struct CHUNK {
    CHUNK* next;
    uint32_t size;
    uint32_t used;

    std::byte* data() { return reinterpret_cast<std::byte*>(this + 1); }
    static CHUNK* make(size_t bytes, CHUNK* next) {
        auto* chunk = static_cast<CHUNK*>(std::malloc(sizeof(CHUNK) + bytes));
        if (chunk == nullptr) throw std::bad_alloc();
        *chunk = {next, static_cast<uint32_t>(bytes), 0};
        return chunk;
    }
};

// Released blocks of one size, linked through their first word.
struct FREE_LIST {
    size_t bytes = 0;
    void* head = nullptr;
};
}  // namespace cdb_term_store
using cdb_term_store::CHUNK;
using cdb_term_store::FREE_LIST;

namespace {

size_t rounded(size_t bytes) { return (bytes + 7) & ~size_t{7}; }

uint64_t key(uint32_t port_type, uint16_t index) { return uint64_t{port_type} << 16 | index; }
}  // namespace

// Made with the first chunk in one allocation: the control, then that chunk.
struct CDB_ATOM_TERM_STORE::CONTROL {
    CHUNK* chunks = nullptr;  // the newest first; the last one is the control's own
    FREE_LIST free[2];        // the two terminal sizes
    std::unique_ptr<std::unordered_map<uint64_t, uint32_t>> index[2];

    FREE_LIST* free_list(size_t bytes) {
        for (FREE_LIST& list : free)
            if (list.bytes == bytes || list.bytes == 0) return &list;
        return nullptr;
    }
};

CDB_ATOM_TERM_STORE::~CDB_ATOM_TERM_STORE() {
    if (m_control == nullptr) return;
    for (CHUNK* chunk = m_control->chunks; chunk->next != nullptr;) {
        CHUNK* next = chunk->next;
        std::free(chunk);
        chunk = next;
    }
    m_control->~CONTROL();
    std::free(m_control);
}

CDB_ATOM_TERM_STORE::CONTROL* CDB_ATOM_TERM_STORE::control(size_t first_chunk_bytes) {
    if (m_control != nullptr) return m_control;
    void* memory = std::malloc(sizeof(CONTROL) + sizeof(CHUNK) + first_chunk_bytes);
    if (memory == nullptr) throw std::bad_alloc();
    m_control = new (memory) CONTROL;
    m_control->chunks = new (m_control + 1) CHUNK{nullptr, static_cast<uint32_t>(first_chunk_bytes), 0};
    return m_control;
}

void CDB_ATOM_TERM_STORE::reserve(size_t bytes) {
    bytes = rounded(bytes);
    if (bytes == 0) return;
    CONTROL* c = control(bytes);
    if (c->chunks->size - c->chunks->used >= bytes) return;
    c->chunks = CHUNK::make(bytes, c->chunks);
}

void* CDB_ATOM_TERM_STORE::allocate(size_t bytes) {
    bytes = rounded(bytes);
    CONTROL* c = control(bytes);  // without a reserve, chunks start at one terminal and double
    if (FREE_LIST* list = c->free_list(bytes); list != nullptr && list->head != nullptr) {
        void* block = list->head;
        TERM_BLOCK_UNPOISON(block, bytes);
        list->head = *static_cast<void**>(block);
        return block;
    }
    if (c->chunks->size - c->chunks->used < bytes) {
        const size_t grown = 2 * size_t{c->chunks->size};
        c->chunks = CHUNK::make(std::max(bytes, grown), c->chunks);
    }
    void* block = c->chunks->data() + c->chunks->used;
    c->chunks->used += static_cast<uint32_t>(bytes);
    return block;
}

void CDB_ATOM_TERM_STORE::release(void* block, size_t bytes) {
    FREE_LIST* list = m_control->free_list(rounded(bytes));
    if (list == nullptr) return;  // a third size is never made; its block stays until the atom goes
    list->bytes = rounded(bytes);
    *static_cast<void**>(block) = list->head;
    list->head = block;
    TERM_BLOCK_POISON(block, list->bytes);
}

bool CDB_ATOM_TERM_STORE::is_indexed(bool output) const { return m_control != nullptr && m_control->index[output] != nullptr; }

void CDB_ATOM_TERM_STORE::start_index(bool output) {
    control(0)->index[output] = std::make_unique<std::unordered_map<uint64_t, uint32_t>>();
}

int64_t CDB_ATOM_TERM_STORE::find(bool output, uint32_t port_type, uint16_t index) const {
    const auto& map = *m_control->index[output];
    const auto found = map.find(key(port_type, index));
    return found == map.end() ? -1 : int64_t{found->second};
}

void CDB_ATOM_TERM_STORE::add(bool output, uint32_t port_type, uint16_t index, uint32_t slot) {
    m_control->index[output]->emplace(key(port_type, index), slot);
}

void CDB_ATOM_TERM_STORE::remove(bool output, uint32_t port_type, uint16_t index) {
    m_control->index[output]->erase(key(port_type, index));
}
