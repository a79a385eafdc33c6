#pragma once
// The chained table under KTL_HASH_LITE and KTL_HASH_SET_LITE. Buckets are singly linked chains
// with new entries at the front; bucket counts are primes from the library's run-time sizing;
// the table grows after an insertion makes the size exceed 4/5 of the bucket count. Nodes come
// from an arena made at the first insertion, erased nodes go to a free list that is used first,
// and nodes never move, so references to entries survive growth. A copy holds each chain in
// reverse order. Iterators remember the bucket count and stop with an internal error when the
// table was rehashed under them.
//
// TRAITS gives the entry's key (`key_of`), the arena's smallest first chunk and the texts, file
// and lines of the iterator checks.
#include "arena_allocator.h"
#include "ccl/ccl_ktl.h"
#include "huge_page_memory.h"
#include "prefetch_line.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

template <class Entry, class Key, class Ops, class TRAITS>
class KTL_CHAINED_TABLE {
public:
    struct NODE {
        template <class... Args>
        explicit NODE(NODE* next_node, Args&&... args) : entry(std::forward<Args>(args)...), next(next_node) {}
        Entry entry;
        NODE* next;
    };
    static_assert(alignof(NODE) <= 8, "arena blocks are 8-byte aligned");

    template <bool Const>
    class ITERATOR;
    using iterator = ITERATOR<false>;
    using const_iterator = ITERATOR<true>;

    KTL_CHAINED_TABLE()
        : m_bucket_count(ktl_hash_lite_get_next_prime(60)), m_grow_threshold(threshold_of(m_bucket_count)) {}
    KTL_CHAINED_TABLE(const KTL_CHAINED_TABLE& other);
    KTL_CHAINED_TABLE(KTL_CHAINED_TABLE&& other) noexcept { take_storage(other); }
    KTL_CHAINED_TABLE& operator=(KTL_CHAINED_TABLE&& other) noexcept {
        if (this != &other) {
            release_storage();
            take_storage(other);
        }
        return *this;
    }
    ~KTL_CHAINED_TABLE() { release_storage(); }

    uint32_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    uint32_t bucket_count() const { return m_bucket_count; }

    iterator begin() { return iterator(this); }
    iterator end() { return iterator(this, nullptr, m_bucket_count); }
    const_iterator begin() const { return const_iterator(this); }
    const_iterator end() const { return const_iterator(this, nullptr, m_bucket_count); }

    iterator find(const Key& key) {
        const auto [node, bucket] = locate(key);
        return iterator(this, node, bucket);
    }
    const_iterator find(const Key& key) const {
        const auto [node, bucket] = locate(key);
        return const_iterator(this, node, bucket);
    }
    bool contains(const Key& key) const { return locate(key).first != nullptr; }

    // Ask for the cache lines an insertion or look-up of the key reads, ahead of it, so that the
    // misses of many keys overlap: first the key's bucket, then (once that is in) its chain's
    // first node.
    void prefetch_bucket(const Key& key) const {
        if (m_buckets != nullptr) prefetch_line(&m_buckets[bucket_of(key)]);
    }
    void prefetch_chain(const Key& key) const {
        if (m_buckets != nullptr) prefetch_line(m_buckets[bucket_of(key)]);
    }

    // Removes the entry with the key; its node goes to the front of the free list.
    bool erase(const Key& key);

    // Sets the bucket count (0: the library's next size up) and relinks every node, old buckets
    // in order and each chain from its head, to the front of its new bucket.
    void rehash(uint32_t new_bucket_count);

protected:
    // Find-or-insert: constructs the entry from `args` only when the key is absent.
    template <class... Args>
    std::pair<iterator, bool> emplace(const Key& key, Args&&... args);
    // The node holding the key (null when absent) and the key's bucket.
    std::pair<NODE*, uint32_t> locate(const Key& key) const;

private:
    static uint32_t threshold_of(uint32_t buckets) { return static_cast<uint32_t>(uint64_t{buckets} * 4 / 5); }
    uint32_t bucket_of(const Key& key) const { return m_ops.hash(key) % m_bucket_count; }
    // Big bucket arrays lie in huge pages, as the walk reads them from end to end.
    static NODE** new_bucket_array(uint32_t count) {
        void* array = big_buffer_allocate(sizeof(NODE*) * count);
        std::memset(array, 0, sizeof(NODE*) * count);
        return static_cast<NODE**>(array);
    }
    static void free_bucket_array(NODE** array, uint32_t count) { big_buffer_free(array, sizeof(NODE*) * count); }
    void alloc_buckets() { m_buckets = new_bucket_array(m_bucket_count); }
    void create_arena() {
        const uint32_t ten_nodes = static_cast<uint32_t>(10 * sizeof(NODE));
        m_arena = new ARENA_ALLOCATOR(ARENA_PARAMS{4, std::max(ten_nodes, TRAITS::min_first_chunk), 4096, 4, 7});
    }
    NODE* new_node() {
        if (m_free_list == nullptr) return static_cast<NODE*>(m_arena->allocate(sizeof(NODE)));
        NODE* node = m_free_list;
        m_free_list = node->next;
        return node;
    }
    void link_front(NODE* node, uint32_t bucket) {
        node->next = m_buckets[bucket];
        m_buckets[bucket] = node;
    }
    void take_storage(KTL_CHAINED_TABLE& other) noexcept;
    void release_storage() noexcept;

