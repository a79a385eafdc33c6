#pragma once
// The timing netlist's accessors of its paged element storage: an element by id, and the range
// of live elements. Ids compare as unsigned against the count, so a negative id is rejected.
#include "ktl_paged_array.h"

#include <cstdint>

template <class Entry>
const Entry* tdb_get_paged_entry(const KTL_PAGED_STORAGE<Entry>& storage, int32_t id) {
    if (static_cast<uint32_t>(id) >= storage.count) return nullptr;
    return paged_array_live_entry(storage, static_cast<uint32_t>(id));
}

// Rests on live ids only; dereferencing gives the entry, or null should it have gone since.
template <class Entry>
class TDB_LIVE_ITERATOR {
public:
    TDB_LIVE_ITERATOR(const KTL_PAGED_STORAGE<Entry>* storage, PAGED_ARRAY_FILTER_ITERATOR<Entry> position)
        : m_storage(storage), m_position(position) {}
    const Entry* operator*() const { return paged_array_live_entry(*m_storage, m_position.id()); }
    uint32_t id() const { return m_position.id(); }
    TDB_LIVE_ITERATOR& operator++() {
        ++m_position;
        return *this;
    }
    bool operator==(const TDB_LIVE_ITERATOR& other) const { return m_position == other.m_position; }

private:
    const KTL_PAGED_STORAGE<Entry>* m_storage;
    PAGED_ARRAY_FILTER_ITERATOR<Entry> m_position;
};

template <class Entry>
struct TDB_LIVE_RANGE {
    TDB_LIVE_ITERATOR<Entry> first;
    TDB_LIVE_ITERATOR<Entry> last;
    TDB_LIVE_ITERATOR<Entry> begin() const { return first; }
    TDB_LIVE_ITERATOR<Entry> end() const { return last; }
};

// The live elements with ids from 0 up to the storage's count.
template <class Entry>
TDB_LIVE_RANGE<Entry> tdb_live_range(const KTL_PAGED_STORAGE<Entry>& storage) {
    const auto range = paged_array_valid_range(storage, 0, storage.count);
    return {{&storage, range.begin()}, {&storage, range.end()}};
}
