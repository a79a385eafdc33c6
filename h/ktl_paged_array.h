#pragma once
// Paged element storage: pages of 256 entries under a vector of page pointers and a high-water
// count of ids. Id i is entry i & 255 of page i >> 8. A page pointer may be null (no entries);
// an entry whose first 32-bit word is -1 is deleted.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

template <class Entry>
struct KTL_PAGED_STORAGE {
    static_assert(sizeof(Entry) >= sizeof(int32_t), "an entry starts with its 32-bit liveness word");
    static constexpr uint32_t PAGE_BITS = 8;
    static constexpr uint32_t PAGE_SIZE = 1u << PAGE_BITS;

    std::vector<std::unique_ptr<Entry[]>> pages;
    uint32_t count = 0;  // ids run from 0 up to, not including, count
};

// The entry of a live id, or null when its page is missing or the entry is deleted.
template <class Entry>
const Entry* paged_array_live_entry(const KTL_PAGED_STORAGE<Entry>& storage, uint32_t id) {
    const uint32_t page = id >> KTL_PAGED_STORAGE<Entry>::PAGE_BITS;
    if (page >= storage.pages.size() || storage.pages[page] == nullptr) return nullptr;
    const Entry* entry = &storage.pages[page][id & (KTL_PAGED_STORAGE<Entry>::PAGE_SIZE - 1)];
    int32_t first_word;
    std::memcpy(&first_word, static_cast<const void*>(entry), sizeof(first_word));
    return first_word == -1 ? nullptr : entry;
}

// Rests only on live ids of [position, end).
template <class Entry>
class PAGED_ARRAY_FILTER_ITERATOR {
public:
    struct POSITION {
        const KTL_PAGED_STORAGE<Entry>* storage;
        uint32_t id;
    };

    PAGED_ARRAY_FILTER_ITERATOR(POSITION position, POSITION end) : m_position(position), m_end(end) { skip_dead(); }

    uint32_t id() const { return m_position.id; }
    const Entry& operator*() const { return *paged_array_live_entry(*m_position.storage, m_position.id); }
    bool operator==(const PAGED_ARRAY_FILTER_ITERATOR& other) const { return m_position.id == other.m_position.id; }
    PAGED_ARRAY_FILTER_ITERATOR& operator++() {
        ++m_position.id;
        skip_dead();
        return *this;
    }

private:
    void skip_dead() {
        while (m_position.id != m_end.id && paged_array_live_entry(*m_position.storage, m_position.id) == nullptr) {
            ++m_position.id;
        }
    }

    POSITION m_position;
    POSITION m_end;
};

template <class Entry>
struct PAGED_ARRAY_RANGE {
    PAGED_ARRAY_FILTER_ITERATOR<Entry> first;
    PAGED_ARRAY_FILTER_ITERATOR<Entry> last;
    PAGED_ARRAY_FILTER_ITERATOR<Entry> begin() const { return first; }
    PAGED_ARRAY_FILTER_ITERATOR<Entry> end() const { return last; }
};

// The live entries with ids in [first, end), in id order; requires first <= end.
template <class Entry>
PAGED_ARRAY_RANGE<Entry> paged_array_valid_range(const KTL_PAGED_STORAGE<Entry>& storage, uint32_t first,
                                                 uint32_t end) {
    using ITERATOR = PAGED_ARRAY_FILTER_ITERATOR<Entry>;
    const typename ITERATOR::POSITION stop{&storage, end};
    return {ITERATOR({&storage, first}, stop), ITERATOR(stop, stop)};
}
