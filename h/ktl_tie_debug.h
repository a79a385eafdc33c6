#pragma once
// The debug printer engine: stored values as indented, deterministic text.
//
// A bracketed value (tuple, record, sequence, map) goes on one line when its width estimate W is
// below the layout's width limit, else over several lines, one element per line, indented by
// level. W counts every number as 1, so measuring never formats anything. Hash contents print
// sorted by key. Customisation:
// - TIE_DEBUG_RECORD<T>: a record with a fixed name (or none) and one tag per member:
//     static constexpr const char* name;                 nullptr for a tagged tuple
//     static constexpr std::array<const char*, N> tags;
//     static auto members(const T&);                     tuple of the printed members
// - TIE_DEBUG_PRINTER<T>: a printer of its own: static void print(std::ostream&, const T&,
//   TIE_DEBUG_LAYOUT); optionally static int32_t width(const T&) (else the structural W).
// - tie_debug_enum_name(E), found by argument-dependent lookup: the name of an enumeration value,
//   or nullptr to print nothing.
// Everything else prints structurally: records and tuples as bare tuples of their tie.
#include "ktl_tie.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ostream>
#include <span>
#include <variant>
#include <vector>

namespace KTL {

struct TIE_DEBUG_LAYOUT {
    int32_t width_limit = 0;
    int32_t indent = 0;
    int32_t level = 0;
    bool multi_line = false;
};

// The layout every printed file starts from.
inline constexpr TIE_DEBUG_LAYOUT TIE_DEBUG_FILE_LAYOUT{50, 2, 0, true};

template <typename T>
struct TIE_DEBUG_RECORD;
template <typename T>
struct TIE_DEBUG_PRINTER;

template <typename T>
concept TIE_DEBUG_TAGGED = requires { TIE_DEBUG_RECORD<T>::tags; };
template <typename T>
concept TIE_DEBUG_CUSTOM = requires(std::ostream& os, const T& v) { TIE_DEBUG_PRINTER<T>::print(os, v, TIE_DEBUG_LAYOUT{}); };
template <typename T>
concept TIE_DEBUG_CUSTOM_WIDTH = requires(const T& v) { TIE_DEBUG_PRINTER<T>::width(v); };

// The layout handed to the elements of a bracket.
constexpr TIE_DEBUG_LAYOUT tie_debug_nested(const TIE_DEBUG_LAYOUT& layout) {
    if (!layout.multi_line) return {};
    return {layout.width_limit, layout.indent, layout.level + 1, true};
}

// One line (the all-zero layout) unless the given layout is multi-line and the width reaches the
// limit; the width is computed only when it matters.
template <typename WIDTH>
TIE_DEBUG_LAYOUT tie_debug_settle(const TIE_DEBUG_LAYOUT& given, WIDTH&& width) {
    if (!given.multi_line) return {};
    if (int32_t(width()) < given.width_limit) return {};
    return given;
}

inline void tie_debug_spaces(std::ostream& os, int32_t count) {
    for (int32_t i = 0; i < count; ++i) os.put(' ');
}

inline int32_t tie_debug_text_width(const char* text) { return text ? int32_t(strnlen(text, 1024)) : 0; }

// ---- Width estimate ------------------------------------------------------------------------

template <typename T>
int32_t tie_debug_width(const T& value);

template <typename TUPLE>
int32_t tie_debug_sum_widths(const TUPLE& members) {
    return std::apply([](const auto&... m) { return (int32_t(0) + ... + tie_debug_width(m)); }, members);
}

// A record with tags as the code that hands it on counts it.
template <typename TUPLE, size_t N>
int32_t tie_debug_tagged_container_width(const char* name, const std::array<const char*, N>& tags,
                                         const TUPLE& members) {
    int32_t width = tie_debug_text_width(name) + 2;
    size_t i = 0;
    std::apply([&](const auto&... m) { ((width += tie_debug_text_width(tags[i++]) + tie_debug_width(m)), ...); },
               members);
    return width;
}

// The same record as its own printer counts it.
template <typename TUPLE>
int32_t tie_debug_tagged_own_width(std::span<const char* const> tags, const TUPLE& members) {
    int32_t width = 1;
    size_t i = 0;
    std::apply([&](const auto&... m) { ((width += 1 + tie_debug_text_width(tags[i++]) + tie_debug_width(m)), ...); },
               members);
    return width;
}

template <typename T>
int32_t tie_debug_width(const T& value) {
    if constexpr (TIE_DEBUG_CUSTOM_WIDTH<T>) {
        return TIE_DEBUG_PRINTER<T>::width(value);
    } else if constexpr (TIE_DEBUG_TAGGED<T>) {
        return tie_debug_tagged_container_width(TIE_DEBUG_RECORD<T>::name, TIE_DEBUG_RECORD<T>::tags,
                                                TIE_DEBUG_RECORD<T>::members(value));
    } else if constexpr (std::is_same_v<T, std::string>) {
        return int32_t(value.size()) + 1;
    } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        return 1;
    } else if constexpr (TIE_CONTAINER<T>) {
        int32_t width = 1;
        if constexpr (TIE_MAP<T>)
            TIE_SEQUENCE_TRAITS<T>::for_each(value, [&](const auto& k, const auto& v) {
                width += 1 + tie_debug_width(k) + tie_debug_width(v);
            });
        else
            TIE_SEQUENCE_TRAITS<T>::for_each(value, [&](const auto& e) { width += tie_debug_width(e); });
        return width;
    } else if constexpr (TIE_OPTIONAL<T>) {
        return value ? 1 + tie_debug_width(*value) : 1;
    } else if constexpr (TIE_VARIANT<T>) {
        return 1 + std::visit([](const auto& alternative) { return tie_debug_width(alternative); }, value);
    } else if constexpr (TIE_TUPLE<T>) {
        return 1 + tie_debug_sum_widths(value);
    } else {
        return 1 + tie_debug_sum_widths(tie_members(value));
    }
}

