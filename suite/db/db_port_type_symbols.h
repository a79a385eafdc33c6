#pragma once
// Names of the port types, one table per direction. The symbol of a port type is its enumerator
// name ("DB_OPORT_COMBOUT", "DB_IPORT_DATAA") in the KSYM namespace of output-port-type names or of
// atom input ports, so that dsym_symbol_to_enum turns a name back into its port type; the WYSIWYG
// port name ("combout", "dataa") is what terminal names show.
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

// The WYSIWYG port name of a port type; "" for a value without a name.
const char* db_input_port_wysiwyg_name(DB_INPUT_PORT_TYPE type);
const char* db_output_port_wysiwyg_name(DB_OUTPUT_PORT_TYPE type);
