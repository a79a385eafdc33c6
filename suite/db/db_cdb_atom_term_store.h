#pragma once
// CDB_ATOM_TERM_STORE: the memory of one atom's terminals and their look-up by port.
//
// Terminals are cut from chunks the atom owns (a reserve before adding many makes them one
// chunk), so an atom's terminals lie together and cost few allocations; the block of a deleted
// terminal is reused by the next terminal of its size. Atoms with many terminal slots also keep
// an index from (port type, index) to slot, so adding and finding a terminal does not scan them.
// The store holds one pointer until the first terminal is made. The owner destroys the
// terminals before the store goes.
#include <cstddef>
#include <cstdint>

class CDB_ATOM_TERM_STORE {
public:
    // Slot counts from which the index is kept.
    static constexpr size_t INDEXED_SLOTS = 16;

    CDB_ATOM_TERM_STORE() = default;
    ~CDB_ATOM_TERM_STORE();
    CDB_ATOM_TERM_STORE(const CDB_ATOM_TERM_STORE&) = delete;
    CDB_ATOM_TERM_STORE& operator=(const CDB_ATOM_TERM_STORE&) = delete;

    // Room for `bytes` more bytes of terminals in one chunk.
    void reserve(size_t bytes);
    // A block of `bytes` bytes (8-byte aligned) for a terminal; release gives it back.
    void* allocate(size_t bytes);
    void release(void* block, size_t bytes);

    // The index, one per direction (`output` true for output terminals); the owner starts it
    // when a direction reaches INDEXED_SLOTS slots, then adds every present terminal, and keeps
    // it up to date. find gives the slot of (port type, index), -1 when absent.
    bool is_indexed(bool output) const;
    void start_index(bool output);
    int64_t find(bool output, uint32_t port_type, uint16_t index) const;
    void add(bool output, uint32_t port_type, uint16_t index, uint32_t slot);
    void remove(bool output, uint32_t port_type, uint16_t index);

private:
    struct CONTROL;
    // The control, made with a first chunk of that many bytes when there is none.
    CONTROL* control(size_t first_chunk_bytes);
    CONTROL* m_control = nullptr;
};
