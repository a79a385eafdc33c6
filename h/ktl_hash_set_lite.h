#pragma once
// KTL_HASH_SET_LITE<Key>: the chained hash set, with the rules of the chained map
// (ktl_hash_lite_table.h) and nodes of {key, next}.
#include "ktl_hash_lite_table.h"
#include "ktl_ops.h"

struct KTL_HASH_SET_LITE_TRAITS {
    static constexpr bool keys_only = true;
    static constexpr uint32_t min_first_chunk = 256;
    static constexpr const char* file = "h/ktl_hash_set_lite_sys";
    static constexpr const char* increment_condition = "(m_set != 0) && (m_bucket_cnt == m_set->bucket_count())";
    // Positioning on no set fails the same condition.
    static constexpr const char* position_condition = increment_condition;
    static constexpr int position_line = 160;
    static constexpr int increment_line = 160;
    static constexpr int const_increment_line = 160;
    template <class Key>
    static const Key& key_of(const Key& key) { return key; }
};

template <class Key, class Ops = KTL_OPS<Key>>
class KTL_HASH_SET_LITE : public KTL_CHAINED_TABLE<Key, Key, Ops, KTL_HASH_SET_LITE_TRAITS> {
    using TABLE = KTL_CHAINED_TABLE<Key, Key, Ops, KTL_HASH_SET_LITE_TRAITS>;

public:
    using typename TABLE::const_iterator;
    using typename TABLE::iterator;

    // Find-or-insert: the iterator to the key, and whether it was inserted.
    template <class K>
    std::pair<iterator, bool> insert(K&& key) {
        const Key& lookup = key;
        return this->emplace(lookup, std::forward<K>(key));
    }
};
