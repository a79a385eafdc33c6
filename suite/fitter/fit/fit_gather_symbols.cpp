/*
 * Turns atoms and database port numbers into the type names of the fitter-API state and enters
 * those names in its symbol table. The tables here hold the spellings; a port without a row gets a
 * numbered name and a node type without one the INVALID core class. add_fixed_symbols enters the
 * names through add_node_type, which grows the per-type vectors along with the type list.
 * fill_symbol_cache then looks ids up by name, so the names have to be in the table before it
 * runs.
 */
#include "db/db_cdb_atom.h"
#include "db/db_cut.h"
#include "fitter/fit/fit_gather_parts.h"

#include <unordered_map>

namespace FIT::KI {
namespace {

struct NODE_TYPE_ROW {
    const char* name;
    CORE_NODE_TYPE core;
};
// The three register names share the core class FF, so where a register sits can be told from its
// type name but not from its core class.
constexpr NODE_TYPE_ROW CORE_CLASSES[] = {
    {"LCELL_COMB", CORE_NODE_TYPE::LUT}, {"LOGIC_MODULE", CORE_NODE_TYPE::LOGIC_MODULE}, {"FF:LAB", CORE_NODE_TYPE::FF},
    {"FF:ZIPI", CORE_NODE_TYPE::FF},     {"FF:IO", CORE_NODE_TYPE::FF},                  {"LUTRAM", CORE_NODE_TYPE::MLUT},
    {"RAM", CORE_NODE_TYPE::RAM},        {"MAC", CORE_NODE_TYPE::MAC},                   {"FP_MAC", CORE_NODE_TYPE::FP_MAC},
};

struct PORT_ROW {
    int32_t port;
    const char* name;
};
// Register inputs carry "DATA", "CLOCK", "ENABLE" and "CLEAR" in their names; the carry ports
// none of those words.
constexpr PORT_ROW INPUT_PORTS[] = {
    {DB_PORT_DATAA, "DATAA"},
    {DB_PORT_DATAB, "DATAB"},
    {DB_PORT_DATAC, "DATAC"},
    {DB_PORT_DATAD, "DATAD"},
    {DB_PORT_DATAE, "DATAE"},
    {DB_PORT_DATAF, "DATAF"},
    {DB_PORT_DATAG, "DATAG"},
    {DB_PORT_ACLR, "CLEAR"},
    {DB_PORT_CLK, "CLOCK"},
    {DB_PORT_ENA, "ENABLE"},
    {DB_PORT_CARRY_IN, "CARRY_IN"},
    {DB_PORT_D, "DATA"},
    {DB_PORT_BOUNDARY_IN, "BOUNDARY_IN"},
    {DB_PORT_WE, "WRITE_EN"},
    {DB_PORT_RAM_DATA_IN, "RAM_DATA_IN"},
    {DB_PORT_RAM_ADDRESS, "ADDRESS"},
    {DB_PORT_MAC_AX, "MAC_AX"},
    {DB_PORT_MAC_AY, "MAC_AY"},
    {DB_PORT_MAC_BX, "MAC_BX"},
    {DB_DATA_BY, "MAC_BY"},
    {DB_PORT_MAC_AZ, "MAC_AZ"},
    {DB_PORT_MAC_BZ, "MAC_BZ"},
    {DB_PORT_PAD_IN, "PAD_IN"},
    {DB_PORT_PLL_REFCLK, "REFCLK"},
    {DB_PORT_NOC_INIU_256B_REQUEST_CLK, "REQUEST_CLK"},
};
constexpr PORT_ROW OUTPUT_PORTS[] = {
    {DB_OPORT_CARRY_OUT, "CARRY_OUT"},
    {DB_OPORT_BOUNDARY_OUT, "BOUNDARY_OUT"},
    {DB_OPORT_COMBOUT, "COMBOUT"},
    {DB_OPORT_REGOUT, "REGOUT"},
    {DB_OPORT_RAM_DATA_OUT, "RAM_DATA_OUT"},
    {DB_OPORT_MAC_RESULTA, "RESULTA"},
    {DB_OPORT_MAC_RESULTB, "RESULTB"},
    {DB_OPORT_PAD_OUT, "PAD_OUT"},
    {DB_OPORT_PLL_CLKOUT, "CLKOUT"},
    {DB_OPORT_CLKGATE_OUT, "CLKGATE_OUT"},
    {DB_OPORT_PLL_LOADEN, "LOADEN"},
    {DB_OPORT_PLL_LVDS_CLK, "LVDS_CLK"},
    {DB_OPORT_OUT_CLK_PERIPH0, "OUT_CLK_PERIPH0"},
    {DB_OPORT_OUT_CLK_PERIPH1, "OUT_CLK_PERIPH1"},
};

// The first matching row wins. A port without a row keeps its number, so an unlisted port 900
// becomes "PORT_900"; add_fixed_symbols does not enter such names.
template <size_t N>
std::string port_name(const PORT_ROW (&table)[N], int32_t port) {
    for (const PORT_ROW& row : table)
        if (row.port == port) return row.name;
    return "PORT_" + std::to_string(port);
}

CORE_NODE_TYPE core_class(const std::string& name) {
    for (const NODE_TYPE_ROW& row : CORE_CLASSES)
        if (name == row.name) return row.core;
    return CORE_NODE_TYPE::INVALID;
}

}  // namespace

// The zipi test comes before the periphery test, so a register that passes both is named
// "FF:ZIPI".
const char* node_type_name(const CDB_ATOM_NODE& atom) {
    if (!atom.is_ff()) return cdb_atom_type_name(atom.get_atom_type());
    if (CUT_ATOM_UTIL::is_zipi_marked_reg(&atom)) return "FF:ZIPI";
    return CUT_ATOM_UTIL::is_periphery_ff(&atom) ? "FF:IO" : "FF:LAB";
}

std::string iport_name(int32_t port) { return port_name(INPUT_PORTS, port); }
std::string oport_name(int32_t port) { return port_name(OUTPUT_PORTS, port); }

TYPE_ID add_node_type(SYMBOL_TABLE& symbols, const std::string& name) {
    const size_t known = symbols.node_types.size();
    const TYPE_ID id = symbols.node_types.add(name);
    // Growth of the list shows that the name is new. With 5 types known, a sixth gets one entry at
    // index 5 in each vector below; adding it again must append nothing, or later types would read
    // their neighbours' entries.
    if (symbols.node_types.size() > known) {
        symbols.parameters.emplace_back();
        symbols.node_oports.emplace_back();
        symbols.node_iports.emplace_back();
        symbols.cache.core_node_types.push_back(core_class(name));
    }
    return id;
}

void add_fixed_symbols(SYMBOL_TABLE& symbols) {
    // Node types go through add_node_type because a bare add to node_types would leave the
    // per-type vectors short.
    for (const char* name : FIXED_NODE_TYPES) add_node_type(symbols, name);
    for (const PORT_ROW& row : INPUT_PORTS) symbols.iport_types.add(row.name);
    for (const PORT_ROW& row : OUTPUT_PORTS) symbols.oport_types.add(row.name);
}

void fill_symbol_cache(SYMBOL_TABLE& symbols) {
    SYMBOL_TABLE_CACHE& cache = symbols.cache;
    const auto& types = symbols.node_types;
    // These literals have to match the names that node_type_name returns and CORE_CLASSES lists; a
    // spelling changed in one place has to change in the others.
    cache.ff_type = types.find("FF:LAB");
    cache.ff_zipi_type = types.find("FF:ZIPI");
    cache.lut_type = types.find("LCELL_COMB");
    cache.logic_module_type = types.find("LOGIC_MODULE");
    cache.mlut_type = types.find("LUTRAM");
    cache.ram_type = types.find("RAM");
    cache.mac_type = types.find("MAC");
    cache.fp_mac_type = types.find("FP_MAC");
    // Port names are taken from the tables through iport_name and oport_name, so a respelled row
    // is followed here without an edit.
    cache.carry_in_type = symbols.iport_types.find(iport_name(DB_PORT_CARRY_IN));
    cache.data_in_type = symbols.iport_types.find(iport_name(DB_PORT_D));
    cache.carry_out_type = symbols.oport_types.find(oport_name(DB_OPORT_CARRY_OUT));
    cache.comb_out_type = symbols.oport_types.find(oport_name(DB_OPORT_COMBOUT));
}

}  // namespace FIT::KI
