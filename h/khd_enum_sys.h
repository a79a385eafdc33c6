#pragma once
// Enumerations of the hierarchical-design database, with their names in value order. The
// snapshot enumeration has 17 names; its table serves parsing and the writers of snapshot names.
#include "tavro_internal_error.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The parse error of a name outside the enumeration; does not return.
[[noreturn]] void khd_enum_parse_error(const char* text);

struct KHD_SNAPSHOT_BASE {
    enum ENUM : int32_t {
        NONE, SOURCE, ELABORATED, PARTITIONED, WYSIWYG, SYNTHESIZED, PLANNED, EARLY_PLACED, PLACED,
        ROUTED, RETIMED, FASTFORWARD, FINAL, ALL, LEGACY, LIVE, INVALID,
    };
    static constexpr std::array<std::string_view, 17> s_names = {
        "none",    "source",  "elaborated",  "partitioned", "wysiwyg", "synthesized",
        "planned", "early_placed", "placed", "routed",      "retimed", "fastforward",
        "final",   "_all",    "legacy",      "live",        "invalid",
    };
};

template <class BASE>
class KHD_ENUM_IMPL : public BASE {
public:
    using ENUM = typename BASE::ENUM;

    constexpr KHD_ENUM_IMPL(ENUM value = ENUM(0)) : m_value(value) {}
    constexpr operator ENUM() const { return m_value; }
    constexpr int32_t get_value() const { return m_value; }

    // The value's name; "" for a value outside the table.
    constexpr std::string_view to_string() const {
        return m_value >= 0 && static_cast<size_t>(m_value) < BASE::s_names.size() ? BASE::s_names[m_value] : "";
    }

    // The value of the name, -1 when no name matches.
    static constexpr int find_value(std::string_view text) {
        for (size_t i = 0; i < BASE::s_names.size(); ++i)
            if (BASE::s_names[i] == text) return static_cast<int>(i);
        return -1;
    }

    // An empty text is an internal error. An unknown name gives value 0 and clears the out-flag
    // when one is passed, and is the parse error without one.
    static KHD_ENUM_IMPL from_string(const std::string& str, bool* found = nullptr) {
        TAVRO_ASSERT(!str.empty());
        const int value = find_value(str);
        if (found) *found = value >= 0;
        if (value < 0 && !found) khd_enum_parse_error(str.c_str());
        return KHD_ENUM_IMPL(value < 0 ? ENUM(0) : ENUM(value));
    }

private:
    ENUM m_value;
};

using KHD_SNAPSHOT = KHD_ENUM_IMPL<KHD_SNAPSHOT_BASE>;