// ---- Key order of hash contents -----------------------------------------------------------

// Integers by value in their own signedness, strings byte-wise unsigned, records, tuples and
// sequences member by member (a prefix first).
template <typename T>
int tie_order_compare(const T& a, const T& b) {
    if constexpr (std::is_same_v<T, std::string>) {
        const int c = a.compare(b);
        return (c > 0) - (c < 0);
    } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
        return (b < a) - (a < b);
    } else if constexpr (TIE_CONTAINER<T>) {
        auto i = a.begin(), j = b.begin();
        for (; i != a.end() && j != b.end(); ++i, ++j)
            if (const int c = tie_order_compare(*i, *j)) return c;
        return (j == b.end()) - (i == a.end());
    } else {
        int result = 0;
        auto compare_members = [&](const auto& ta, const auto& tb) {
            [&]<size_t... I>(std::index_sequence<I...>) {
                ((result == 0 ? (result = tie_order_compare(std::get<I>(ta), std::get<I>(tb))) : 0), ...);
            }(std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(ta)>>>{});
        };
        if constexpr (TIE_TUPLE<T>)
            compare_members(a, b);
        else
            compare_members(tie_members(a), tie_members(b));
        return result;
    }
}

// ---- Printing ------------------------------------------------------------------------------

template <typename T>
void tie_debug_print(std::ostream& os, const T& value, TIE_DEBUG_LAYOUT layout);

// Prints an element handed on by a bracket: a record with tags is first measured the way its
// container counts it.
template <typename T>
void tie_debug_print_handed_on(std::ostream& os, const T& value, TIE_DEBUG_LAYOUT nested) {
    if constexpr (TIE_DEBUG_TAGGED<T> && !TIE_DEBUG_CUSTOM<T>)
        nested = tie_debug_settle(nested, [&] { return tie_debug_width(value); });
    tie_debug_print(os, value, nested);
}

// The elements of one bracket share this while it is printed.
struct TIE_DEBUG_CONTEXT {
    bool& first;
    std::ostream& os;
    const TIE_DEBUG_LAYOUT& layout;
};

// Separator before every element but the first, then the element's indentation.
inline void tie_debug_begin_element(TIE_DEBUG_CONTEXT& context) {
    if (!context.first) context.os << (context.layout.multi_line ? ",\n" : ", ");
    context.first = false;
    if (context.layout.multi_line) tie_debug_spaces(context.os, (context.layout.level + 1) * context.layout.indent);
}

