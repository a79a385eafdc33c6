#pragma once
// KTL_OPS<Key>: the key policy of the hash tables, an unsigned 32-bit hash and an equality test.
// Hashes depend only on the key's value (tables store no hashes):
// - plain integers: the value as unsigned 32 bits; pointers: the address shifted right by 3;
// - std::string: shift-add-xor over its bytes taken as signed;
// - std::pair: 7 x hash(first) + hash(second);
// - records (types with `ktl_members()`: typed ids, points, boxes, locations): the members folded
//   from seed 0 by hash_combine64, an integer member giving its value widened by its own
//   signedness, a nested record its 64-bit hash; `hash` is the low 32 bits;
// - KTL_SMALL_VECTOR: fold32 over the elements' hashes.
// Equality is by value, member by member and element by element.
#include "ktl_small_vector.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

// The 64-bit combining step (the mixing step of MurmurHash64A).
constexpr uint64_t hash_combine64(uint64_t seed, uint64_t value) {
    constexpr uint64_t M = 0xC6A4A7935BD1E995ull;
    uint64_t k = value * M;
    k ^= k >> 47;
    k *= M;
    seed ^= k;
    seed *= M;
    return seed + 0xE6546B64u;
}

// The 32-bit sequence fold.
constexpr uint32_t fold32(uint32_t seed, uint32_t h) {
    return seed ^ (h + 0x9E3779B9u + (seed << 6) + (seed >> 2));
}

template <class T>
concept KTL_RECORD = requires(const T& record) { record.ktl_members(); };

struct KTL_KEY_HASH {
    template <std::integral T>
    static uint32_t hash(T value) { return static_cast<uint32_t>(value); }

    template <class T>
    static uint32_t hash(T* pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer) >> 3); }

    static uint32_t hash(const std::string& text) {
        uint32_t h = 0;
        for (char c : text) h ^= (h << 5) + (h >> 2) + static_cast<uint32_t>(static_cast<int8_t>(c));
        return h;
    }

    template <class A, class B>
    static uint32_t hash(const std::pair<A, B>& pair) { return 7 * hash(pair.first) + hash(pair.second); }

    template <KTL_RECORD T>
    static uint32_t hash(const T& record) { return static_cast<uint32_t>(hash64(record)); }

    template <class T, class Alloc>
    static uint32_t hash(const KTL_SMALL_VECTOR<T, Alloc>& elements) {
        uint32_t seed = 0;
        for (const T& e : elements) seed = fold32(seed, hash(e));
        return seed;
    }

    template <KTL_RECORD T>
    static uint64_t hash64(const T& record) {
        return std::apply(
            [](const auto&... members) {
                uint64_t seed = 0;
                ((seed = hash_combine64(seed, contribution(members))), ...);
                return seed;
            },
            record.ktl_members());
    }

    template <class T>
    static bool equal(const T& a, const T& b) {
        if constexpr (KTL_RECORD<T>) {
            return members_equal(a.ktl_members(), b.ktl_members(),
                                 std::make_index_sequence<std::tuple_size_v<decltype(a.ktl_members())>>());
        } else {
            return a == b;
        }
    }

    template <class A, class B>
    static bool equal(const std::pair<A, B>& a, const std::pair<A, B>& b) {
        return equal(a.first, b.first) && equal(a.second, b.second);
    }

    template <class T, class Alloc>
    static bool equal(const KTL_SMALL_VECTOR<T, Alloc>& a, const KTL_SMALL_VECTOR<T, Alloc>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!equal(a[i], b[i])) return false;
        }
        return true;
    }

private:
    // An integer member enters with its own signedness (sign- or zero-extended).
    template <class M>
    static uint64_t contribution(const M& member) {
        if constexpr (std::is_integral_v<M>) {
            return static_cast<uint64_t>(member);
        } else {
            static_assert(KTL_RECORD<M>, "a record member is an integer or a record");
            return hash64(member);
        }
    }

    template <class Tuple, size_t... I>
    static bool members_equal(const Tuple& a, const Tuple& b, std::index_sequence<I...>) {
        return (equal(std::get<I>(a), std::get<I>(b)) && ...);
    }
};

template <class Key>
struct KTL_OPS {
    static uint32_t hash(const Key& key) { return KTL_KEY_HASH::hash(key); }
    static bool equal(const Key& a, const Key& b) { return KTL_KEY_HASH::equal(a, b); }
};

// A terminal named by value (suite/db/db_cdb_atom_term.h). The table probes from hash x 37, so
// the constant makes the probe start at ((atom id x 257 + port) x 257 + literal) x 37 +
// 1033731285; 4090745585 is 1033731285 / 37 modulo 2^32. Defined as templates so that the type
// need only be complete where a table of it is used.
struct CDB_ATOM_LOGICAL_PORT;
template <>
struct KTL_OPS<CDB_ATOM_LOGICAL_PORT> {
    template <class PORT>
    static uint32_t hash(const PORT& key) {
        return (key.atom_id * 257u + key.port) * 257u + key.literal + 4090745585u;
    }
    template <class PORT>
    static bool equal(const PORT& a, const PORT& b) {
        return a == b;
    }
};
