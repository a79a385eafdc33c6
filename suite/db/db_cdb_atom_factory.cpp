/*
 * Builds atoms outside any netlist, giving them terminals from a table by type, and on top of that
 * makes ports and blackboxes and adds them to a netlist. Terminals come before add_node, which
 * reads a port's number from its boundary terminal. A blackbox takes its terminals from the
 * child's port tables as they stand at the call, so the child's ports should be complete by then.
 */
#include "db/db_cdb_atom_factory.h"

#include "db/db_assert.h"
#include "ddb/ddb_dev_element.h"

#include <initializer_list>

namespace {
constexpr uint16_t PERIPHERY_BLOCK_PORTS = 4;  // data inputs and outputs 0-3

// The initializer lists do not own their elements; these live as long as the table because its
// rows are initialized in place at namespace scope.
struct STANDARD_TERMINALS {
    CDB_ATOM_TYPE type;
    std::initializer_list<DB_INPUT_PORT_TYPE> inputs;
    std::initializer_list<DB_OUTPUT_PORT_TYPE> outputs;
};

const STANDARD_TERMINALS STANDARD[] = {
    {CDB_ATOM_TYPE_GND, {}, {DB_OPORT_COMBOUT}},
    {CDB_ATOM_TYPE_VCC, {}, {DB_OPORT_COMBOUT}},
    {CDB_ATOM_TYPE_LCELL_COMB,
     {DB_PORT_DATAA, DB_PORT_DATAB, DB_PORT_DATAC, DB_PORT_DATAD, DB_PORT_DATAE, DB_PORT_DATAF},
     {DB_OPORT_COMBOUT}},
    {CDB_ATOM_TYPE_LOGIC_MODULE, {DB_PORT_DATAA, DB_PORT_DATAB, DB_PORT_DATAC, DB_PORT_DATAD}, {DB_OPORT_CARRY_OUT}},
    {CDB_ATOM_TYPE_FF, {DB_PORT_D, DB_PORT_CLK, DB_PORT_ENA, DB_PORT_ACLR}, {DB_OPORT_REGOUT}},
    {CDB_ATOM_TYPE_LUTRAM, {DB_PORT_RAM_DATA_IN, DB_PORT_RAM_ADDRESS, DB_PORT_WE, DB_PORT_CLK}, {DB_OPORT_RAM_DATA_OUT}},
    {CDB_ATOM_TYPE_RAM,
     {DB_PORT_RAM_DATA_IN, DB_PORT_RAM_ADDRESS, DB_PORT_WE, DB_PORT_RE, DB_PORT_CLK},
     {DB_OPORT_RAM_DATA_OUT}},
    {CDB_ATOM_TYPE_MAC, {DB_PORT_MAC_AX, DB_PORT_MAC_AY, DB_PORT_CLK}, {DB_OPORT_MAC_RESULTA}},
    {CDB_ATOM_TYPE_IO_PAD, {DB_PORT_PAD_IN}, {DB_OPORT_PAD_OUT}},
    {CDB_ATOM_TYPE_IO_IBUF, {DB_PORT_DATAA}, {DB_OPORT_COMBOUT}},
    {CDB_ATOM_TYPE_IO_OBUF, {DB_PORT_DATAA}, {DB_OPORT_COMBOUT}},
    {CDB_ATOM_TYPE_CLKBUF, {DB_PORT_DATAA}, {DB_OPORT_COMBOUT}},
    {CDB_ATOM_TYPE_CLKGATE, {DB_PORT_CLK, DB_PORT_ENA}, {DB_OPORT_CLKGATE_OUT}},
    {CDB_ATOM_TYPE_CMU_FPLL, {DB_PORT_PLL_REFCLK}, {DB_OPORT_PLL_CLKOUT}},
    {CDB_ATOM_TYPE_IOPLL, {DB_PORT_PLL_REFCLK}, {DB_OPORT_PLL_CLKOUT}},
};
}  // namespace

