#pragma once
// The containers of the template library as the tie engine sees them: typed ids, points and boxes
// as records, the small vector as a sequence, the hash tables as sequences and maps walked in
// slot or bucket order, value maps as their value list, forests as their node slots and four
// integers. Reading refills each container from its stored count and elements; a count that a
// table cannot be sized for is damaged input.
#include "kgl_forest.h"
#include "ktl_dense_hash.h"
#include "ktl_dense_hash_set.h"
#include "ktl_geometry.h"
#include "ktl_hash_lite.h"
#include "ktl_small_vector.h"
#include "ktl_strong_id.h"
#include "ktl_strong_id_value_map.h"
#include "ktl_tie_debug.h"
#include "ktl_tie_reader.h"

namespace KTL {

template <class S, class I, long long V>
struct TIE_ACCESS<STRONG_ID<S, I, V>> {
    static auto tie(const STRONG_ID<S, I, V>& id) { return std::tie(id.value); }
    static auto tie(STRONG_ID<S, I, V>& id) { return std::tie(id.value); }
};
// A typed id prints its integer alone.
template <class S, class I, long long V>
struct TIE_DEBUG_PRINTER<STRONG_ID<S, I, V>> {
    static void print(std::ostream& os, const STRONG_ID<S, I, V>& id, TIE_DEBUG_LAYOUT) { os << +id.value; }
};

template <class T, class S>
struct TIE_ACCESS<POINT<2, T, S>> {
    static auto tie(const POINT<2, T, S>& p) { return std::tie(p.x, p.y); }
    static auto tie(POINT<2, T, S>& p) { return std::tie(p.x, p.y); }
};
template <class T, class S>
struct TIE_ACCESS<BBOX<2, T, S>> {
    static auto tie(const BBOX<2, T, S>& b) { return std::tie(b.m_min_point, b.m_max_point); }
    static auto tie(BBOX<2, T, S>& b) { return std::tie(b.m_min_point, b.m_max_point); }
};

template <class ID, class V>
struct TIE_ACCESS<STRONG_ID_VALUE_MAP<ID, V>> {
    using MAP = STRONG_ID_VALUE_MAP<ID, V>;
    static auto tie(const MAP& map) { return std::tie(map.values()); }
    static MAP make(std::tuple<std::vector<V>>&& members) {
        if (std::get<0>(members).size() > MAP::MAX_SIZE) tie_refuse();
        return MAP(std::move(std::get<0>(members)));
    }
};

// A forest node: its value, then first_child, last_child, prev_sibling, next_sibling, parent.
template <class N>
concept TIE_FOREST_NODE = requires(N& n) { std::tie(n.value, n.first_child, n.last_child, n.prev_sibling, n.next_sibling, n.parent); };
template <TIE_FOREST_NODE N>
struct TIE_ACCESS<N> {
    static auto tie(const N& n) { return std::tie(n.value, n.first_child, n.last_child, n.prev_sibling, n.next_sibling, n.parent); }
    static auto tie(N& n) { return std::tie(n.value, n.first_child, n.last_child, n.prev_sibling, n.next_sibling, n.parent); }
};

template <class ID, class V>
struct TIE_ACCESS<KGL::FOREST<ID, V>> {
    using FOREST = KGL::FOREST<ID, V>;
    static auto tie(const FOREST& f) { return std::tie(f.nodes, f.first_root, f.last_root, f.free_head, f.free_count); }
    static auto tie(FOREST& f) { return std::tie(f.nodes, f.first_root, f.last_root, f.free_head, f.free_count); }
};

template <class T, class A>
struct TIE_SEQUENCE_TRAITS<KTL_SMALL_VECTOR<T, A>> {
    using VECTOR = KTL_SMALL_VECTOR<T, A>;
    using ELEMENT = T;
    static constexpr bool is_map = false;
    static constexpr bool is_hashed = false;
    static uint64_t count(const VECTOR& c) { return c.size(); }
    template <typename F>
    static void for_each(const VECTOR& c, F&& f) {
        for (const T& e : c) f(e);
    }
    // Filled at once, so that heap storage is allocated for exactly the count.
    static void assign(VECTOR& c, std::vector<T>&& elements) {
        c.append_range(elements.data(), elements.data() + elements.size());
    }
};

// The number of entries a walk of the table meets.
template <typename C>
uint64_t tie_walk_count(const C& c) {
    uint64_t count = 0;
    for (const auto& e : c) (void)e, ++count;
    return count;
}

// A count of entries for which a table can be sized.
inline uint32_t tie_table_count(uint64_t count) {
    if (count > uint64_t(std::numeric_limits<uint32_t>::max() / 4)) tie_refuse();
    return uint32_t(count);
}

// What the hashed maps share: walked key by value, read by inserting pairs.
template <class MAP, class K, class V>
struct TIE_HASHED_MAP_TRAITS {
    using KEY = K;
    using VALUE = V;
    static constexpr bool is_map = true;
    static constexpr bool is_hashed = true;
    static uint64_t count(const MAP& c) { return tie_walk_count(c); }
    template <typename F>
    static void for_each(const MAP& c, F&& f) {
        for (const auto& e : c) f(e.key, e.value);
    }
    static void prepare(MAP& c, uint64_t n) { c.reserve(tie_table_count(n)); }
    static void add(MAP& c, K&& key, V&& value) { c.insert(std::move(key), std::move(value)); }
};

template <class K, class V, class O>
struct TIE_SEQUENCE_TRAITS<DENSE_HASH<K, V, O>> : TIE_HASHED_MAP_TRAITS<DENSE_HASH<K, V, O>, K, V> {};

template <class K, class O>
struct TIE_SEQUENCE_TRAITS<DENSE_HASH_SET<K, O>> {
    using SET = DENSE_HASH_SET<K, O>;
    using ELEMENT = K;
    static constexpr bool is_map = false;
    static constexpr bool is_hashed = true;
    static uint64_t count(const SET& c) { return tie_walk_count(c); }
    template <typename F>
    static void for_each(const SET& c, F&& f) {
        for (const K& e : c) f(e);
    }
    static void prepare(SET& c, uint64_t n) { c.reserve(tie_table_count(n)); }
    static void add(SET& c, K&& key) { c.insert(std::move(key)); }
};

template <class K, class V, class O>
struct TIE_SEQUENCE_TRAITS<KTL_HASH_LITE<K, V, O>> : TIE_HASHED_MAP_TRAITS<KTL_HASH_LITE<K, V, O>, K, V> {
    using MAP = KTL_HASH_LITE<K, V, O>;
    // Sized once for the count, so that reading never rehashes.
    static void prepare(MAP& c, uint64_t n) {
        const uint64_t count = tie_table_count(n);
        if (count > uint64_t(c.bucket_count()) * 4 / 5) c.rehash(ktl_hash_lite_get_next_prime(uint32_t((5 * count + 3) / 4)));
    }
};

}  // namespace KTL
