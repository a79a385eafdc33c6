/*
 * Finds the routing graph node at which an atom's terminal enters or leaves the routing, in two
 * stages. route_sink_port and route_source_port look at the netlist alone and reduce a terminal to
 * a kind and a port name. route_sink_node and route_source_node then combine that result with a
 * location, which is either a placement site or a routing element, to get the node. The first
 * stage can therefore be kept while atoms move, and the second repeated for each location tried.
 * route_is_routed_connection tells separately which connections use the routing, and its I/O cell
 * cases must agree with those of the first stage.
 */
#include "fitter/route/fitter_route_terminals.h"

#include "db/db_a2c.h"
#include "db/db_cut.h"
#include "ddb/ddb_dygr_layout.h"

#include <string>
#include <type_traits>
#include <vector>

namespace {

// The site port of a terminal: by atom type and port type; an indexed port appends the
// terminal's index to its name.
struct PORT_RULE {
    CDB_ATOM_TYPE atom;
    int32_t port_type;
    // Part of the key: input and output port types come from two separate enums and are both held
    // as int32_t, so the number alone does not tell the direction.
    bool output;
    const char* name;
    bool indexed;
};

// Searched from the top by atom type, port type and direction, and the first match wins. A
// terminal with no row here gets no port, so a newly supported atom or port type needs its row.
constexpr PORT_RULE PORT_RULES[] = {
    {CDB_ATOM_TYPE_LCELL_COMB, DB_PORT_DATAA, false, "dataa", false},
    {CDB_ATOM_TYPE_LCELL_COMB, DB_PORT_DATAB, false, "datab", false},
    {CDB_ATOM_TYPE_LCELL_COMB, DB_PORT_DATAC, false, "datac", false},
    {CDB_ATOM_TYPE_LCELL_COMB, DB_PORT_DATAD, false, "datad", false},
    // A cell whose inputs carry no chain takes its second pin for DATAG, which stands in DATAB's place.
    {CDB_ATOM_TYPE_LCELL_COMB, DB_PORT_DATAG, false, "datab", false},
    {CDB_ATOM_TYPE_LCELL_COMB, DB_OPORT_COMBOUT, true, "combout", false},
    {CDB_ATOM_TYPE_FF, DB_PORT_D, false, "d", false},
    {CDB_ATOM_TYPE_FF, DB_PORT_CLK, false, "clk", false},
    {CDB_ATOM_TYPE_FF, DB_OPORT_REGOUT, true, "q", false},
    {CDB_ATOM_TYPE_LUTRAM, DB_PORT_RAM_DATA_IN, false, "datain", false},
    {CDB_ATOM_TYPE_LUTRAM, DB_PORT_RAM_ADDRESS, false, "waddr", true},
    {CDB_ATOM_TYPE_LUTRAM, DB_PORT_WE, false, "we", false},
    {CDB_ATOM_TYPE_LUTRAM, DB_PORT_CLK, false, "clk", false},
    {CDB_ATOM_TYPE_LUTRAM, DB_OPORT_RAM_DATA_OUT, true, "dataout", false},
    {CDB_ATOM_TYPE_RAM, DB_PORT_RAM_DATA_IN, false, "datain", true},
    {CDB_ATOM_TYPE_RAM, DB_PORT_RAM_ADDRESS, false, "addr", true},
    {CDB_ATOM_TYPE_RAM, DB_PORT_WE, false, "we", false},
    {CDB_ATOM_TYPE_RAM, DB_PORT_RE, false, "re", false},
    {CDB_ATOM_TYPE_RAM, DB_PORT_CLK, false, "clk", false},
    {CDB_ATOM_TYPE_RAM, DB_OPORT_RAM_DATA_OUT, true, "dataout", true},
    {CDB_ATOM_TYPE_MAC, DB_PORT_MAC_AX, false, "ax", true},
    {CDB_ATOM_TYPE_MAC, DB_PORT_MAC_AY, false, "ay", true},
    {CDB_ATOM_TYPE_MAC, DB_PORT_CLK, false, "clk", false},
    {CDB_ATOM_TYPE_MAC, DB_OPORT_MAC_RESULTA, true, "result", true},
    // The second half of a merged MAC sits on the block's second multiplier.
    {CDB_ATOM_TYPE_MAC, DB_PORT_MAC_BX, false, "bx", true},
    {CDB_ATOM_TYPE_MAC, DB_DATA_BY, false, "by", true},
    {CDB_ATOM_TYPE_MAC, DB_OPORT_MAC_RESULTB, true, "resultb", true},
    {CDB_ATOM_TYPE_IO_IBUF, DB_OPORT_COMBOUT, true, "o", false},
    {CDB_ATOM_TYPE_IO_OBUF, DB_PORT_DATAA, false, "i", false},
    {CDB_ATOM_TYPE_IOPLL, DB_PORT_PLL_REFCLK, false, "refclk", false},
    {CDB_ATOM_TYPE_IOPLL, DB_OPORT_PLL_CLKOUT, true, "clkout", true},
    {CDB_ATOM_TYPE_CMU_FPLL, DB_PORT_PLL_REFCLK, false, "refclk", false},
    {CDB_ATOM_TYPE_CMU_FPLL, DB_OPORT_PLL_CLKOUT, true, "clkout", true},
    {CDB_ATOM_TYPE_CLKBUF, DB_PORT_DATAA, false, "inclk", false},
    {CDB_ATOM_TYPE_CLKBUF, DB_OPORT_COMBOUT, true, "outclk", false},
    {CDB_ATOM_TYPE_CLKGATE, DB_PORT_CLK, false, "inclk", false},
    {CDB_ATOM_TYPE_CLKGATE, DB_PORT_ENA, false, "ena", false},
    {CDB_ATOM_TYPE_CLKGATE, DB_OPORT_CLKGATE_OUT, true, "outclk", false},
    {CDB_ATOM_TYPE_UIB, DB_PORT_PERIPH_DIN, false, "din", true},
    {CDB_ATOM_TYPE_UIB, DB_OPORT_PERIPH_DOUT, true, "dout", true},
    {CDB_ATOM_TYPE_ESRAM, DB_PORT_PERIPH_DIN, false, "din", true},
    {CDB_ATOM_TYPE_ESRAM, DB_OPORT_PERIPH_DOUT, true, "dout", true},
};

// A network-on-chip initiator (an atom whose default element is the NoC site): its data inputs,
// both clocks and data outputs.
constexpr PORT_RULE NOC_INITIATOR_PORT_RULES[] = {
    {CDB_ATOM_TYPE_RAM, DB_PORT_RAM_DATA_IN, false, "din", true},
    {CDB_ATOM_TYPE_RAM, DB_PORT_CLK, false, "clk", false},
    {CDB_ATOM_TYPE_RAM, DB_PORT_NOC_INIU_256B_REQUEST_CLK, false, "clk", false},
    {CDB_ATOM_TYPE_RAM, DB_OPORT_RAM_DATA_OUT, true, "dout", true},
};

const PORT_RULE* port_rule(const CDB_ATOM_NODE* atom, int32_t port_type, bool output) {
    // The initiator check precedes the general table, which would otherwise answer for RAM atoms
    // with the names of a memory block. Within the initiator table the atom type is not compared,
    // and a port missing there does not fall back to the general one.
    if (atom->get_default_dev_element() == DEV_ELEMENT_NOC_INIU) {
        for (const PORT_RULE& rule : NOC_INITIATOR_PORT_RULES)
            if (rule.port_type == port_type && rule.output == output) return &rule;
        return nullptr;
    }
    for (const PORT_RULE& rule : PORT_RULES)
        if (rule.atom == atom->get_atom_type() && rule.port_type == port_type && rule.output == output) return &rule;
    return nullptr;
}

// The data pin of the register site `offset` places behind a LUT's cell: a LUT's fifth and
// sixth inputs.
std::optional<uint32_t> shared_register_pin(const ROUTE_DEVICE& device, DEV_GID cell, int offset) {
    static const DYGR_PORT_NAME data = DYGR_PORT_NAME::intern("d");
    // The block is used without a null check, so the caller must have made sure that the cell is a
    // placement site, as route_sink_node does through site_at.
    const DYGR_PLACE_BLOCK* block = device.place_info().get_place_block(cell);
    // Only z changes: for a cell at z 4, offset 1 looks at z 5 and offset 2 at z 6 of the same x
    // and y.
    const DEV_GID reg = device.place_info().get_location_gid(block->get_x(), block->get_y(), block->get_z() + offset);
    const DYGR_PLACE_BLOCK* reg_block = device.place_info().get_place_block(reg);
    // The neighbouring place may be empty or hold another kind of element; only a register site
    // has the data pin wanted here.
    if (!reg_block || reg_block->get_element_enum() != DEV_ELEMENT_FF) return std::nullopt;
    return route_site_port_node(device, reg, BLC_PORT_TYPE_INPUT, data);
}

// The clock input of a zipi site: the zipi clock select of its tile where there is one, else the
// first pmux that feeds the site.
std::optional<uint32_t> clock_input_of_site(const ROUTE_DEVICE& device, uint32_t site) {
    const DYGR_ROUTE_INFO& info = device.route_info();
    const DEV_GID gid = dygr_gid_of_node(site);
    std::optional<uint32_t> pmux;
    for (auto it = info.begin_fanin_gids(gid); it != info.end_fanin_gids(gid); ++it) {
        const uint32_t node = dygr_node_of_gid(*it);
        if (!is_zipi_clock_input(device, node)) continue;
        // A clock input that is not a pmux is the zipi clock select, which wins at once. With
        // fan-ins pmux P, select S, pmux Q the answer is S; without S it is P, and with neither
        // kind it is none.
        if (device.element(node).get_element_enum() != DEV_ELEMENT_PMUX) return node;
        if (!pmux) pmux = node;
    }
    return pmux;
}

const DYGR_PLACE_BLOCK* site_at(const ROUTE_DEVICE& device, int32_t location) {
    // A negative location is no site: -1 names nothing, and lower values are left to
    // route_node_of_location.
    return location >= 0 ? device.place_info().get_place_block(static_cast<DEV_GID>(location)) : nullptr;
}

// A logic cell drives two LAB outputs; its cell mapping "b<half>leout[<n>]" names the one its
// output leaves at: n 1 the second ("combout1"), anything else or no mapping the first.
std::string lcell_output_port(const CDB_ATOM_OTERM* oterm) {
    const A2C_INTERFACE* a2c = A2C_INTERFACE::get_instance();
    if (!a2c) return "combout";
    const std::vector<KSYM> names = a2c->get_atom_mapping(oterm);
    // The mapping decides only when it is a single name; none or several give the first output.
    if (names.size() != 1) return "combout";
    const std::string name = names.front().cname();
    return name.find("leout[1]") != std::string::npos ? "combout1" : "combout";
}

template <class TERM>
ROUTE_TERMINAL_PORT site_port(const TERM* term, bool output) {
    using KIND = ROUTE_TERMINAL_PORT::KIND;
    const CDB_ATOM_NODE* atom = term->get_my_node();
    const int32_t port_type = term->get_port_type();
    // A LUT's fifth and sixth inputs must be caught before the table lookup, since they have no
    // row there and would end up without a port. Their name stays empty because
    // shared_register_pin supplies the pin name itself.
    if (!output && atom->is_lcell() && (port_type == DB_PORT_DATAE || port_type == DB_PORT_DATAF))
        return {port_type == DB_PORT_DATAE ? KIND::REGISTER_BEHIND_1 : KIND::REGISTER_BEHIND_2, {}};
    // Resolved at compile time, because lcell_output_port accepts output terminals only and the
    // input instantiation would not compile with this call.
    if constexpr (std::is_same_v<TERM, CDB_ATOM_OTERM>) {
        if (atom->is_lcell() && port_type == DB_OPORT_COMBOUT) return {KIND::SITE_PORT, DYGR_PORT_NAME::intern(lcell_output_port(term))};
    }
    const PORT_RULE* rule = port_rule(atom, port_type, output);
    if (!rule) return {};
    // An indexed rule such as "addr" with terminal index 3 gives "addr3"; a rule that is not
    // indexed drops the index.
    const std::string name = rule->indexed ? rule->name + std::to_string(term->get_index()) : std::string(rule->name);
    return {KIND::SITE_PORT, DYGR_PORT_NAME::intern(name)};
}

// Connections inside an I/O cell need no routing: an input buffer feeding only registers packed
// into its cell, and an output buffer fed by the register packed into its cell.
bool is_packed_io_register(const CDB_ATOM_NODE* atom, DEV_ELEMENT_ENUM element) {
    // Decided from the atom's type and default element, so the answer does not depend on a
    // location.
    return atom->is_ff() && atom->get_default_dev_element() == uint32_t(element);
}

bool feeds_only_its_cells_registers(const CDB_ATOM_OTERM* oterm) {
    // An input buffer without fan-out must be turned away here, or the loop below would find no
    // counterexample and report true. One sink elsewhere, such as a LUT beside the packed
    // register, is enough to keep the buffer's port.
    if (!oterm->get_my_node()->is_io_ibuf() || !oterm->has_fanout()) return false;
    for (const CDB_ATOM_ITERM* sink : oterm->cfanout(CDB_TRAVERSE_HIERARCHY))
        if (!is_packed_io_register(sink->get_my_node(), DEV_ELEMENT_IO_IREG)) return false;
    return true;
}

bool fed_by_its_cells_register(const CDB_ATOM_ITERM* iterm) {
    if (!iterm->get_my_node()->is_io_obuf()) return false;
    const CDB_ATOM_OTERM* source = iterm->get_source(CDB_TRAVERSE_HIERARCHY);
    // An undriven buffer input has no source and counts as not fed by a register, so it keeps its
    // site port.
    return source && is_packed_io_register(source->get_my_node(), DEV_ELEMENT_IO_OREG);
}

// Ports of the dedicated chains between neighbouring cells and blocks.
bool is_chain_port(DB_INPUT_PORT_TYPE input_port) {
    return input_port == DB_PORT_CARRY_IN || input_port == DB_PORT_CHAIN_IN || input_port == DB_PORT_MAC_CHAININ ||
           input_port == DB_PORT_MAC_SCANIN;
}
bool is_chain_port(DB_OUTPUT_PORT_TYPE output_port) {
    return output_port == DB_OPORT_CARRY_OUT || output_port == DB_OPORT_CHAIN_OUT || output_port == DB_OPORT_MAC_CHAINOUT ||
           output_port == DB_OPORT_MAC_SCANOUT;
}

}  // namespace