CDB_ATOM_NODE* CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE type, bool with_standard_terminals) {
    const uint32_t id = CDB_ATOM_NODE::get_next_id();
    // A blackbox needs its own class, since the netlist casts atoms of this type to it. It returns
    // before the terminal table whatever the flag says.
    if (type == CDB_ATOM_TYPE_BLACKBOX) return new CDB_ATOM_BLACKBOX(id);
    auto* atom = new CDB_ATOM_NODE(type, id);
    if (type == CDB_ATOM_TYPE_FF) atom->set_default_dev_element(DEV_ELEMENT_FF);  // a core register site
    if (!with_standard_terminals) return atom;
    // The loop does not stop at a match, so a second row for a type would add its terminals to
    // those of the first. A type with no row that is not a periphery block comes out without
    // terminals.
    for (const STANDARD_TERMINALS& row : STANDARD) {
        if (row.type != type) continue;
        atom->reserve_terms(row.inputs.size(), row.outputs.size());
        for (DB_INPUT_PORT_TYPE input : row.inputs) atom->add_iterm(input);
        for (DB_OUTPUT_PORT_TYPE output : row.outputs) atom->add_oterm(output);
    }
    if (atom->is_periphery_block()) {
        atom->reserve_terms(PERIPHERY_BLOCK_PORTS, PERIPHERY_BLOCK_PORTS);
        for (uint16_t index = 0; index < PERIPHERY_BLOCK_PORTS; ++index) atom->add_iterm(DB_PORT_PERIPH_DIN, index);
        for (uint16_t index = 0; index < PERIPHERY_BLOCK_PORTS; ++index) atom->add_oterm(DB_OPORT_PERIPH_DOUT, index);
    }
    return atom;
}

CDB_ATOM_NODE* cdb_create_port(CDB_ATOM_NETLIST* netlist, CDB_ATOM_TYPE port_type, uint32_t number,
                               std::string name) {
    DB_ASSERT(port_type == CDB_ATOM_TYPE_PORT_IN || port_type == CDB_ATOM_TYPE_PORT_OUT);
    // The terminal index has 16 bits; 65536 would wrap to 0 and take the place of another port.
    DB_ASSERT(number <= UINT16_MAX);
    CDB_ATOM_NODE* port = CDB_ATOM_FACTORY::create_node(port_type, false);
    const auto index = static_cast<uint16_t>(number);
    if (port_type == CDB_ATOM_TYPE_PORT_IN) {
        port->add_oterm(DB_OPORT_BOUNDARY_OUT, index);
    } else {
        port->add_iterm(DB_PORT_BOUNDARY_IN, index);
    }
    port->set_instance_name(std::move(name));
    netlist->add_node(port);
    return port;
}

CDB_ATOM_BLACKBOX* cdb_create_blackbox(CDB_ATOM_NETLIST* parent, CDB_ATOM_NETLIST* child, std::string name) {
    auto* box = static_cast<CDB_ATOM_BLACKBOX*>(CDB_ATOM_FACTORY::create_node(CDB_ATOM_TYPE_BLACKBOX, false));
    if (child != nullptr) {
        // Here a count is checked, not an index: 65536 ports still fit, numbered 0 to 65535.
        DB_ASSERT(child->num_input_ports() <= UINT16_MAX + 1u && child->num_output_ports() <= UINT16_MAX + 1u);
        box->reserve_terms(child->num_input_ports(), child->num_output_ports());
        // Gaps in the child's numbering get a terminal too, which keeps terminal i matched to port
        // i. If only ports 0 and 2 exist, three inputs are made.
        for (uint32_t i = 0; i < child->num_input_ports(); ++i) {
            box->add_iterm(DB_PORT_BOUNDARY_IN, static_cast<uint16_t>(i));
        }
        for (uint32_t i = 0; i < child->num_output_ports(); ++i) {
            box->add_oterm(DB_OPORT_BOUNDARY_OUT, static_cast<uint16_t>(i));
        }
    }
    box->set_instance_name(std::move(name));
    parent->add_node(box);
    // Linked even when child is null, which leaves a blackbox with neither terminals nor a level
    // below it.
    box->set_child_netlist(child);
    return box;
}
