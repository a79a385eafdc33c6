/*
 * Turns an atom type into its coarser kind or its printable name. Both public functions take their
 * row from one linear search over a constant table, and each supplies its own fallback when no row
 * matches.
 */
#include "db/db_cdb_atom_types.h"

namespace {
struct ATOM_TYPE_ROW {
    CDB_ATOM_TYPE type;
    CDB_ATOM_BASIC_TYPE basic;
    const char* name;
};
// The search takes the first match, so a second row for the same type would have no effect. Types
// declared in the header without a row here, such as CDB_ATOM_TYPE_DSP_BLOCK, come out as
// CDB_BASIC_OTHER and "UNKNOWN".
constexpr ATOM_TYPE_ROW ATOM_TYPES[] = {
    {CDB_ATOM_TYPE_GND, CDB_BASIC_CONSTANT, "GND"},
    {CDB_ATOM_TYPE_VCC, CDB_BASIC_CONSTANT, "VCC"},
    {CDB_ATOM_TYPE_PORT_IN, CDB_BASIC_PORT, "PORT_IN"},
    {CDB_ATOM_TYPE_PORT_OUT, CDB_BASIC_PORT, "PORT_OUT"},
    {CDB_ATOM_TYPE_BLACKBOX, CDB_BASIC_BLACKBOX, "BLACKBOX"},
    {CDB_ATOM_TYPE_LCELL_COMB, CDB_BASIC_LCELL, "LCELL_COMB"},
    {CDB_ATOM_TYPE_FF, CDB_BASIC_FF, "FF"},
    {CDB_ATOM_TYPE_LUTRAM, CDB_BASIC_LUTRAM, "LUTRAM"},
    {CDB_ATOM_TYPE_RAM, CDB_BASIC_RAM, "RAM"},
    {CDB_ATOM_TYPE_MAC, CDB_BASIC_MAC, "MAC"},
    {CDB_ATOM_TYPE_IO_PAD, CDB_BASIC_IO, "IO_PAD"},
    {CDB_ATOM_TYPE_IO_IBUF, CDB_BASIC_IO, "IO_IBUF"},
    {CDB_ATOM_TYPE_IO_OBUF, CDB_BASIC_IO, "IO_OBUF"},
    {CDB_ATOM_TYPE_CLKBUF, CDB_BASIC_CLOCK, "CLKBUF"},
    {CDB_ATOM_TYPE_CLKGATE, CDB_BASIC_CLOCK, "CLKGATE"},
    {CDB_ATOM_TYPE_PLL, CDB_BASIC_PLL, "PLL"},
    {CDB_ATOM_TYPE_FRACTIONAL_PLL, CDB_BASIC_PLL, "FRACTIONAL_PLL"},
    {CDB_ATOM_TYPE_CMU_FPLL, CDB_BASIC_PLL, "CMU_FPLL"},
    {CDB_ATOM_TYPE_IOPLL, CDB_BASIC_PLL, "IOPLL"},
};

const ATOM_TYPE_ROW* find_row(CDB_ATOM_TYPE type) {
    for (const ATOM_TYPE_ROW& row : ATOM_TYPES) {
        if (row.type == type) return &row;
    }
    return nullptr;
}
}  // namespace

CDB_ATOM_BASIC_TYPE cdb_get_atom_basic_type(CDB_ATOM_TYPE type) {
    const ATOM_TYPE_ROW* row = find_row(type);
    return row ? row->basic : CDB_BASIC_OTHER;
}

const char* cdb_atom_type_name(CDB_ATOM_TYPE type) {
    const ATOM_TYPE_ROW* row = find_row(type);
    return row ? row->name : "UNKNOWN";
}