bool route_is_routed_connection(const CDB_ATOM_OTERM* source, const CDB_ATOM_ITERM* sink) {
    const CDB_ATOM_NODE* from = source->get_my_node();
    const CDB_ATOM_NODE* to = sink->get_my_node();
    if (from->is_port() || to->is_port() || from->is_io_pad() || to->is_io_pad()) return false;
    if (from->get_atom_type() == CDB_ATOM_TYPE_GND || from->get_atom_type() == CDB_ATOM_TYPE_VCC) return false;
    // A chain port at either end is enough to take the connection out of the routing.
    if (is_chain_port(sink->get_port_type()) || is_chain_port(source->get_port_type())) return false;
    // Judged for this one sink: when a buffer feeds both a packed register and a LUT, the first
    // connection is not routed while the second is.
    if (from->is_io_ibuf() && is_packed_io_register(to, DEV_ELEMENT_IO_IREG)) return false;
    return !(to->is_io_obuf() && is_packed_io_register(from, DEV_ELEMENT_IO_OREG));
}

std::optional<uint32_t> route_site_port_node(const ROUTE_DEVICE& device, DEV_GID site, BLC_PORT_TYPE type, DYGR_PORT_NAME name) {
    const DEV_GID gid = device.place_info().get_port_gid(site, type, name);
    // A port can exist and still be no routing element; the routing bit in its global id tells
    // them apart, and only an id with that bit may be turned into a node.
    if (gid == DEV_ILLEGAL_GLOBAL_ID || !(gid & DEV_GID_ROUTING_BIT)) return std::nullopt;
    return dygr_node_of_gid(gid);
}