    uint32_t m_size = 0;
    uint32_t m_bucket_count = 0;
    uint32_t m_grow_threshold = 0;
    [[no_unique_address]] Ops m_ops;
    NODE** m_buckets = nullptr;
    NODE* m_free_list = nullptr;
    ARENA_ALLOCATOR* m_arena = nullptr;
};

// Visits buckets from 0 upward and each chain from its head.
template <class Entry, class Key, class Ops, class TRAITS>
template <bool Const>
class KTL_CHAINED_TABLE<Entry, Key, Ops, TRAITS>::ITERATOR {
    using TABLE = std::conditional_t<Const, const KTL_CHAINED_TABLE, KTL_CHAINED_TABLE>;
    using REFERENCE = std::conditional_t<Const || TRAITS::keys_only, const Entry&, Entry&>;

public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using reference = REFERENCE;
    using pointer = std::remove_reference_t<REFERENCE>*;

    ITERATOR() = default;
    // Positioned on the table's first entry.
    explicit ITERATOR(TABLE* table) : m_hash(table) {
        if (table == nullptr) {
            tavro_internal_error(TRAITS::position_condition, TRAITS::file, TRAITS::position_line);
        }
        m_bucket_cnt = table->m_bucket_count;
        if (table->m_size != 0) seek_from(0);
    }
    ITERATOR(TABLE* table, NODE* node, uint32_t bucket)
        : m_hash(table), m_node(node), m_bucket(bucket), m_bucket_cnt(table->m_bucket_count) {}
    operator ITERATOR<true>() const {
        ITERATOR<true> converted;
        converted.m_hash = m_hash;
        converted.m_node = m_node;
        converted.m_bucket = m_bucket;
        converted.m_bucket_cnt = m_bucket_cnt;
        return converted;
    }

    REFERENCE operator*() const { return m_node->entry; }
    pointer operator->() const { return &m_node->entry; }
    bool operator==(const ITERATOR& other) const { return m_node == other.m_node; }

    ITERATOR& operator++() {
        if (m_hash == nullptr || m_bucket_cnt != m_hash->bucket_count()) {
            tavro_internal_error(TRAITS::increment_condition, TRAITS::file,
                                 Const ? TRAITS::const_increment_line : TRAITS::increment_line);
        }
        if (m_node == nullptr) return *this;
        m_node = m_node->next;
        if (m_node == nullptr) seek_from(m_bucket + 1);
        return *this;
    }
    ITERATOR operator++(int) {
        ITERATOR before = *this;
        ++*this;
        return before;
    }

private:
    template <bool>
    friend class ITERATOR;

    // Nodes lie in memory in the order they were made, not in bucket order, so each node the walk
    // reaches would be a cache miss waited for in turn. The walk asks for the chain heads of the
    // buckets HEAD_LEAD ahead, and for their second nodes NEXT_LEAD ahead, once the heads are in.
    // A table with fewer buckets stays in the caches, where the look-ahead is pure cost.
    static constexpr uint32_t HEAD_LEAD = 64;
    static constexpr uint32_t NEXT_LEAD = 32;
    static constexpr uint32_t LOOK_AHEAD_MIN_BUCKETS = 1u << 16;

    void seek_from(uint32_t bucket) {
        const bool look_ahead = m_bucket_cnt >= LOOK_AHEAD_MIN_BUCKETS;
        for (m_bucket = bucket; m_bucket < m_bucket_cnt; ++m_bucket) {
            if (look_ahead) fetch_ahead();
            m_node = m_hash->m_buckets[m_bucket];
            if (m_node != nullptr) return;
        }
        m_node = nullptr;
    }
    void fetch_ahead() const {
        NODE* const* buckets = m_hash->m_buckets;
        if (m_bucket + HEAD_LEAD < m_bucket_cnt) prefetch_line(buckets[m_bucket + HEAD_LEAD]);
        if (m_bucket + NEXT_LEAD < m_bucket_cnt) {
            if (const NODE* head = buckets[m_bucket + NEXT_LEAD]) prefetch_line(head->next);
        }
    }

    TABLE* m_hash = nullptr;
    NODE* m_node = nullptr;
    uint32_t m_bucket = 0;
    uint32_t m_bucket_cnt = 0;
};

template <class Entry, class Key, class Ops, class TRAITS>
KTL_CHAINED_TABLE<Entry, Key, Ops, TRAITS>::KTL_CHAINED_TABLE(const KTL_CHAINED_TABLE& other)
    : m_bucket_count(other.m_bucket_count), m_grow_threshold(other.m_grow_threshold) {
    if (other.m_size == 0) return;
    alloc_buckets();
    try {
        create_arena();
        for (const_iterator it = other.begin(); it != other.end(); ++it) {
            NODE* node = ::new (m_arena->allocate(sizeof(NODE))) NODE(nullptr, *it);
            link_front(node, bucket_of(TRAITS::key_of(node->entry)));
            ++m_size;
        }
    } catch (...) {
        release_storage();
        throw;
    }
}

