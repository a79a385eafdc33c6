#pragma once
// KTL::DENSE_HASH_SET<Key>: the open-addressing hash set (rules in ktl_dense_table.h).
#include "ktl_dense_table.h"
#include "ktl_ops.h"

namespace KTL {

struct DENSE_HASH_SET_TRAITS {
    static constexpr bool keys_only = true;
    template <class Key>
    static const Key& key_of(const Key& key) { return key; }
};

template <class Key, class Ops = KTL_OPS<Key>>
class DENSE_HASH_SET : public DENSE_TABLE<Key, Key, Ops, DENSE_HASH_SET_TRAITS> {
    using TABLE = DENSE_TABLE<Key, Key, Ops, DENSE_HASH_SET_TRAITS>;

public:
    using typename TABLE::const_iterator;
    using typename TABLE::iterator;
    using TABLE::TABLE;

    // Find-or-insert: the iterator to the key, and whether it was inserted.
    template <class K>
    std::pair<iterator, bool> insert(K&& key) {
        const Key& lookup = key;
        return this->emplace(lookup, std::forward<K>(key));
    }
};

}  // namespace KTL
