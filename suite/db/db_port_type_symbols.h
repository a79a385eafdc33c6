#pragma once
// Output port types as interned symbols: the symbol of a port type is its enumerator name
// ("DB_OPORT_COMBOUT") in the KSYM namespace of output-port-type names, so that
// dsym_symbol_to_enum<DB_OUTPUT_PORT_TYPE> turns a name back into its port type. Input port types
// that are looked up by name have their symbols ("DB_IPORT_...") in the namespace of atom input
// ports.
#include "ccl/ccl_ksym.h"
#include "db/db_cdb_atom_types.h"
#include "ddb/ddb_dsym.h"

struct DB_OUTPUT_PORT_TYPE_NAMESPACE {
    static constexpr KSYM_NAMESPACE_ENUM value = KSYM_NAMESPACE_OUTPUT_PORT_TYPE;
};

template <>
struct DSYM_ENUM_TRAITS<DB_OUTPUT_PORT_TYPE> {
    static std::span<const DSYM_ENTRY> entries();
    static KSYM namespace_symbol() { return KSYM::from_value(DB_OUTPUT_PORT_TYPE_NAMESPACE::value); }
};

template <>
struct DSYM_ENUM_TRAITS<DB_INPUT_PORT_TYPE> {
    static std::span<const DSYM_ENTRY> entries();
    static KSYM namespace_symbol() { return KSYM::from_value(KSYM_NAMESPACE_ATOM_INPUT_PORT); }
};