template <typename T>
void tie_debug_print_list_element(TIE_DEBUG_CONTEXT& context, const T& value) {
    tie_debug_begin_element(context);
    tie_debug_print_handed_on(context.os, value, tie_debug_nested(context.layout));
}

template <typename T>
void tie_debug_print_named_member(TIE_DEBUG_CONTEXT& context, const char* tag, const T& value) {
    tie_debug_begin_element(context);
    context.os << tag << ": ";
    tie_debug_print_handed_on(context.os, value, tie_debug_nested(context.layout));
}

// A map entry: the key always on one line, then ": " and the value.
template <typename K, typename V>
void tie_debug_print_map_entry(TIE_DEBUG_CONTEXT& context, const K& key, const V& value) {
    tie_debug_begin_element(context);
    tie_debug_print(context.os, key, TIE_DEBUG_LAYOUT{});
    context.os << ": ";
    tie_debug_print_handed_on(context.os, value, tie_debug_nested(context.layout));
}

// "(" elements ")", with the name in front when there is one.
template <typename ELEMENTS>
void tie_debug_print_bracket(std::ostream& os, const char* name, const TIE_DEBUG_LAYOUT& layout, ELEMENTS&& elements) {
    if (name) os << name;
    os << '(';
    if (layout.multi_line) os << '\n';
    bool first = true;
    TIE_DEBUG_CONTEXT context{first, os, layout};
    elements(context);
    if (layout.multi_line) {
        os << '\n';
        tie_debug_spaces(os, layout.level * layout.indent);
    }
    os << ')';
}

// "[" count ";" elements "]".
template <typename ELEMENTS>
void tie_debug_print_sequence(std::ostream& os, int64_t count, const TIE_DEBUG_LAYOUT& layout, ELEMENTS&& elements) {
    os << '[' << count << ((layout.multi_line || count == 0) ? ";" : "; ");
    const bool spread = layout.multi_line && count > 0;
    if (spread) os << '\n';
    bool first = true;
    TIE_DEBUG_CONTEXT context{first, os, layout};
    elements(context);
    if (spread) {
        os << '\n';
        tie_debug_spaces(os, layout.level * layout.indent);
    }
    os << ']';
}

// A record with tags, settled by its own width.
template <typename TUPLE>
void tie_debug_print_tagged(std::ostream& os, const char* name, std::span<const char* const> tags,
                            const TUPLE& members, TIE_DEBUG_LAYOUT layout) {
    layout = tie_debug_settle(layout, [&] { return tie_debug_tagged_own_width(tags, members); });
    tie_debug_print_bracket(os, name, layout, [&](TIE_DEBUG_CONTEXT& context) {
        size_t i = 0;
        std::apply([&](const auto&... m) { (tie_debug_print_named_member(context, tags[i++], m), ...); }, members);
    });
}

// A bare tuple of the given members.
template <typename TUPLE>
void tie_debug_print_tuple(std::ostream& os, const TUPLE& members, TIE_DEBUG_LAYOUT layout) {
    layout = tie_debug_settle(layout, [&] { return 1 + tie_debug_sum_widths(members); });
    tie_debug_print_bracket(os, nullptr, layout, [&](TIE_DEBUG_CONTEXT& context) {
        std::apply([&](const auto&... m) { (tie_debug_print_list_element(context, m), ...); }, members);
    });
}

