#pragma once
// KTL::DENSE_HASH<Key, Value>: the open-addressing hash map (rules in ktl_dense_table.h).
// Entries are {key, value}; the key must not be changed through an iterator. Insertion never
// replaces the value of a present key; operator[] adds a missing key with a value-initialised
// value.
#include "ktl_dense_table.h"
#include "ktl_ops.h"

namespace KTL {

template <class Key, class Value>
struct DENSE_HASH_ENTRY {
    Key key;
    Value value{};  // value-initialised when an entry is made from its key alone
};

struct DENSE_HASH_TRAITS {
    static constexpr bool keys_only = false;
    template <class Entry>
    static const auto& key_of(const Entry& entry) { return entry.key; }
};

template <class Key, class Value, class Ops = KTL_OPS<Key>>
class DENSE_HASH : public DENSE_TABLE<DENSE_HASH_ENTRY<Key, Value>, Key, Ops, DENSE_HASH_TRAITS> {
    using TABLE = DENSE_TABLE<DENSE_HASH_ENTRY<Key, Value>, Key, Ops, DENSE_HASH_TRAITS>;

public:
    using typename TABLE::const_iterator;
    using typename TABLE::iterator;
    using TABLE::TABLE;

    // Find-or-insert: the iterator to the entry with the key, and whether it was inserted.
    template <class K, class V>
    std::pair<iterator, bool> insert(K&& key, V&& value) {
        const Key& lookup = key;
        return this->emplace(lookup, std::forward<K>(key), std::forward<V>(value));
    }

    Value& operator[](const Key& key) { return this->entry_at(this->find_or_construct(key, key)).value; }
};

}  // namespace KTL
