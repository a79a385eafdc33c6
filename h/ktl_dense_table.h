#pragma once
// The open-addressing table under KTL::DENSE_HASH and KTL::DENSE_HASH_SET.
// - One entry array of `capacity` slots (0 or a power of two) and two state bits per slot (bit
//   2i: used, bit 2i + 1: erased) in a zero-filled bit array.
// - A table for n entries has the smallest power of two not below (4n + 2) / 3 slots.
// - A key's probe starts at (hash x 37) & (capacity - 1) and moves by 1, 2, 3, ... slots; it
//   ends at the key or at the first free slot. Erased slots are passed over and not reused.
// - `reserve` rebuilds when the capacity is too small or an eighth of the slots are erased;
//   every insertion reserves room for one more entry first. A rebuild re-inserts the entries in
//   slot order.
// - A copy keeps the slot layout unless a 32nd of the slots are erased, then it re-inserts.
// - A moved-from table is empty. Lookups (`find`, `contains`) never change the table, so
//   several threads may read a table that no one changes.
#include "ktl_zeroed_bits.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace KTL {

template <class Entry, class Key, class Ops, class TRAITS>
class DENSE_TABLE {
public:
    template <bool Const>
    class ITERATOR;
    using iterator = ITERATOR<false>;
    using const_iterator = ITERATOR<true>;

    DENSE_TABLE() = default;
    explicit DENSE_TABLE(uint32_t reserved_count) : m_capacity(capacity_for(reserved_count)) { allocate_arrays(); }
    DENSE_TABLE(const DENSE_TABLE& other);
    DENSE_TABLE(DENSE_TABLE&& other) noexcept { take_storage(other); }
    DENSE_TABLE& operator=(DENSE_TABLE&& other) noexcept {
        if (this != &other) {
            release_storage();
            take_storage(other);
        }
        return *this;
    }
    ~DENSE_TABLE() { release_storage(); }

    uint32_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    uint32_t capacity() const { return m_capacity; }
    uint32_t erased_count() const { return m_erased; }

    // Slots needed for n entries: the smallest power of two not below (4n + 2) / 3.
    static uint32_t capacity_for(uint32_t n);

    // Makes room for n entries; true when the table was rebuilt.
    bool reserve(uint32_t n);

    // The slot holding the key, or the first free slot on its probe path (capacity() when the
    // table has no slots).
    uint32_t find_slot(const Key& key) const { return m_capacity == 0 ? 0 : probe(key); }

    iterator find(const Key& key) { return iterator(this, locate(key)); }
    const_iterator find(const Key& key) const { return const_iterator(this, locate(key)); }
    bool contains(const Key& key) const { return locate(key) != m_capacity; }

    // Erased slots stay taken until the next rebuild; an iterator to an erased entry may still
    // be advanced.
    void erase(const_iterator position) { erase_slot(position.slot()); }
    bool erase(const Key& key) {
        const uint32_t slot = locate(key);
        if (slot == m_capacity) return false;
        erase_slot(slot);
        return true;
    }

    iterator begin() { return iterator(this, next_used(0)); }
    iterator end() { return iterator(this, m_capacity); }
    const_iterator begin() const { return const_iterator(this, next_used(0)); }
    const_iterator end() const { return const_iterator(this, m_capacity); }

    static void free_state_bits(uint8_t* states, uint32_t /*bit_count*/) { tavro_free_zeroed_bits(states); }

protected:
    // Find-or-insert; the entry is built from `args` only when the key is absent.
    template <class... Args>
    std::pair<iterator, bool> emplace(const Key& key, Args&&... args) {
        reserve(m_size + 1);
        const uint32_t slot = probe(key);
        if (is_used(slot)) return {iterator(this, slot), false};
        construct_at_slot(slot, std::forward<Args>(args)...);
        return {iterator(this, slot), true};
    }

    // Finds the key or adds it with the entry built from `args`, rebuilding only when the key
    // is absent; returns the slot.
    template <class... Args>
    uint32_t find_or_construct(const Key& key, Args&&... args) {
        uint32_t slot = 0;
        if (m_capacity != 0) {
            slot = probe(key);
            if (is_used(slot)) return slot;
        }
        if (reserve(m_size + 1)) slot = probe(key);
        construct_at_slot(slot, std::forward<Args>(args)...);
        return slot;
    }

