/*
 * Turns atom and port types into debug text. Port types are searched in the two tables below, one
 * for inputs and one for outputs; atom types go straight to cdb_atom_type_name().
 */
#include "db/db_dbs.h"

#include <utility>

namespace {

// Scans the table in order and returns the first match, so a value listed twice would print its
// earlier name. The array size is deduced, so a table can grow without other changes.
template <class ENUM, size_t N>
std::string lookup(const std::pair<ENUM, const char*> (&names)[N], ENUM value, const char* kind) {
    for (const auto& [known, name] : names)
        if (known == value) return name;
    // An input port value of 77 that is not in the table gives "PORT_77".
    return std::string(kind) + "_" + std::to_string(static_cast<long long>(value));
}

// The text need not match the enumerator: DB_PORT_D prints as "DATA_IN".
const std::pair<DB_INPUT_PORT_TYPE, const char*> DEBUG_INPUT_PORT_NAMES[] = {
    {DB_PORT_DATAA, "DATAA"},       {DB_PORT_DATAB, "DATAB"},           {DB_PORT_DATAC, "DATAC"},
    {DB_PORT_DATAD, "DATAD"},       {DB_PORT_DATAE, "DATAE"},           {DB_PORT_DATAF, "DATAF"},
    {DB_PORT_DATAG, "DATAG"},
    {DB_PORT_ACLR, "ACLR"},         {DB_PORT_CLK, "CLK"},               {DB_PORT_ENA, "ENA"},
    {DB_PORT_CARRY_IN, "CIN"},      {DB_PORT_D, "DATA_IN"},             {DB_PORT_BOUNDARY_IN, "BOUNDARY_IN"},
    {DB_PORT_WE, "WE"},             {DB_PORT_RAM_DATA_IN, "RAM_DATA_IN"}, {DB_PORT_RAM_ADDRESS, "ADDRESS"},
    {DB_PORT_MAC_AX, "AX"},          {DB_PORT_MAC_AY, "AY"},             {DB_PORT_PAD_IN, "PAD_IN"},
    {DB_PORT_PLL_REFCLK, "REFCLK"},  {DB_PORT_PERIPH_DIN, "DIN"},
};

const std::pair<DB_OUTPUT_PORT_TYPE, const char*> DEBUG_OUTPUT_PORT_NAMES[] = {
    {DB_OPORT_CARRY_OUT, "COUT"},          {DB_OPORT_BOUNDARY_OUT, "BOUNDARY_OUT"}, {DB_OPORT_COMBOUT, "COMBOUT"},
    {DB_OPORT_REGOUT, "REGOUT"},           {DB_OPORT_RAM_DATA_OUT, "RAM_DATA_OUT"}, {DB_OPORT_MAC_RESULTA, "RESULTA"},
    {DB_OPORT_PAD_OUT, "PAD_OUT"},         {DB_OPORT_PLL_CLKOUT, "CLKOUT"},        {DB_OPORT_CLKGATE_OUT, "OUTCLK"},
    {DB_OPORT_PERIPH_DOUT, "DOUT"},
};

}  // namespace

std::string DBS_TRANSLATOR::get_debug_string_name(CDB_ATOM_TYPE type) { return cdb_atom_type_name(type); }

std::string DBS_TRANSLATOR::get_debug_string_name(DB_INPUT_PORT_TYPE type) { return lookup(DEBUG_INPUT_PORT_NAMES, type, "PORT"); }

// The separate prefix tells an unnamed output from an unnamed input of the same number.
std::string DBS_TRANSLATOR::get_debug_string_name(DB_OUTPUT_PORT_TYPE type) { return lookup(DEBUG_OUTPUT_PORT_NAMES, type, "OPORT"); }