bool is_zipi_clock_input(const ROUTE_DEVICE& device, uint32_t node) {
    const DYGR_ROUTE_ELEMENT& e = device.element(node);
    if (e.get_element_enum() == DEV_ELEMENT_PMUX) return true;
    // The index alone is not enough: a LAB routing element with the same index in a tile of
    // another kind is not a zipi clock input.
    return e.get_element_enum() == DEV_ELEMENT_LAB_RE && e.get_index() == DYGR_LAYOUT::LAB_ZIPI_CLOCK_SELECT &&
           device.route_info().get_tile_kind(e.get_x(), e.get_y()) == DYGR_TILE_KIND::MLAB;
}

std::optional<uint32_t> route_node_of_location(const ROUTE_DEVICE& device, int32_t location) {
    // Location indexes share one signed number: 0 and above are sites, -1 is neither, and anything
    // lower is a routing element's global id with its top bit set. For example, -2147483643 is
    // 0x80000005 when read as unsigned.
    if (location >= -1) return std::nullopt;
    const uint32_t node = dygr_node_of_gid(static_cast<uint32_t>(location));
    return node < device.size() ? std::optional(node) : std::nullopt;
}

ROUTE_TERMINAL_PORT route_sink_port(const CDB_ATOM_ITERM* iterm) {
    using KIND = ROUTE_TERMINAL_PORT::KIND;
    // This test comes first because a zipi register's kind depends on its port type. The site port
    // name is kept as well, since only the location shows later whether the register sits on a
    // routing element or on a register site.
    if (CUT_ATOM_UTIL::is_zipi_marked_reg(iterm->get_my_node())) {
        const ROUTE_TERMINAL_PORT on_site = site_port(iterm, false);
        if (iterm->get_port_type() == DB_PORT_D) return {KIND::ZIPI_SITE, on_site.name};
        // Inputs other than data and clock have no way into the graph from a routing element, so
        // their kind is NONE, and route_sink_node then returns nothing wherever the register sits.
        return {iterm->get_port_type() == DB_PORT_CLK ? KIND::ZIPI_CLOCK : KIND::NONE, on_site.name};
    }
    if (fed_by_its_cells_register(iterm)) return {};
    return site_port(iterm, false);
}