    Entry& entry_at(uint32_t slot) { return m_entries[slot]; }
    const Entry& entry_at(uint32_t slot) const { return m_entries[slot]; }
    bool is_used(uint32_t slot) const { return (m_states[slot >> 2] >> ((slot & 3) * 2) & 1) != 0; }

    // The key's slot, or capacity() when absent.
    uint32_t locate(const Key& key) const {
        if (m_size == 0) return m_capacity;
        const uint32_t slot = probe(key);
        return is_used(slot) ? slot : m_capacity;
    }

private:
    using ALLOCATOR = std::allocator<Entry>;

    uint32_t probe(const Key& key) const {
        const uint32_t mask = m_capacity - 1;
        uint32_t slot = (Ops::hash(key) * 37u) & mask;
        // Most lookups end at the first slot. That test is kept out of the loop, so such lookups
        // take no loop branch.
        if (ends_probe(slot, key)) return slot;
        return probe_on(key, slot, mask);
    }
    // The rest of the probe after its first slot.
    uint32_t probe_on(const Key& key, uint32_t slot, uint32_t mask) const {
        for (uint32_t step = 1;; ++step) {
            slot = (slot + step) & mask;
            if (ends_probe(slot, key)) return slot;
        }
    }
    // Whether the key's probe stops at the slot: it holds the key or is free.
    bool ends_probe(uint32_t slot, const Key& key) const {
        const uint32_t state = slot_state(slot);
        return state == 1 ? Ops::equal(TRAITS::key_of(m_entries[slot]), key) : state == 0;
    }
    // The first free slot on the key's path, for keys known to be absent from a table without
    // erased slots.
    uint32_t probe_free(const Key& key) const {
        const uint32_t mask = m_capacity - 1;
        uint32_t slot = (Ops::hash(key) * 37u) & mask;
        for (uint32_t step = 1; slot_state(slot) != 0; ++step) slot = (slot + step) & mask;
        return slot;
    }

    uint32_t slot_state(uint32_t slot) const { return m_states[slot >> 2] >> ((slot & 3) * 2) & 3u; }
    void mark_used(uint32_t slot) { m_states[slot >> 2] |= static_cast<uint8_t>(1u << ((slot & 3) * 2)); }
    void mark_erased(uint32_t slot) {
        const unsigned shift = (slot & 3) * 2;
        m_states[slot >> 2] = static_cast<uint8_t>((m_states[slot >> 2] & ~(3u << shift)) | (2u << shift));
    }
    // The first used slot from `slot` on, or capacity(). A branch per slot lets the processor
    // run ahead along regular layouts; four free slots in a byte are passed at once.
    uint32_t next_used(uint32_t slot) const {
        while (slot < m_capacity) {
            if ((slot & 3) == 0 && (m_states[slot >> 2] & 0x55) == 0) {
                slot += 4;
            } else if (is_used(slot)) {
                return slot;
            } else {
                ++slot;
            }
        }
        return m_capacity;
    }

    // Calls `visit(slot)` for every used slot in slot order, reading the states a 64-bit word
    // (32 slots) at a time: the bulk walks of rebuilds, copies and destruction.
    template <class VISIT>
    void for_each_used(VISIT visit) const {
        if (m_capacity < 32) {
            for (uint32_t slot = 0; slot < m_capacity; ++slot) {
                if (is_used(slot)) visit(slot);
            }
            return;
        }
        for (uint32_t word = 0; word < m_capacity / 32; ++word) {
            uint64_t states;
            std::memcpy(&states, m_states + 8 * size_t{word}, sizeof(states));
            for (uint64_t used = states & 0x5555555555555555ull; used != 0; used &= used - 1) {
                visit(32 * word + static_cast<uint32_t>(std::countr_zero(used)) / 2);
            }
        }
    }