template <class Entry, class Key, class Ops, class TRAITS>
template <class... Args>
auto KTL_CHAINED_TABLE<Entry, Key, Ops, TRAITS>::emplace(const Key& key, Args&&... args)
    -> std::pair<iterator, bool> {
    if (m_buckets == nullptr) {
        alloc_buckets();
        create_arena();
    }
    uint32_t bucket = bucket_of(key);
    for (NODE* node = m_buckets[bucket]; node != nullptr; node = node->next) {
        if (m_ops.equal(TRAITS::key_of(node->entry), key)) return {iterator(this, node, bucket), false};
    }
    NODE* node = ::new (new_node()) NODE(m_buckets[bucket], std::forward<Args>(args)...);
    m_buckets[bucket] = node;
    if (++m_size > m_grow_threshold) {
        rehash(0);
        bucket = bucket_of(TRAITS::key_of(node->entry));  // so that the iterator can be advanced
    }
    return {iterator(this, node, bucket), true};
}

template <class Entry, class Key, class Ops, class TRAITS>
auto KTL_CHAINED_TABLE<Entry, Key, Ops, TRAITS>::locate(const Key& key) const -> std::pair<NODE*, uint32_t> {
    if (m_size == 0) return {nullptr, 0};
    const uint32_t bucket = bucket_of(key);
    for (NODE* node = m_buckets[bucket]; node != nullptr; node = node->next) {
        if (m_ops.equal(TRAITS::key_of(node->entry), key)) return {node, bucket};
    }
    return {nullptr, bucket};
}

template <class Entry, class Key, class Ops, class TRAITS>
bool KTL_CHAINED_TABLE<Entry, Key, Ops, TRAITS>::erase(const Key& key) {
    if (m_size == 0) return false;
    for (NODE** link = &m_buckets[bucket_of(key)]; *link != nullptr; link = &(*link)->next) {
        NODE* node = *link;
        if (!m_ops.equal(TRAITS::key_of(node->entry), key)) continue;
        *link = node->next;
        std::destroy_at(&node->entry);
        node->next = m_free_list;
        m_free_list = node;
        --m_size;
        return true;
    }
    return false;
}

template <class Entry, class Key, class Ops, class TRAITS>
void KTL_CHAINED_TABLE<Entry, Key, Ops, TRAITS>::rehash(uint32_t new_bucket_count) {
    if (new_bucket_count == 0) new_bucket_count = ktl_hash_lite_50_percent_increase_size(m_bucket_count);
    NODE** old_buckets = m_buckets;
    const uint32_t old_count = m_bucket_count;
    // The new array is allocated before anything changes, so a failed allocation leaves the
    // table as it was.
    if (old_buckets != nullptr) m_buckets = new_bucket_array(new_bucket_count);
    m_bucket_count = new_bucket_count;
    m_grow_threshold = threshold_of(new_bucket_count);
    if (old_buckets == nullptr) return;
    for (uint32_t b = 0; b < old_count; ++b) {
        for (NODE* node = old_buckets[b]; node != nullptr;) {
            NODE* next = node->next;
            link_front(node, bucket_of(TRAITS::key_of(node->entry)));
            node = next;
        }
    }
    free_bucket_array(old_buckets, old_count);
}

template <class Entry, class Key, class Ops, class TRAITS>
void KTL_CHAINED_TABLE<Entry, Key, Ops, TRAITS>::take_storage(KTL_CHAINED_TABLE& other) noexcept {
    m_size = std::exchange(other.m_size, 0);
    m_bucket_count = std::exchange(other.m_bucket_count, 0);
    m_grow_threshold = std::exchange(other.m_grow_threshold, 0);
    m_buckets = std::exchange(other.m_buckets, nullptr);
    m_free_list = std::exchange(other.m_free_list, nullptr);
    m_arena = std::exchange(other.m_arena, nullptr);
}

template <class Entry, class Key, class Ops, class TRAITS>
void KTL_CHAINED_TABLE<Entry, Key, Ops, TRAITS>::release_storage() noexcept {
    if (m_arena != nullptr) {
        m_free_list = nullptr;
        if (m_size != 0) {
            m_size = 0;
            if constexpr (!std::is_trivially_destructible_v<Entry>) {
                for (uint32_t b = 0; b < m_bucket_count; ++b) {
                    for (NODE* node = m_buckets[b]; node != nullptr; node = node->next) {
                        std::destroy_at(&node->entry);
                    }
                }
            }
        }
        delete m_arena;
        m_arena = nullptr;
    }
    if (m_buckets != nullptr) free_bucket_array(m_buckets, m_bucket_count);
    m_buckets = nullptr;
}
