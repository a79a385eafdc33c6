#pragma once
// KTL_HASH_LITE<Key, Value>: the chained hash map (see ktl_hash_lite_table.h for the rules it
// shares with the set). Insertion never replaces the value of a present key; `at` throws
// std::out_of_range for an absent key. Entries are {key, value}; the key must not be changed
// through an iterator.
#include "ktl_hash_lite_table.h"
#include "ktl_ops.h"

#include <stdexcept>

template <class Key, class Value>
struct KTL_HASH_LITE_ENTRY {
    Key key;
    Value value;
};

struct KTL_HASH_LITE_TRAITS {
    static constexpr bool keys_only = false;
    static constexpr uint32_t min_first_chunk = 512;
    static constexpr const char* file = "h/ktl_hash_lite_sys";
    static constexpr const char* position_condition = "hash != 0";
    static constexpr int position_line = 153;
    static constexpr const char* increment_condition = "(m_hash != 0) && (m_bucket_cnt == m_hash->bucket_count())";
    static constexpr int increment_line = 177;
    static constexpr int const_increment_line = 278;
    template <class Entry>
    static const auto& key_of(const Entry& entry) { return entry.key; }
};

template <class Key, class Value, class Ops = KTL_OPS<Key>>
class KTL_HASH_LITE : public KTL_CHAINED_TABLE<KTL_HASH_LITE_ENTRY<Key, Value>, Key, Ops, KTL_HASH_LITE_TRAITS> {
    using TABLE = KTL_CHAINED_TABLE<KTL_HASH_LITE_ENTRY<Key, Value>, Key, Ops, KTL_HASH_LITE_TRAITS>;

public:
    using typename TABLE::const_iterator;
    using typename TABLE::iterator;

    // Find-or-insert: the iterator to the entry with the key, and whether it was inserted.
    template <class K, class V>
    std::pair<iterator, bool> insert(K&& key, V&& value) {
        const Key& lookup = key;
        return this->emplace(lookup, std::forward<K>(key), std::forward<V>(value));
    }

    Value& at(const Key& key) { return checked(this->locate(key).first); }
    const Value& at(const Key& key) const { return checked(this->locate(key).first); }

private:
    template <class NODE>
    static Value& checked(NODE* node) {
        if (node == nullptr) throw std::out_of_range("KTL_HASH_LITE key-not-found");
        return node->entry.value;
    }
};
