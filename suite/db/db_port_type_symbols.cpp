/*
 * Keeps two static tables, one for input and one for output ports, that tie a port type's value to
 * its symbol and its WYSIWYG name. The entries functions turn a table into the symbol list that
 * the enum traits hand out, built on the first call and kept from then on. The WYSIWYG functions
 * skip that list and search the table directly. A new port type therefore needs one row in the
 * table of its direction, and both lookups pick it up.
 */
#include "db/db_port_type_symbols.h"

#include <vector>

namespace {

// The one name table of the port types: enumerator symbol and WYSIWYG port name.
struct DB_PORT_NAMES {
    // Held as int so that one row type serves both port enumerations; the direction is known only
    // from the table a row stands in.
    int value;
    const char* symbol;
    const char* wysiwyg;
};

// The symbols are written out because they differ from the enumerators: DB_PORT_DATAA has the
// symbol DB_IPORT_DATAA, while DB_DATA_BY is spelled alike in both.
constexpr DB_PORT_NAMES INPUT_PORT_NAMES[] = {
    {DB_PORT_DATAA, "DB_IPORT_DATAA", "dataa"},
    {DB_PORT_DATAB, "DB_IPORT_DATAB", "datab"},
    {DB_PORT_DATAC, "DB_IPORT_DATAC", "datac"},
    {DB_PORT_DATAD, "DB_IPORT_DATAD", "datad"},
    {DB_PORT_DATAE, "DB_IPORT_DATAE", "datae"},
    {DB_PORT_ACLR, "DB_IPORT_ACLR", "aclr"},
    {DB_PORT_CLK, "DB_IPORT_CLK", "clk"},
    {DB_PORT_ENA, "DB_IPORT_ENA", "ena"},
    {DB_PORT_DATAF, "DB_IPORT_DATAF", "dataf"},
    {DB_PORT_DATAG, "DB_IPORT_DATAG", "datag"},
    {DB_PORT_CARRY_IN, "DB_IPORT_CARRY_IN", "cin"},
    {DB_PORT_D, "DB_IPORT_D", "d"},
    {DB_PORT_ACLR0, "DB_IPORT_ACLR0", "aclr0"},
    {DB_PORT_ACLR1, "DB_IPORT_ACLR1", "aclr1"},
    {DB_PORT_BOUNDARY_IN, "DB_IPORT_BOUNDARY_IN", "boundary_in"},
    {DB_PORT_WE, "DB_IPORT_WE", "we"},
    {DB_PORT_RE, "DB_IPORT_RE", "re"},
    {DB_PORT_CHAIN_IN, "DB_IPORT_CHAIN_IN", "chain_in"},
    {DB_PORT_RAM_DATA_IN, "DB_IPORT_RAM_DATA_IN", "portadatain"},
    {DB_PORT_RAM_ADDRESS, "DB_IPORT_RAM_ADDRESS", "portaaddr"},
    {DB_PORT_MAC_SCANIN, "DB_IPORT_MAC_SCANIN", "scanin"},
    {DB_PORT_MAC_AX, "DB_IPORT_MAC_AX", "ax"},
    {DB_PORT_MAC_AY, "DB_IPORT_MAC_AY", "ay"},
    {DB_PORT_MAC_BX, "DB_IPORT_MAC_BX", "bx"},
    {DB_DATA_BY, "DB_DATA_BY", "by"},
    {DB_PORT_MAC_CX, "DB_IPORT_MAC_CX", "cx"},
    {DB_PORT_MAC_CY, "DB_IPORT_MAC_CY", "cy"},
    {DB_PORT_MAC_DX, "DB_IPORT_MAC_DX", "dx"},
    {DB_PORT_MAC_DY, "DB_IPORT_MAC_DY", "dy"},
    {DB_PORT_MAC_CHAININ, "DB_IPORT_MAC_CHAININ", "chainin"},
    {DB_PORT_MAC_AZ, "DB_IPORT_MAC_AZ", "az"},
    {DB_PORT_MAC_COEFSELA, "DB_IPORT_MAC_COEFSELA", "coefsela"},
    {DB_PORT_MAC_ACCUMULATE, "DB_IPORT_MAC_ACCUMULATE", "accumulate"},
    {DB_PORT_MAC_COEFSELB, "DB_IPORT_MAC_COEFSELB", "coefselb"},
    {DB_PORT_MAC_LOADCONST, "DB_IPORT_MAC_LOADCONST", "loadconst"},
    {DB_PORT_MAC_NEGATE, "DB_IPORT_MAC_NEGATE", "negate"},
    {DB_PORT_MAC_SUB, "DB_IPORT_MAC_SUB", "sub"},
    {DB_PORT_MAC_BZ, "DB_IPORT_MAC_BZ", "bz"},
    {DB_PORT_PAD_IN, "DB_IPORT_PAD_IN", "padin"},
    {DB_PORT_PLL_REFCLK, "DB_IPORT_PLL_REFCLK", "refclk"},
    {DB_PORT_NOC_INIU_256B_REQUEST_CLK, "DB_IPORT_NOC_INIU_256B_REQUEST_CLK", "clk_256b_request"},
};

// Here symbol and enumerator agree, but the WYSIWYG name does not follow from them:
// DB_OPORT_REGOUT shows as "q" and DB_OPORT_CLKGATE_OUT as "outclk".
constexpr DB_PORT_NAMES OUTPUT_PORT_NAMES[] = {
    {DB_OPORT_CARRY_OUT, "DB_OPORT_CARRY_OUT", "cout"},
    {DB_OPORT_COMBOUT, "DB_OPORT_COMBOUT", "combout"},
    {DB_OPORT_CHAIN_OUT, "DB_OPORT_CHAIN_OUT", "chain_out"},
    {DB_OPORT_REGOUT, "DB_OPORT_REGOUT", "q"},
    {DB_OPORT_RAM_DATA_OUT, "DB_OPORT_RAM_DATA_OUT", "portadataout"},
    {DB_OPORT_MAC_SCANOUT, "DB_OPORT_MAC_SCANOUT", "scanout"},
    {DB_OPORT_MAC_RESULTA, "DB_OPORT_MAC_RESULTA", "resulta"},
    {DB_OPORT_MAC_RESULTB, "DB_OPORT_MAC_RESULTB", "resultb"},
    {DB_OPORT_MAC_CHAINOUT, "DB_OPORT_MAC_CHAINOUT", "chainout"},
    {DB_OPORT_PAD_OUT, "DB_OPORT_PAD_OUT", "padout"},
    {DB_OPORT_PLL_CLKOUT, "DB_OPORT_PLL_CLKOUT", "clkout"},
    {DB_OPORT_PLL_LOADEN, "DB_OPORT_PLL_LOADEN", "loaden"},
    {DB_OPORT_CLKGATE_OUT, "DB_OPORT_CLKGATE_OUT", "outclk"},
    {DB_OPORT_BOUNDARY_OUT, "DB_OPORT_BOUNDARY_OUT", "boundary_out"},
    {DB_OPORT_PLL_LVDS_CLK, "DB_OPORT_PLL_LVDS_CLK", "lvds_clk"},
    {DB_OPORT_OUT_CLK_PERIPH0, "DB_OPORT_OUT_CLK_PERIPH0", "outclk_periph0"},
    {DB_OPORT_OUT_CLK_PERIPH1, "DB_OPORT_OUT_CLK_PERIPH1", "outclk_periph1"},
};

// N is deduced from the array, so a table can grow without a count to maintain. The entries keep
// the order of the rows.
template <size_t N>
std::vector<DSYM_ENTRY> symbol_entries(const DB_PORT_NAMES (&names)[N]) {
    std::vector<DSYM_ENTRY> entries;
    for (const DB_PORT_NAMES& port : names) entries.push_back({port.value, port.symbol});
    return entries;
}

// Scans from the top and returns the first row with the value. Values are compared as plain ints,
// so the caller must pass the table of the value's own direction. The result points to a string
// literal and must not be freed.
template <size_t N>
const char* wysiwyg_name(const DB_PORT_NAMES (&names)[N], int value) {
    for (const DB_PORT_NAMES& port : names)
        if (port.value == value) return port.wysiwyg;
    return "";
}

}  // namespace

std::span<const DSYM_ENTRY> DSYM_ENUM_TRAITS<DB_OUTPUT_PORT_TYPE>::entries() {
    // The span returned below only refers to this vector; being static, it outlives the call,
    // where a local one would leave the span dangling.
    static const std::vector<DSYM_ENTRY> entries = symbol_entries(OUTPUT_PORT_NAMES);
    return entries;
}

std::span<const DSYM_ENTRY> DSYM_ENUM_TRAITS<DB_INPUT_PORT_TYPE>::entries() {
    static const std::vector<DSYM_ENTRY> entries = symbol_entries(INPUT_PORT_NAMES);
    return entries;
}

const char* db_input_port_wysiwyg_name(DB_INPUT_PORT_TYPE type) { return wysiwyg_name(INPUT_PORT_NAMES, type); }

const char* db_output_port_wysiwyg_name(DB_OUTPUT_PORT_TYPE type) { return wysiwyg_name(OUTPUT_PORT_NAMES, type); }