    template <class... Args>
    void construct_at_slot(uint32_t slot, Args&&... args) {
        ::new (static_cast<void*>(m_entries + slot)) Entry(std::forward<Args>(args)...);
        mark_used(slot);
        ++m_size;
    }
    void erase_slot(uint32_t slot) {
        mark_erased(slot);
        std::destroy_at(m_entries + slot);
        --m_size;
        ++m_erased;
    }

    // Inserts every used entry of `source` in slot order: moved from a table, copied from a
    // const one.
    template <class SOURCE>
    void insert_all(SOURCE& source);

    void rebuild_in_place();
    void allocate_arrays();
    void destroy_entries();
    void release_storage() noexcept;
    void take_storage(DENSE_TABLE& other) noexcept;

    template <bool>
    friend class ITERATOR;

    Entry* m_entries = nullptr;
    uint32_t m_size = 0;
    uint32_t m_capacity = 0;
    uint8_t* m_states = nullptr;
    uint32_t m_erased = 0;
};

// Visits used slots in slot order; end is slot capacity().
template <class Entry, class Key, class Ops, class TRAITS>
template <bool Const>
class DENSE_TABLE<Entry, Key, Ops, TRAITS>::ITERATOR {
    using TABLE = std::conditional_t<Const, const DENSE_TABLE, DENSE_TABLE>;
    using REFERENCE = std::conditional_t<Const || TRAITS::keys_only, const Entry&, Entry&>;

public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using reference = REFERENCE;
    using pointer = std::remove_reference_t<REFERENCE>*;

    ITERATOR() = default;
    ITERATOR(TABLE* table, uint32_t slot) : m_slot(slot), m_table(table) {}
    operator ITERATOR<true>() const { return ITERATOR<true>(m_table, m_slot); }

    uint32_t slot() const { return m_slot; }
    reference operator*() const { return m_table->m_entries[m_slot]; }
    pointer operator->() const { return &m_table->m_entries[m_slot]; }
    bool operator==(const ITERATOR& other) const { return m_slot == other.m_slot; }

    ITERATOR& operator++() {
        m_slot = m_table->next_used(m_slot + 1);
        return *this;
    }
    ITERATOR operator++(int) {
        ITERATOR before = *this;
        ++*this;
        return before;
    }

private:
    uint32_t m_slot = 0;
    TABLE* m_table = nullptr;
};

template <class Entry, class Key, class Ops, class TRAITS>
uint32_t DENSE_TABLE<Entry, Key, Ops, TRAITS>::capacity_for(uint32_t n) {
    // 64-bit arithmetic: 4n + 2 does not fit 32 bits for large n.
    const uint64_t needed = (uint64_t{n} * 4 + 2) / 3;
    if (needed > (uint64_t{1} << 31)) throw std::bad_array_new_length();
    uint32_t x = static_cast<uint32_t>(needed) - 1;
    x |= x >> 1;
    x |= x >> 2;
    x |= x >> 4;
    x |= x >> 8;
    x |= x >> 16;
    return x + 1;
}

template <class Entry, class Key, class Ops, class TRAITS>
bool DENSE_TABLE<Entry, Key, Ops, TRAITS>::reserve(uint32_t n) {
    const uint64_t needed = (uint64_t{n} * 4 + 2) / 3;
    if (m_capacity >= needed && uint64_t{m_erased} * 8 < m_capacity) return false;
    if (m_capacity != 0 && capacity_for(n) == m_capacity) {
        rebuild_in_place();
        return true;
    }
    DENSE_TABLE rebuilt(n);
    rebuilt.insert_all(*this);
    release_storage();
    take_storage(rebuilt);
    return true;
}

// A rebuild that keeps the capacity: the entries leave for a compact buffer in slot order and
// come back as into an empty table, which gives the layout of a rebuild into new arrays without
// allocating and touching them.
template <class Entry, class Key, class Ops, class TRAITS>
void DENSE_TABLE<Entry, Key, Ops, TRAITS>::rebuild_in_place() {
    ALLOCATOR allocator;
    const uint32_t count = m_size;
    Entry* moved = std::allocator_traits<ALLOCATOR>::allocate(allocator, count);
    Entry* next = moved;
    for_each_used([&](uint32_t slot) {
        ::new (static_cast<void*>(next++)) Entry(std::move(m_entries[slot]));
        std::destroy_at(m_entries + slot);
    });
    std::fill_n(m_states, tavro_zeroed_bits_bytes(2 * m_capacity), uint8_t{0});
    m_size = 0;
    m_erased = 0;
    for (Entry* entry = moved; entry != next; ++entry) {
        construct_at_slot(probe_free(TRAITS::key_of(*entry)), std::move(*entry));
        std::destroy_at(entry);
    }
    std::allocator_traits<ALLOCATOR>::deallocate(allocator, moved, count);
}