ROUTE_TERMINAL_PORT route_source_port(const CDB_ATOM_OTERM* oterm) {
    using KIND = ROUTE_TERMINAL_PORT::KIND;
    if (CUT_ATOM_UTIL::is_zipi_marked_reg(oterm->get_my_node()))
        return {oterm->get_port_type() == DB_OPORT_REGOUT ? KIND::ZIPI_SITE : KIND::NONE, site_port(oterm, true).name};
    if (feeds_only_its_cells_registers(oterm)) return {};
    return site_port(oterm, true);
}

std::optional<uint32_t> route_sink_node(const ROUTE_DEVICE& device, const ROUTE_TERMINAL_PORT& port, int32_t location) {
    using KIND = ROUTE_TERMINAL_PORT::KIND;
    // A zipi register placed on a register site (locked there before the placer ran) takes the
    // site's pins.
    const bool zipi = port.kind == KIND::ZIPI_SITE || port.kind == KIND::ZIPI_CLOCK;
    // Must run before the switch, whose zipi cases read the location as a routing element and
    // would find none for a site.
    if (zipi && site_at(device, location)) return route_site_port_node(device, DEV_GID(location), BLC_PORT_TYPE_INPUT, port.name);
    switch (port.kind) {
    case KIND::NONE:
        return std::nullopt;
    case KIND::ZIPI_SITE:
        return route_node_of_location(device, location);
    case KIND::ZIPI_CLOCK: {
        const std::optional<uint32_t> site = route_node_of_location(device, location);
        // The clock is looked up from the element the register sits on, so moving the register can
        // change its clock node.
        return site ? clock_input_of_site(device, *site) : std::nullopt;
    }
    case KIND::REGISTER_BEHIND_1:
    case KIND::REGISTER_BEHIND_2:
        // This check also protects shared_register_pin, which uses the cell's block unchecked.
        if (!site_at(device, location)) return std::nullopt;
        return shared_register_pin(device, static_cast<DEV_GID>(location), port.kind == KIND::REGISTER_BEHIND_1 ? 1 : 2);
    case KIND::SITE_PORT:
        if (!site_at(device, location)) return std::nullopt;
        return route_site_port_node(device, static_cast<DEV_GID>(location), BLC_PORT_TYPE_INPUT, port.name);
    }
    // Every kind returns inside the switch; this line answers for a value outside the enum.
    return std::nullopt;
}

std::optional<ROUTE_SOURCE> route_source_node(const ROUTE_DEVICE& device, const ROUTE_TERMINAL_PORT& port, int32_t location) {
    using KIND = ROUTE_TERMINAL_PORT::KIND;
    // On a routing element the register drives from the element that also ends its data path,
    // hence in_tree is false. On a register site it falls through and leaves by the site's output
    // port, with in_tree true.
    if (port.kind == KIND::ZIPI_SITE && !site_at(device, location)) {
        const std::optional<uint32_t> node = route_node_of_location(device, location);
        return node ? std::optional(ROUTE_SOURCE{*node, false}) : std::nullopt;
    }
    // The sink-only kinds and NONE end here, as does a site port whose atom has no site at this
    // location.
    if ((port.kind != KIND::SITE_PORT && port.kind != KIND::ZIPI_SITE) || !site_at(device, location)) return std::nullopt;
    const std::optional<uint32_t> node = route_site_port_node(device, static_cast<DEV_GID>(location), BLC_PORT_TYPE_OUTPUT, port.name);
    return node ? std::optional(ROUTE_SOURCE{*node, true}) : std::nullopt;
}
