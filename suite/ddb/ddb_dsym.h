#pragma once
// Symbol tables of enumerations: value <-> symbol name. A library adds a table for its own
// enumeration by specialising DSYM_ENUM_TRAITS (a span of entries and the table's name).
#include "ddb/ddb_dev_element.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dev_timing_model.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>

struct DSYM_ENTRY {
    int value;
    std::string_view name;
};

template <typename ENUM>
struct DSYM_ENUM_TRAITS;  // static std::span<const DSYM_ENTRY> entries();

template <>
struct DSYM_ENUM_TRAITS<DEV_ELEMENT_ENUM> {
    static std::span<const DSYM_ENTRY> entries();
};
template <>
struct DSYM_ENUM_TRAITS<DEV_FAMILY_ENUM> {
    static std::span<const DSYM_ENTRY> entries();
};
template <>
struct DSYM_ENUM_TRAITS<DEV_TIMING_MODEL_ENUM> {
    static std::span<const DSYM_ENTRY> entries();
};

// The symbol name of a value; "" for a value without symbol. The style selects nothing: every
// style gives the symbol name.
template <typename ENUM>
std::string_view dsym_enum_to_string(ENUM value, int style = 0) {
    (void)style;
    for (const DSYM_ENTRY& entry : DSYM_ENUM_TRAITS<ENUM>::entries())
        if (entry.value == int(value)) return entry.name;
    return {};
}

// The value of a symbol name; none for an unknown name.
template <typename ENUM>
std::optional<ENUM> dsym_string_to_enum(std::string_view name) {
    for (const DSYM_ENTRY& entry : DSYM_ENUM_TRAITS<ENUM>::entries())
        if (entry.name == name) return static_cast<ENUM>(entry.value);
    return std::nullopt;
}

// The largest value of the table.
template <typename ENUM>
ENUM dsym_get_max_enum() {
    int max = 0;
    for (const DSYM_ENTRY& entry : DSYM_ENUM_TRAITS<ENUM>::entries()) max = std::max(max, entry.value);
    return static_cast<ENUM>(max);
}

// The generic element: every real element kind lies between DEV_ELEMENT_INVALID and it.
DEV_ELEMENT_ENUM dsym_get_generic_dev_element_enum();
