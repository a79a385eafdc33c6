#pragma once
// Symbol tables of enumerations: value <-> symbol name <-> interned symbol. A library adds a table
// for its own enumeration by specialising DSYM_ENUM_TRAITS with `entries()` and
// `namespace_symbol()`, the KSYM namespace its symbols are interned in.
#include "ccl/ccl_ksym.h"
#include "ddb/ddb_dev_element.h"
#include "ddb/ddb_dev_family.h"
#include "ddb/ddb_dev_timing_model.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>

struct DSYM_ENTRY {
    int value;
    std::string_view name;  // views a null-terminated text that lives as long as the process
};

template <typename ENUM>
struct DSYM_ENUM_TRAITS;  // static std::span<const DSYM_ENTRY> entries(); static KSYM namespace_symbol();

template <>
struct DSYM_ENUM_TRAITS<DEV_ELEMENT_ENUM> {
    static std::span<const DSYM_ENTRY> entries();
    static KSYM namespace_symbol() { return KSYM::from_value(KSYM_NAMESPACE_DEVICE_ELEMENT); }
};
template <>
struct DSYM_ENUM_TRAITS<DEV_FAMILY_ENUM> {
    static std::span<const DSYM_ENTRY> entries();
    static KSYM namespace_symbol() { return KSYM::use_namespace("DEV_FAMILY_ENUM"); }
};
template <>
struct DSYM_ENUM_TRAITS<DEV_TIMING_MODEL_ENUM> {
    static std::span<const DSYM_ENTRY> entries();
    static KSYM namespace_symbol() { return KSYM::use_namespace("DEV_TIMING_MODEL_ENUM"); }
};

// The symbol name of a value; "" for a value without symbol. The style selects nothing: every
// style gives the symbol name.
template <typename ENUM>
const char* dsym_enum_to_string(ENUM value, int style = 0) {
    (void)style;
    for (const DSYM_ENTRY& entry : DSYM_ENUM_TRAITS<ENUM>::entries())
        if (entry.value == int(value)) return entry.name.data();
    return "";
}

// The value of a symbol name; none for an unknown name.
template <typename ENUM>
std::optional<ENUM> dsym_string_to_enum(std::string_view name) {
    for (const DSYM_ENTRY& entry : DSYM_ENUM_TRAITS<ENUM>::entries())
        if (entry.name == name) return static_cast<ENUM>(entry.value);
    return std::nullopt;
}

// The interned symbol of a value; the null symbol for a value without symbol.
template <typename ENUM>
KSYM dsym_enum_to_symbol(ENUM value) {
    const std::string_view name = dsym_enum_to_string(value);
    return name.empty() ? KSYM() : KSYM::use(DSYM_ENUM_TRAITS<ENUM>::namespace_symbol(), name);
}

// The value a symbol stands for; none for the null symbol, a symbol of another namespace or an
// unknown name.
template <typename ENUM>
std::optional<ENUM> dsym_symbol_to_enum(KSYM symbol) {
    if (symbol.is_null() || symbol.get_namespace() != DSYM_ENUM_TRAITS<ENUM>::namespace_symbol()) return std::nullopt;
    return dsym_string_to_enum<ENUM>(symbol.cname());
}
template <typename ENUM, typename NAMESPACE>
std::optional<ENUM> dsym_symbol_to_enum(const KSYM_SCOPED_SYMBOL<NAMESPACE>& symbol) {
    return dsym_symbol_to_enum<ENUM>(symbol.symbol());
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