template <class Entry, class Key, class Ops, class TRAITS>
template <class SOURCE>
void DENSE_TABLE<Entry, Key, Ops, TRAITS>::insert_all(SOURCE& source) {
    using SOURCE_ENTRY = std::conditional_t<std::is_const_v<SOURCE>, const Entry&, Entry&&>;
    // With room for every entry and no erased slot, each entry goes to the first free slot on
    // its path; otherwise the insertions may rebuild this table on the way.
    const bool fits = m_erased == 0 && m_capacity >= capacity_for(source.m_size);
    source.for_each_used([&](uint32_t slot) {
        auto& entry = source.m_entries[slot];
        const Key& key = TRAITS::key_of(entry);
        if (fits) {
            construct_at_slot(probe_free(key), static_cast<SOURCE_ENTRY>(entry));
        } else {
            emplace(key, static_cast<SOURCE_ENTRY>(entry));
        }
    });
}

template <class Entry, class Key, class Ops, class TRAITS>
DENSE_TABLE<Entry, Key, Ops, TRAITS>::DENSE_TABLE(const DENSE_TABLE& other) : m_capacity(other.m_capacity) {
    if (m_capacity == 0) return;
    allocate_arrays();
    try {
        if (uint64_t{other.m_erased} * 32 < m_capacity) {
            other.for_each_used([&](uint32_t slot) { construct_at_slot(slot, other.m_entries[slot]); });
            std::copy_n(other.m_states, tavro_zeroed_bits_bytes(2 * m_capacity), m_states);
            m_erased = other.m_erased;
        } else {
            insert_all(other);
        }
    } catch (...) {
        release_storage();
        throw;
    }
}

template <class Entry, class Key, class Ops, class TRAITS>
void DENSE_TABLE<Entry, Key, Ops, TRAITS>::allocate_arrays() {
    if (m_capacity == 0) return;
    ALLOCATOR allocator;
    m_entries = std::allocator_traits<ALLOCATOR>::allocate(allocator, m_capacity);
    try {
        m_states = tavro_alloc_zeroed_bits(2 * m_capacity);
    } catch (...) {
        std::allocator_traits<ALLOCATOR>::deallocate(allocator, m_entries, m_capacity);
        m_entries = nullptr;
        throw;
    }
}

template <class Entry, class Key, class Ops, class TRAITS>
void DENSE_TABLE<Entry, Key, Ops, TRAITS>::destroy_entries() {
    if constexpr (!std::is_trivially_destructible_v<Entry>) {
        for_each_used([&](uint32_t slot) { std::destroy_at(m_entries + slot); });
    }
    m_size = 0;
}

template <class Entry, class Key, class Ops, class TRAITS>
void DENSE_TABLE<Entry, Key, Ops, TRAITS>::release_storage() noexcept {
    if (m_capacity == 0) return;
    destroy_entries();
    ALLOCATOR allocator;
    std::allocator_traits<ALLOCATOR>::deallocate(allocator, m_entries, m_capacity);
    free_state_bits(m_states, 2 * m_capacity);
    m_entries = nullptr;
    m_states = nullptr;
    m_capacity = 0;
    m_erased = 0;
}

template <class Entry, class Key, class Ops, class TRAITS>
void DENSE_TABLE<Entry, Key, Ops, TRAITS>::take_storage(DENSE_TABLE& other) noexcept {
    m_entries = std::exchange(other.m_entries, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_capacity = std::exchange(other.m_capacity, 0);
    m_states = std::exchange(other.m_states, nullptr);
    m_erased = std::exchange(other.m_erased, 0);
}

}  // namespace KTL
