#pragma once
// The tie protocol: how a stored type shows its parts to the archive writer, the reader, the schema
// signature and the debug printer.
//
// - A record exposes `as_tie()` (const and non-const), a tuple of references to its members in
//   stored order. Types that cannot carry a member function (containers of the template library)
//   specialise TIE_ACCESS<T> with static `tie(const T&)` and either `tie(T&)`, through which the
//   reader fills the members, or `make(std::tuple<members...>&&)`, which builds the value from
//   the members once they are read.
// - A container is a sequence or a map through TIE_SEQUENCE_TRAITS<C>: its element type, how to
//   walk it in stored order, and how to refill it from read elements.
// - Leaves are bool, the integers, enumerations (as their underlying integer) and float.
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace KTL {

static_assert(std::endian::native == std::endian::little, "the archive copies scalars as they lie in memory");

template <typename T>
struct TIE_ACCESS;

// Declares a record's tie from one member list: KTL_TIE(nx, ny, locations). The same list is the
// record's `ktl_members`, by which the hash tables hash and compare a record used as a key.
#define KTL_TIE(...)                                                 \
    auto as_tie() { return std::tie(__VA_ARGS__); }                  \
    auto as_tie() const { return std::tie(__VA_ARGS__); }            \
    auto ktl_members() const { return std::tie(__VA_ARGS__); }

// The tie of a record without members.
#define KTL_TIE_NONE()                                               \
    std::tuple<> as_tie() const { return {}; }                       \
    std::tuple<> ktl_members() const { return {}; }

template <typename T>
concept TIE_MEMBER_RECORD = requires(const T& c, T& m) {
    c.as_tie();
    m.as_tie();
};
template <typename T>
concept TIE_ACCESS_RECORD = requires(const T& c) { TIE_ACCESS<T>::tie(c); };
template <typename T>
concept TIE_RECORD = TIE_MEMBER_RECORD<T> || TIE_ACCESS_RECORD<T>;

// The members of a record as a tuple of references (mutable when the record is).
template <typename T>
auto tie_members(T& value) {
    using PLAIN = std::remove_const_t<T>;
    if constexpr (TIE_MEMBER_RECORD<PLAIN>)
        return value.as_tie();
    else
        return TIE_ACCESS<PLAIN>::tie(value);
}

template <typename T, template <typename...> class TEMPLATE>
inline constexpr bool is_specialization_v = false;
template <template <typename...> class TEMPLATE, typename... ARGS>
inline constexpr bool is_specialization_v<TEMPLATE<ARGS...>, TEMPLATE> = true;

template <typename T>
concept TIE_LEAF = (std::is_arithmetic_v<T> || std::is_enum_v<T>) && !std::is_same_v<T, double> &&
                   !std::is_same_v<T, long double> && sizeof(T) <= 4;
template <typename T>
concept TIE_OPTIONAL = is_specialization_v<T, std::optional>;
template <typename T>
concept TIE_VARIANT = is_specialization_v<T, std::variant>;
template <typename T>
concept TIE_TUPLE = is_specialization_v<T, std::tuple> || is_specialization_v<T, std::pair>;

// Containers. Specialisations give:
//   using ELEMENT = ...;  (for maps: KEY and VALUE instead, and `static constexpr bool is_map = true`)
//   static uint64_t count(const C&);                 number of elements a walk meets
//   static void for_each(const C&, F&&);             F(element) or, for maps, F(key, value)
//   static void prepare(C&, uint64_t count);          before `count` elements are added
//   static void add(C&, ELEMENT&&) / add(C&, KEY&&, VALUE&&)
//   or, instead of prepare and add, static void assign(C&, std::vector<ELEMENT>&&)
//   static constexpr bool is_hashed;                  walk order is the table's, not the values'
template <typename C>
struct TIE_SEQUENCE_TRAITS;

template <typename C>
concept TIE_CONTAINER = requires { sizeof(TIE_SEQUENCE_TRAITS<C>); };
template <typename C>
concept TIE_MAP = TIE_CONTAINER<C> && TIE_SEQUENCE_TRAITS<C>::is_map;
template <typename C>
concept TIE_HASHED = TIE_CONTAINER<C> && TIE_SEQUENCE_TRAITS<C>::is_hashed;

template <typename T>
struct TIE_SEQUENCE_TRAITS<std::vector<T>> {
    using ELEMENT = T;
    static constexpr bool is_map = false;
    static constexpr bool is_hashed = false;
    static uint64_t count(const std::vector<T>& c) { return c.size(); }
    template <typename F>
    static void for_each(const std::vector<T>& c, F&& f) {
        for (const T& e : c) f(e);
    }
    static void prepare(std::vector<T>& c, uint64_t n) { c.reserve(n); }
    static void add(std::vector<T>& c, T&& e) { c.push_back(std::move(e)); }
};

template <>
struct TIE_SEQUENCE_TRAITS<std::string> {
    using ELEMENT = char;
    static constexpr bool is_map = false;
    static constexpr bool is_hashed = false;
    static uint64_t count(const std::string& c) { return c.size(); }
    template <typename F>
    static void for_each(const std::string& c, F&& f) {
        for (char e : c) f(e);
    }
    static void prepare(std::string& c, uint64_t n) { c.reserve(n); }
    static void add(std::string& c, char e) { c.push_back(e); }
};

template <typename T, typename H, typename E, typename A>
struct TIE_SEQUENCE_TRAITS<std::unordered_set<T, H, E, A>> {
    using SET = std::unordered_set<T, H, E, A>;
    using ELEMENT = T;
    static constexpr bool is_map = false;
    static constexpr bool is_hashed = true;
    static uint64_t count(const SET& c) { return c.size(); }
    template <typename F>
    static void for_each(const SET& c, F&& f) {
        for (const T& e : c) f(e);
    }
    static void prepare(SET& c, uint64_t n) { c.reserve(n); }
    static void add(SET& c, T&& e) { c.insert(std::move(e)); }
};

// The element of a container as the description and the reader see it: a map's entry is a
// record of key and value.
template <typename C>
struct TIE_CONTAINER_ELEMENT {
    using TYPE = typename TIE_SEQUENCE_TRAITS<C>::ELEMENT;
};
template <TIE_MAP C>
struct TIE_CONTAINER_ELEMENT<C> {
    using TYPE = std::pair<typename TIE_SEQUENCE_TRAITS<C>::KEY, typename TIE_SEQUENCE_TRAITS<C>::VALUE>;
};
template <typename C>
using tie_container_element_t = typename TIE_CONTAINER_ELEMENT<C>::TYPE;

// The decayed types of a record's members, in stored order.
template <typename TUPLE>
struct TIE_DECAYED;
template <typename... MEMBERS>
struct TIE_DECAYED<std::tuple<MEMBERS...>> {
    using TYPE = std::tuple<std::remove_cvref_t<MEMBERS>...>;
};
template <typename T>
using tie_member_types_t =
    typename TIE_DECAYED<decltype(tie_members(std::declval<const T&>()))>::TYPE;

// The part types of a record, pair or tuple, in stored order.
template <typename T>
struct TIE_PARTS {
    using TYPE = tie_member_types_t<T>;
};
template <typename... TS>
struct TIE_PARTS<std::tuple<TS...>> {
    using TYPE = std::tuple<TS...>;
};
template <typename A, typename B>
struct TIE_PARTS<std::pair<A, B>> {
    using TYPE = std::tuple<A, B>;
};
template <typename T>
using tie_parts_t = typename TIE_PARTS<T>::TYPE;

// Calls f(member) for every member of a record, pair or tuple, in stored order.
template <typename T, typename F>
void tie_for_each_member(T& value, F&& f) {
    if constexpr (TIE_TUPLE<std::remove_const_t<T>>)
        std::apply([&](auto&... members) { (f(members), ...); }, value);
    else
        std::apply([&](auto&... members) { (f(members), ...); }, tie_members(value));
}

}  // namespace KTL
