#pragma once
// The schema signature: a 64-bit structural hash of the shape of a stored type. The shape is a
// tree of kinds (sequence, record, variant, optional, and the leaves with their byte sizes); names
// and container choices do not enter, so a vector, a set and a map of the same entry shape are
// described alike.
#include "ktl_tie.h"

#include <cstdint>
#include <vector>

namespace KTL {

enum class TIE_TYPE_KIND : int32_t {
    SEQUENCE = 0,
    RECORD = 1,
    VARIANT = 2,
    OPTIONAL = 3,
    BOOL = 4,
    SIGNED = 5,
    UNSIGNED = 6,
    FLOAT = 7,
};

struct TIE_TYPE_DESCRIPTION {
    TIE_TYPE_KIND kind = TIE_TYPE_KIND::RECORD;
    int32_t size = 0;  // byte size of a leaf, 0 for composites
    std::vector<TIE_TYPE_DESCRIPTION> children;

    friend bool operator==(const TIE_TYPE_DESCRIPTION&, const TIE_TYPE_DESCRIPTION&) = default;
};

template <typename T>
TIE_TYPE_DESCRIPTION tie_describe();

template <typename TUPLE>
struct TIE_DESCRIBE_ALL;
template <typename... TS>
struct TIE_DESCRIBE_ALL<std::tuple<TS...>> {
    static std::vector<TIE_TYPE_DESCRIPTION> children() { return {tie_describe<TS>()...}; }
};

// The ordered children of T's description: a record's members, a variant's alternatives, the
// element of a sequence, the held type of an optional; none for a leaf.
template <typename T>
std::vector<TIE_TYPE_DESCRIPTION> tie_describe_children() {
    if constexpr (TIE_LEAF<T>)
        return {};
    else if constexpr (TIE_CONTAINER<T>)
        return {tie_describe<tie_container_element_t<T>>()};
    else if constexpr (TIE_OPTIONAL<T>)
        return {tie_describe<typename T::value_type>()};
    else if constexpr (TIE_VARIANT<T>)
        return []<typename... AS>(std::type_identity<std::variant<AS...>>) {
            return std::vector<TIE_TYPE_DESCRIPTION>{tie_describe<AS>()...};
        }(std::type_identity<T>{});
    else {
        static_assert(TIE_TUPLE<T> || TIE_RECORD<T>,
                      "a stored type must be a leaf, a container, an optional, a variant, a tuple or a record");
        return TIE_DESCRIBE_ALL<tie_parts_t<T>>::children();
    }
}

template <typename T>
constexpr TIE_TYPE_KIND tie_kind() {
    if constexpr (std::is_same_v<T, bool>)
        return TIE_TYPE_KIND::BOOL;
    else if constexpr (std::is_enum_v<T>)
        return tie_kind<std::underlying_type_t<T>>();
    else if constexpr (std::is_floating_point_v<T>)
        return TIE_TYPE_KIND::FLOAT;
    else if constexpr (std::is_integral_v<T>)
        return std::is_signed_v<T> ? TIE_TYPE_KIND::SIGNED : TIE_TYPE_KIND::UNSIGNED;
    else if constexpr (TIE_CONTAINER<T>)
        return TIE_TYPE_KIND::SEQUENCE;
    else if constexpr (TIE_OPTIONAL<T>)
        return TIE_TYPE_KIND::OPTIONAL;
    else if constexpr (TIE_VARIANT<T>)
        return TIE_TYPE_KIND::VARIANT;
    else
        return TIE_TYPE_KIND::RECORD;
}

template <typename T>
TIE_TYPE_DESCRIPTION tie_describe() {
    return {tie_kind<T>(), TIE_LEAF<T> ? int32_t(sizeof(T)) : 0, tie_describe_children<T>()};
}

// One mixing step of the hash, as in the common 64-bit hash_combine.
constexpr uint64_t tie_hash_combine(uint64_t h, uint64_t v) {
    constexpr uint64_t m = 0xc6a4a7935bd1e995ULL;
    uint64_t k = v * m;
    k ^= k >> 47;
    k *= m;
    h ^= k;
    h *= m;
    return h + 0xe6546b64ULL;
}

// Children fold from 0, then kind, size and that fold are mixed into a fresh hash.
inline uint64_t tie_schema_hash(const TIE_TYPE_DESCRIPTION& node) {
    uint64_t children = 0;
    for (const TIE_TYPE_DESCRIPTION& child : node.children) children = tie_hash_combine(children, tie_schema_hash(child));
    uint64_t h = tie_hash_combine(0, uint64_t(int64_t(int32_t(node.kind))));
    h = tie_hash_combine(h, uint64_t(int64_t(node.size)));
    return tie_hash_combine(h, children);
}

template <typename T>
uint64_t tie_schema_signature() {
    return tie_schema_hash(tie_describe<T>());
}

}  // namespace KTL