// The contents of a hash container, sorted by key, as a sequence.
template <typename C>
void tie_debug_print_hashed(std::ostream& os, const C& container, TIE_DEBUG_LAYOUT layout) {
    using TRAITS = TIE_SEQUENCE_TRAITS<C>;
    layout = tie_debug_settle(layout, [&] { return tie_debug_width(container); });
    if constexpr (TIE_MAP<C>) {
        using ENTRY = std::pair<const typename TRAITS::KEY*, const typename TRAITS::VALUE*>;
        std::vector<ENTRY> entries;
        entries.reserve(TRAITS::count(container));
        TRAITS::for_each(container, [&](const auto& k, const auto& v) { entries.emplace_back(&k, &v); });
        std::sort(entries.begin(), entries.end(),
                  [](const ENTRY& a, const ENTRY& b) { return tie_order_compare(*a.first, *b.first) < 0; });
        tie_debug_print_sequence(os, int64_t(entries.size()), layout, [&](TIE_DEBUG_CONTEXT& context) {
            for (const ENTRY& e : entries) tie_debug_print_map_entry(context, *e.first, *e.second);
        });
    } else {
        using KEY = typename TRAITS::ELEMENT;
        std::vector<const KEY*> keys;
        keys.reserve(TRAITS::count(container));
        TRAITS::for_each(container, [&](const auto& k) { keys.push_back(&k); });
        std::sort(keys.begin(), keys.end(), [](const KEY* a, const KEY* b) { return tie_order_compare(*a, *b) < 0; });
        tie_debug_print_sequence(os, int64_t(keys.size()), layout, [&](TIE_DEBUG_CONTEXT& context) {
            for (const KEY* k : keys) tie_debug_print_list_element(context, *k);
        });
    }
}

template <typename T>
void tie_debug_print(std::ostream& os, const T& value, TIE_DEBUG_LAYOUT layout) {
    if constexpr (TIE_DEBUG_CUSTOM<T>) {
        TIE_DEBUG_PRINTER<T>::print(os, value, layout);
    } else if constexpr (TIE_DEBUG_TAGGED<T>) {
        using RECORD = TIE_DEBUG_RECORD<T>;
        tie_debug_print_tagged(os, RECORD::name, RECORD::tags, RECORD::members(value), layout);
    } else if constexpr (std::is_same_v<T, std::string>) {
        os << value;
    } else if constexpr (std::is_same_v<T, bool>) {
        os << (value ? "True" : "False");
    } else if constexpr (std::is_enum_v<T>) {
        if (const char* name = tie_debug_enum_name(value)) os << name;
    } else if constexpr (std::is_floating_point_v<T>) {
        os << value;
    } else if constexpr (std::is_arithmetic_v<T>) {
        os << +value;
    } else if constexpr (TIE_HASHED<T>) {
        tie_debug_print_hashed(os, value, layout);
    } else if constexpr (TIE_CONTAINER<T>) {
        layout = tie_debug_settle(layout, [&] { return tie_debug_width(value); });
        tie_debug_print_sequence(os, int64_t(TIE_SEQUENCE_TRAITS<T>::count(value)), layout,
                                 [&](TIE_DEBUG_CONTEXT& context) {
                                     TIE_SEQUENCE_TRAITS<T>::for_each(
                                         value, [&](const auto& e) { tie_debug_print_list_element(context, e); });
                                 });
    } else if constexpr (TIE_OPTIONAL<T>) {
        if (value)
            tie_debug_print(os, *value, layout);
        else
            os << "None";
    } else if constexpr (TIE_VARIANT<T>) {
        std::visit([&](const auto& alternative) { tie_debug_print(os, alternative, layout); }, value);
    } else if constexpr (TIE_TUPLE<T>) {
        tie_debug_print_tuple(os, value, layout);
    } else {
        tie_debug_print_tuple(os, tie_members(value), layout);
    }
}

// A vector printed with each element's position as its key: [2; 0: 17, 1: -1].
template <typename V>
struct TIE_DEBUG_INDEXED {
    const std::vector<V>& values;
};
template <typename V>
TIE_DEBUG_INDEXED<V> tie_debug_indexed(const std::vector<V>& values) {
    return {values};
}

template <typename V>
struct TIE_DEBUG_PRINTER<TIE_DEBUG_INDEXED<V>> {
    static int32_t width(const TIE_DEBUG_INDEXED<V>& indexed) {
        int32_t width = 1;
        for (const V& v : indexed.values) width += 2 + tie_debug_width(v);
        return width;
    }
    static void print(std::ostream& os, const TIE_DEBUG_INDEXED<V>& indexed, TIE_DEBUG_LAYOUT layout) {
        layout = tie_debug_settle(layout, [&] { return width(indexed); });
        tie_debug_print_sequence(os, int64_t(indexed.values.size()), layout, [&](TIE_DEBUG_CONTEXT& context) {
            int64_t index = 0;
            for (const V& v : indexed.values) tie_debug_print_map_entry(context, index++, v);
        });
    }
};

}  // namespace KTL
